/*
 * Turns a script's text into commands ready to run: parseScript walks the lines, and parseLine
 * looks up the first word and lets its table row bind the arguments, so the caller gets the whole
 * script or its first mistake.
 */
#include "hosts/scenario/script.h"

#include "hosts/scenario/commands.h"
#include "hosts/scenario/line_parser.h"

namespace morvantis::scenario {

namespace {

Command parseLine(std::vector<Token> tokens, int number) {
  LineParser p(std::move(tokens), number);
  std::string w = p.word("command");
  const CommandRow* row = findCommand(w);
  if (!row) p.fail("unknown command '" + w + "'");
  Command c;
  c.line = number;
  // The row's use is set first because parse receives it by reference and may change it.
  c.panel = row->panel;
  c.run = row->parse(p, c.panel);
  p.end();
  return c;
}

}  // namespace

Result<std::vector<Command>> parseScript(std::istream& in, const std::string& file) {
  std::vector<Command> script;
  std::string line;
  int number = 0;
  bool panel = false;
  while (std::getline(in, line)) {
    ++number;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    Command c;
    // The line's own parser stops at its first mistake by throwing.
    try {
      c = parseLine(tokenize(line, number), number);
    } catch (const ScriptError& e) {
      return Error::at(file, e.line(), 0, e.what());
    }
    if (c.panel == PanelUse::Creates) {
      if (panel)
        return Error::at(file, number, 0, "create of a second panel; destroy the first one before");
      panel = true;
    } else if (c.panel != PanelUse::None && !panel) {
      return Error::at(file, number, 0, "no panel here; create one first");
    }
    // Destroys passed the check above like Needed, so create, destroy, create is accepted and a
    // second destroy in a row is not.
    if (c.panel == PanelUse::Destroys) panel = false;
    script.push_back(std::move(c));
  }
  return script;
}

}  // namespace morvantis::scenario
