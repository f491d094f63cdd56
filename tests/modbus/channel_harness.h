#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "runtime/channels/channel_file.h"
#include "runtime/dispatcher.h"
#include "runtime/variable_store.h"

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
// on its own thread, which is the runtime's thread here.
struct ChannelRuntime {
  Dispatcher dispatcher;
  VariableStore store;
  std::shared_ptr<PlcChannel> channel;
  std::map<std::string, int> events;

  void open(const std::string& mapText) {
    channel = loadChannelFile(writeFile("map.json", mapText), dispatcher);
    store.attach(channel);
    channel->start([this](const std::string& n, const Value& v) { store.set(n, v); });
  }
  void count(const std::string& name) {
    store.subscribe(name, [this, name](const Value&) { ++events[name]; });
  }
  // Runs the dispatcher until `done` holds; false after `limit`.
  bool until(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      dispatcher.runFor(std::chrono::milliseconds(10));
    }
    return true;
  }
  void run(std::chrono::milliseconds d) { dispatcher.runFor(d); }
  ~ChannelRuntime() {
    if (channel) channel->stop();
  }
};

}  // namespace morvantis::testing
