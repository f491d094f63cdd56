#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/element.h"
#include "platform/result.h"

namespace morvantis::scenario {

// A script that cannot run: the line and what was expected there.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// An element as the script names it: "MaPosition(3)", "Fußzeile", "Panel".
struct ElementRef {
  std::string name;
  int index = Element::kNoIndex;
  std::string written;
};

class Driver;

// What a command does when its line runs; `line` is named in its errors.
using Action = std::function<void(Driver& driver, int line)>;

// How a command stands to the panel; checked before anything runs.
enum class PanelUse { None, Needed, Creates, Destroys };

// One parsed line: what it does, with its arguments bound in.
struct Command {
  int line = 0;
  PanelUse panel = PanelUse::Needed;
  Action run;
};

// Reads a whole script; `file` names it in the error. Syntax, and whether a
// command needs a panel that does not exist at that point, are checked
// before anything runs: the first mistake is an Error naming its line.
Result<std::vector<Command>> parseScript(std::istream& in, const std::string& file);

}  // namespace morvantis::scenario
