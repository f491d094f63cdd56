#pragma once

#include <string_view>

#include "hosts/scenario/line_parser.h"
#include "hosts/scenario/script.h"

namespace morvantis::scenario {

// One command of the script language: its word, how it stands to the
// panel, and its own argument parser, which returns what the command does.
// A parser may narrow `panel` for its arguments (`print var` needs none).
struct CommandRow {
  std::string_view name;
  PanelUse panel;
  Action (*parse)(LineParser& args, PanelUse& panel);
};

// nullptr for a word that is no command.
const CommandRow* findCommand(std::string_view name);

}  // namespace morvantis::scenario
