/*
 * Matches a program's words against rows of options and operands, and prints help from the same
 * rows. The setters return the object, so rows are chained before parse is called. parse looks for
 * a help request first; then read walks the words and hands each row its values through the row's
 * own callback, stopping at the first problem. The result is an exit code when the program should
 * end, 0 after help and 2 after a mistake, or nothing when it should go on.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace morvantis {

namespace {

// "-x" and "--word" are options; "-", "-5" and every other word are operands,
// so that standard input and negative numbers can be given.
bool optionLike(const std::string& w) {
  // A bare "--" fails both tests, so parse and read look for it before they ask here.
  if (w.size() > 2 && w[0] == '-' && w[1] == '-') return true;
  return w.size() > 1 && w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[1]));
}

std::string head(const CommandLine::Option& o) {
  std::string s = o.name;
  for (const std::string& v : o.values) s += " " + v;
  return s;
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string synopsis)
    : program_(std::move(program)), synopsis_(std::move(synopsis)) {}

CommandLine& CommandLine::about(std::string text) {
  about_ = std::move(text);
  return *this;
}

CommandLine& CommandLine::epilogue(std::string text) {
  epilogue_ = std::move(text);
  return *this;
}

CommandLine& CommandLine::forCommand(std::string command) {
  command_ = std::move(command);
  return *this;
}

CommandLine& CommandLine::stopAtOperand() {
  stopAtOperand_ = true;
  return *this;
}

CommandLine& CommandLine::option(Option row) {
  options_.push_back(std::move(row));
  return *this;
}

CommandLine& CommandLine::operand(Operand row) {
  operands_.push_back(std::move(row));
  return *this;
}

CommandLine& CommandLine::flag(std::string name, std::string help, bool& into) {
  // The variable is held by reference and must outlive parse; without the flag it keeps the value
  // it had.
  return option({std::move(name), {}, std::move(help), [&into](const std::vector<std::string>&) {
                   into = true;
                   return Result<void>();
                 }});
}

CommandLine& CommandLine::text(std::string name, std::string value, std::string help,
                               std::string& into) {
  // One value name makes read collect exactly one word, so v[0] exists.
  return option({std::move(name),
                 {std::move(value)},
                 std::move(help),
                 [&into](const std::vector<std::string>& v) {
                   into = v[0];
                   return Result<void>();
                 }});
}

CommandLine& CommandLine::text(std::string name, std::string value, std::string help,
                               std::optional<std::string>& into) {
  // Left empty when the option is absent, which the caller can tell from an empty text.
  return option({std::move(name),
                 {std::move(value)},
                 std::move(help),
                 [&into](const std::vector<std::string>& v) {
                   into = v[0];
                   return Result<void>();
                 }});
}

// Only the whole word matches, so "--name=value" is not split. The pointer holds until another
// option row is added.
const CommandLine::Option* CommandLine::find(const std::string& word) const {
  for (const Option& o : options_)
    if (o.name == word) return &o;
  return nullptr;
}

std::optional<int> CommandLine::parse(int argc, char** argv) {
  return parse(std::vector<std::string>(argv + 1, argv + argc));
}

std::optional<int> CommandLine::parse(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w == "--") break;
    if (w == "--help" || w == "-h") {
      // Words before it may be wrong: a reader is not worth running for help.
      printHelp(std::cout);
      return 0;
    }
    // From the first operand on, the words are left to whoever takes rest_: in "run --help" the
    // help request is not answered here.
    if (stopAtOperand_ && !optionLike(w)) break;
  }
  if (auto problem = read(words)) return mistake(*problem);
  return std::nullopt;
}

// Returns the first problem's text, or nothing. Callbacks run as the words are met, so variables
// set before a problem stay set.
std::optional<std::string> CommandLine::read(const std::vector<std::string>& words) {
  const std::string where = command_.empty() ? "" : " for " + command_;
  std::vector<const Option*> seen;
  std::size_t next = 0;  // the operand row the next operand goes to
  std::vector<bool> given(operands_.size(), false);
  bool optionsEnded = false;
  rest_.clear();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!optionsEnded && w == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !optionLike(w)) {
      if (stopAtOperand_) {
        // The operand itself is the first word of rest_; a "--" before it is dropped.
        rest_.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
        break;
      }
      if (next >= operands_.size()) return "extra argument " + w + where;
      const Operand& row = operands_[next];
      given[next] = true;
      if (auto r = row.read({w}); !r) return r.error().text();
      // A row marked `many` keeps its turn and takes every later operand, so it has to be the last
      // row.
      if (!row.many) ++next;
      continue;
    }
    const Option* row = find(w);
    if (!row) return "unknown option " + w + where;
    if (row->once && std::find(seen.begin(), seen.end(), row) != seen.end())
      return w + " given twice";
    seen.push_back(row);
    const std::size_t n = row->values.size();
    // i is below size(), so the subtraction cannot wrap. For a row of two values, "--size 3"
    // leaves 2 - 0 - 1 = 1 word, too few. Values are taken as they stand, even when they look like
    // options.
    if (words.size() - i - 1 < n) {
      if (n == 1) return w + " needs a value";
      std::string names;
      for (const std::string& v : row->values) names += (names.empty() ? "" : " and ") + v;
      return w + " needs " + names;
    }
    std::vector<std::string> values(words.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                    words.begin() + static_cast<std::ptrdiff_t>(i + 1 + n));
    // Skips the values; the loop's own step passes the option word.
    i += n;
    if (auto r = row->read(values); !r) return w + ": " + r.error().text();
  }
  // With stopAtOperand_ set, operands went to rest_ and no row was filled, so none is demanded.
  for (std::size_t k = 0; k < operands_.size() && !stopAtOperand_; ++k)
    if (operands_[k].required && !given[k]) return operands_[k].name + " expected" + where;
  return std::nullopt;
}

// Goes to the error stream, leaving standard output to the program's results. The hint appears
// only when help would show more than the synopsis just printed.
int CommandLine::mistake(const std::string& message) const {
  std::cerr << program_ << ": " << message << "\n" << synopsis_;
  const bool more = !about_.empty() || !epilogue_.empty() ||
                    std::any_of(options_.begin(), options_.end(),
                                [](const Option& o) { return !o.help.empty(); });
  if (more) std::cerr << program_ << " --help lists every option.\n";
  return 2;
}

void CommandLine::printHelp(std::ostream& out) const {
  out << synopsis_;
  if (!about_.empty()) out << "\n" << about_;
  std::vector<std::pair<std::string, std::string>> lines;
  // An option without help text is left out of the list but still parsed.
  for (const Option& o : options_)
    if (!o.help.empty()) lines.emplace_back("  " + head(o), o.help);
  if (!lines.empty()) {
    // Added before the width is measured, so that it shares the column.
    lines.emplace_back("  -h, --help", "this text");
    std::size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.first.size());
    out << "\n";
    // If the longest left part has 14 characters, help starts after 16: "  -h, --help" has 12 and
    // gets 4 spaces.
    for (const auto& [left, help] : lines) {
      // A help of several lines keeps its column.
      out << left << std::string(width + 2 - left.size(), ' ');
      for (char c : help) {
        out << c;
        if (c == '\n') out << std::string(width + 2, ' ');
      }
      out << "\n";
    }
  }
  if (!epilogue_.empty()) out << "\n" << epilogue_;
}

}  // namespace morvantis
