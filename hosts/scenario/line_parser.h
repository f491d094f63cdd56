#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/scenario/script.h"
#include "platform/value.h"

namespace morvantis::scenario {

struct Token {
  enum class Kind { Word, String, Array };
  Kind kind = Kind::Word;
  std::string text;  // the word, the string's content, or the array as written
  std::vector<double> numbers;
};

// Splits a script line into tokens; throws ScriptError for a malformed one.
std::vector<Token> tokenize(const std::string& line, int number);

bool parseNumber(std::string_view s, double& out);
bool parseInteger(std::string_view s, long long& out);
// "NAME" or "NAME(I)"; returns false when `text` has no such form.
bool splitIndexed(std::string_view text, std::string& name, std::optional<int>& index);

// The tokens of one line, taken in order by a command's argument parser.
class LineParser {
 public:
  LineParser(std::vector<Token> tokens, int line) : tokens_(std::move(tokens)), line_(line) {}

  [[noreturn]] void fail(const std::string& what) const { throw ScriptError(line_, what); }
  int line() const { return line_; }

  bool more() const { return pos_ < tokens_.size(); }
  void end() const;

  const Token& next(const char* what);
  // Takes the next token when it is the word `w`.
  bool accept(std::string_view w);
  std::string word(const char* what);
  std::string string(const char* what);
  long long integer(const char* what, long long lo, long long hi);
  double number(const char* what);
  Value value();
  ElementRef element(const std::string& text);

 private:
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int line_;
};

}  // namespace morvantis::scenario
