#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/element.h"
#include "platform/value.h"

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

struct PrintExpr {
  enum class Kind { Property, State, Shared, Var, Loads };
  Kind kind = Kind::Loads;
  ElementRef element;        // Property
  std::string name;          // property, state or shared name, or variable
  int propertyIndex = 0;     // footer key of TasteBild(K) and its kin
  std::optional<int> index;  // state and shared entries
  std::string member;
  std::string written;
};

struct Command {
  enum class Op {
    Set,
    Unset,
    Fail,
    Heal,
    Permission,
    Text,
    ErrorService,
    Create,
    Show,
    Resize,
    Destroy,
    Click,
    MouseDown,
    Key,
    MaskType,
    MaskEnter,
    IniSet,
    IniEnter,
    IniBlur,
    Tick,
    Wait,
    Print,
  };
  Op op = Op::Print;
  int line = 0;
  std::string name;  // variable name, text key
  std::string text;  // language text
  Value value;
  bool flag = false;  // fail: reads (true) or writes; errorservice: up
  ElementRef element;
  long number = 0;  // permission, key, tick count, milliseconds
  float width = 0, height = 0;
  std::optional<double> min, max;
  std::optional<std::int16_t> pass;
  PrintExpr expr;
};

// Reads a whole script. Syntax, and whether a command needs a panel that
// does not exist at that point, are checked before anything runs.
std::vector<Command> parseScript(std::istream& in);

}  // namespace morvantis::scenario
