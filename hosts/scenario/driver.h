#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostkit/standard_host.h"
#include "hosts/scenario/panel_module.h"
#include "hosts/scenario/script.h"
#include "platform/module.h"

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

 private:
  void execute(const Command& c);
  void line(const std::string& text);
  Element& element(const Command& c, const ElementRef& ref);
  Element& byKind(const Command& c, ElementKind kind, const char* what);
  // "hidden" or "disabled" when an action on `e` does not reach the panel.
  static const char* refusal(const Element& e);
  bool refused(const std::string& action, const Element& e);
  void click(const Command& c);
  void mouseDown(const Command& c);
  void key(const Command& c);
  void tick(const Command& c);
  void print(const Command& c);

  StandardHost& host_;
  const PanelModule& module_;
  std::ostream& out_;
  std::unique_ptr<PanelInstance> panel_;
};

}  // namespace morvantis::scenario
