#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostkit/panel_module.h"
#include "hostkit/set_value_follow.h"
#include "hostkit/standard_host.h"
#include "hosts/scenario/alarm_session.h"
#include "hosts/scenario/script.h"
#include "hosts/scenario/sign_in_session.h"
#include "platform/module.h"
#include "runtime/faulty_channel.h"

namespace morvantis::scenario {

// The module could not create a panel: the component is at fault, not the
// script.
class ComponentError : public std::runtime_error {
 public:
  ComponentError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Plays a script against one host and prints what the panel did. It sees the
// panel only through PanelInstance and the element model.
class Driver : public ErrorSink {
 public:
  Driver(StandardHost& host, const PanelModule& module, std::ostream& out);
  ~Driver() override;

  // Throws ScriptError for an element or property that does not exist,
  // ComponentError when the module creates no panel.
  void run(const std::vector<Command>& script);

  void report(double code, const std::string& description, const std::string& source,
              const std::string& text, bool firstReport) override;
  void closeMe() override;

  // What the commands act on.
  StandardHost& host() { return host_; }
  FaultyChannel& faults() { return *faults_; }
  FaultyErrorServices& errorServiceFaults() { return *errorServiceFaults_; }
  // The users of --users FILE; null without.
  SignInSession* signInSession() { return signIn_.get(); }
  void setSignInSession(std::unique_ptr<SignInSession> s) { signIn_ = std::move(s); }
  // The alarm rules of --alarms PROJECT; null without.
  AlarmSession* alarmSession() { return alarms_.get(); }
  void setAlarmSession(std::unique_ptr<AlarmSession> s);
  // The set-point fields follow the PLC as the HMI station's do; without
  // this a field changes only through the panel's own reads and the mask.
  void followSetValues();
  // How the next questions of OK are answered: write the operator's values
  // or keep the PLC's (as the station's box does closed without a choice).
  void setAnswer(bool writeMine) { writeMine_ = writeMine; }
  // Prints one line of the run's output.
  void say(const std::string& text);
  void createPanel(int line);
  // The panel's shutdown, then its end.
  void destroyPanel();
  PanelInstance& panel() { return *panel_; }
  // Throw ScriptError naming `line` when the panel has no such element.
  Element& element(int line, const ElementRef& ref);
  Element& byKind(int line, ElementKind kind, const char* what);
  // Prints "refused ACTION: hidden" or "...: disabled" when an action on
  // `e` does not reach the panel.
  bool refused(const std::string& action, const Element& e);

 private:
  StandardHost& host_;
  const PanelModule& module_;
  std::ostream& out_;
  Panel panel_;
  std::shared_ptr<FaultyChannel> faults_;
  std::shared_ptr<FaultyErrorServices> errorServiceFaults_;
  std::unique_ptr<SignInSession> signIn_;
  std::unique_ptr<AlarmSession> alarms_;
  std::unique_ptr<SetValueFollow> follow_;
  // What the driver hears of the host, until the run ends.
  std::vector<Subscription> heard_;
  bool writeMine_ = false;
};

}  // namespace morvantis::scenario
