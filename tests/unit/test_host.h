#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostkit/standard_host.h"
#include "panel/module_state.h"
#include "runtime/faulty_channel.h"

namespace morvantis::test {

struct Report {
  double code;
  std::string description, source, text;
  bool first;
};

// Records what the error-message service receives and the message boxes.
class Recorder : public ErrorSink {
 public:
  void report(double code, const std::string& d, const std::string& s, const std::string& text,
              bool first) override {
    if (failErrMessage) throw Failure(1, "service unreachable");
    reports.push_back({code, d, s, text, first});
  }
  void closeMe() override { ++closed; }

  // Reports made under one procedure's name (the text ends in "###" + name).
  int berichte(const std::string& prozedur) const {
    int n = 0;
    const std::string ende = "###" + prozedur;
    for (const auto& r : reports)
      if (r.text.size() >= ende.size() &&
          r.text.compare(r.text.size() - ende.size(), ende.size(), ende) == 0)
        ++n;
    return n;
  }

  std::vector<Report> reports;
  std::vector<std::string> messages;
  int closed = 0;
  bool failErrMessage = false;
};

// A host for one test: a fresh module state (a new process, as it were), the
// standard runtime and controls, an installation tree of the test's choice,
// in real time unless the test gives its clock.
struct TestHost {
  explicit TestHost(std::string root = ".", Clock& clock = Clock::real())
      : host(StandardHost::Config{std::move(root), 1, 15, 15}, clock) {
    modulNeuLaden();
    modul().host = &host;
    host.errorSink = &rec;
    messageHeard = host.onMessageBox.listen(
        [this](const std::string& text, const std::string&) { rec.messages.push_back(text); });
  }
  ~TestHost() { modul().host = nullptr; }

  StandardHost host;
  Recorder rec;
  Subscription messageHeard;
  // Faults of the runtime's variables and of the error-message service.
  std::shared_ptr<FaultyChannel> faults = FaultyChannel::over(host.store());
  std::shared_ptr<FaultyErrorServices> errorServices = [this] {
    auto s = std::make_shared<FaultyErrorServices>(host.errorServices());
    host.decorateErrorServices(s);
    return s;
  }();
};

}  // namespace morvantis::test
