#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/channels/channel_file.h"
#include "runtime/dispatcher.h"
#include "runtime/variable_store.h"
#include "tests/support/manual_clock.h"

namespace morvantis::testing {

// A tag map's text for one PLC "M1" on 127.0.0.1:port and the given tags.
inline std::string tagMap(int port, const std::string& tags, int pollMs = 50, int timeoutMs = 500) {
  return R"({"plcs": [{"name": "M1", "host": "127.0.0.1", "port": )" + std::to_string(port) +
         R"(, "unit": 1, "poll_ms": )" + std::to_string(pollMs) + R"(, "timeout_ms": )" +
         std::to_string(timeoutMs) + R"(, "reconnect_max_ms": 400}], "tags": [)" + tags + "]}";
}

// A file in the test's own temporary folder.
inline std::string writeFile(const std::string& name, const std::string& text) {
  auto dir =
      std::filesystem::temp_directory_path() / ("morvantis-modbus-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / name;
  std::ofstream(path) << text;
  return path.string();
}

// The runtime's side of a channel: a store and a dispatcher run by the test
// on its own thread, which is the runtime's thread here. The channel's
// pollers run on a clock that the runtime moves on only once every poller
// pauses, so that poll periods and back-off cost no time; the exchanges
// themselves, and their timeouts, are real.
struct ChannelRuntime {
  ManualClock clock;
  Dispatcher dispatcher{clock};
  VariableStore store;
  std::shared_ptr<PlcChannel> channel;
  std::map<std::string, int> events;
  std::vector<PlcLink> linkEvents;  // as the channel announced them
  std::size_t pollers = 1;

  void open(const std::string& mapText, std::size_t plcs = 1) {
    pollers = plcs;
    auto loaded = loadChannelFile(writeFile("map.json", mapText), dispatcher);
    ASSERT_TRUE(loaded) << loaded.error().text();
    channel = *loaded;
    store.attach(channel);
    channel->watchLinks([this](const PlcLink& l) { linkEvents.push_back(l); });
    channel->start(store);
  }
  void count(const std::string& name) {
    store.subscribe(name, [this, name](const Value&) { ++events[name]; });
  }
  // Runs the dispatcher, and time as the pollers wait for it, until `done`
  // holds; false after `limit` of real time.
  bool until(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      dispatcher.runPending();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      // Every poller pauses: what it found is posted, and nothing happens
      // until the next of them is due. A poller that polls without pause
      // keeps the others from all waiting at once; one waiting for its
      // back-off is moved on all the same, as real time would.
      bool allWait = clock.awaitWaiters(pollers, std::chrono::milliseconds(10));
      if (dispatcher.runPending() != 0) continue;
      if (allWait || (pollers > 1 && clock.awaitWaiters(1, std::chrono::milliseconds(0))))
        clock.advanceToNext();
    }
  }
  // Lets every poller run `n` more cycles and hands over what they found.
  void cycles(int n) {
    for (int i = 0; i < n; ++i) {
      clock.awaitWaiters(pollers);
      clock.advanceToNext();
    }
    clock.awaitWaiters(pollers);
    dispatcher.runPending();
  }
  ~ChannelRuntime() {
    if (channel) channel->stop();
  }
};

}  // namespace morvantis::testing
