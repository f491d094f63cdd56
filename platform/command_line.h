#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace morvantis {

// A program's command line read through rows: each option and each operand
// is one row that carries its own reader, so that a new option is one row
// and every tool answers alike. --help (and -h) prints the usage to standard
// output and ends with 0; a mistake is told on standard error, naming the
// option or word it concerns, followed by the usage, and ends with 2.
class CommandLine {
 public:
  // Takes the values of one option (or the word of one operand); an Error's
  // message is told after the option's name.
  using Reader = std::function<Result<void>(const std::vector<std::string>& values)>;

  struct Option {
    std::string name;                 // "--width"
    std::vector<std::string> values;  // the names of what follows it ("X", "Y"); none: a flag
    std::string help;                 // its line in --help; empty: only in the synopsis
    Reader read;
    bool once = false;  // given twice is a mistake; else the last one counts
  };

  struct Operand {
    std::string name;  // "SCRIPT", as the synopsis names it
    Reader read;       // given the one word
    bool required = true;
    bool many = false;  // takes this and every further operand
  };

  // `synopsis`: the usage lines, each ending with a line end.
  CommandLine(std::string program, std::string synopsis);

  // What --help shows after the synopsis, and after the options' lines.
  CommandLine& about(std::string text);
  CommandLine& epilogue(std::string text);
  // Mistakes name the command they were made in ("... for add").
  CommandLine& forCommand(std::string command);
  // The first operand ends the reading: it and every word after it are left
  // in rest(), for the command they name.
  CommandLine& stopAtOperand();

  CommandLine& option(Option row);
  CommandLine& operand(Operand row);
  // The common rows: a flag that sets `into`, an option whose text goes into `into`.
  CommandLine& flag(std::string name, std::string help, bool& into);
  CommandLine& text(std::string name, std::string value, std::string help, std::string& into);
  CommandLine& text(std::string name, std::string value, std::string help,
                    std::optional<std::string>& into);

  // Reads the words after the program's name. Nothing when the program goes
  // on; else its exit status, with the help or the mistake already told.
  std::optional<int> parse(const std::vector<std::string>& words);
  std::optional<int> parse(int argc, char** argv);
  const std::vector<std::string>& rest() const { return rest_; }

  // Tells a mistake that no single row can see (two options that exclude
  // each other, a missing one of several) the same way; returns 2.
  int mistake(const std::string& message) const;
  void printHelp(std::ostream& out) const;

 private:
  const Option* find(const std::string& word) const;
  std::optional<std::string> read(const std::vector<std::string>& words);

  std::string program_, synopsis_, about_, epilogue_, command_;
  bool stopAtOperand_ = false;
  std::vector<Option> options_;
  std::vector<Operand> operands_;
  std::vector<std::string> rest_;
};

}  // namespace morvantis
