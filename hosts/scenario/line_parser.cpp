/*
 * Splits a script line into tokens and hands them out one at a time with checks on their kind and
 * range. tokenize() settles quoting and arrays, so LineParser deals with whole tokens and a
 * position that only moves forward. Its typed readers build on next() and on the two number
 * parsers, which accept a text only as a whole. Errors in the line are thrown, so a caller that
 * gets a value back can use it unchecked.
 */
#include "hosts/scenario/line_parser.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace morvantis::scenario {

namespace {

bool blank(char c) {
  // The carriage return counts as blank, so lines ending in CR LF read like any others.
  return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

bool parseNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  // from_chars takes no leading '+', and neither does the script.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be used up: "1.5x" stops at the x and fails. from_chars also takes "inf"
  // and "nan", which the last test refuses. On failure out may already have been changed.
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool parseInteger(std::string_view s, long long& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // "2.0" stops at the dot and fails, and a number too large for long long fails through ec.
  return ec == std::errc() && end == s.data() + s.size();
}

std::vector<Token> tokenize(const std::string& line, int number) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    Token t;
    if (line[i] == '"') {
      t.kind = Token::Kind::String;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        // Steps past the character before looking at it, so after the closing quote i already
        // stands behind the string.
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash takes the next character literally if that is a quote or a backslash, so
          // an escaped quote does not end the string.
          if (i < line.size() && (line[i] == '"' || line[i] == '\\')) {
            t.text += line[i++];
            continue;
          }
          throw ScriptError(number, "only \\\" and \\\\ are escapes in a string");
        }
        t.text += c;
      }
      if (!closed) throw ScriptError(number, "string without its closing quote");
      if (i < line.size() && !blank(line[i]))
        throw ScriptError(number, "blank expected after a string");
    } else if (line[i] == '[') {
      t.kind = Token::Kind::Array;
      std::size_t close = line.find(']', i);
      if (close == std::string::npos) throw ScriptError(number, "array without its closing ']'");
      t.text = line.substr(i, close + 1 - i);
      std::string inner = line.substr(i + 1, close - i - 1);
      std::size_t start = 0;
      // Tells an empty array, "[]" or "[ ]", from one with parts. The flag does not change in the
      // loop, which ends at the part without a comma behind it.
      bool any = inner.find_first_not_of(" \t") != std::string::npos;
      while (any) {
        std::size_t comma = inner.find(',', start);
        std::string part =
            inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto b = part.find_first_not_of(" \t");
        auto e = part.find_last_not_of(" \t");
        double v = 0;
        // Trims the part before parsing. In "[1,]" the part after the comma is empty, so b is npos
        // and the array is refused.
        if (b == std::string::npos || !parseNumber(std::string_view(part).substr(b, e + 1 - b), v))
          throw ScriptError(number, "number expected in array " + t.text);
        t.numbers.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      i = close + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && !blank(line[end])) ++end;
      t.text = line.substr(i, end - i);
      // Catches a quote in the middle of a word, as in a"b", which would otherwise be taken as
      // part of the word.
      if (t.text.find('"') != std::string::npos)
        throw ScriptError(number, "blank expected before '\"' in " + t.text);
      i = end;
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

void LineParser::end() const {
  if (more()) fail("end of line expected, not '" + tokens_[pos_].text + "'");
}

// Moves on before the caller has checked the kind. what names the expected argument in the error
// message.
const Token& LineParser::next(const char* what) {
  if (!more()) fail(std::string(what) + " expected");
  return tokens_[pos_++];
}

bool LineParser::accept(std::string_view w) {
  // Compares plain words only, so a quoted "until" is not taken for the keyword. The position
  // stays put when it does not match, and the caller can try something else.
  if (!more() || tokens_[pos_].kind != Token::Kind::Word || tokens_[pos_].text != w) return false;
  ++pos_;
  return true;
}

std::string LineParser::word(const char* what) {
  const Token& t = next(what);
  if (t.kind != Token::Kind::Word) fail(std::string(what) + " expected");
  return t.text;
}

std::string LineParser::string(const char* what) {
  const Token& t = next(what);
  if (t.kind != Token::Kind::String) fail(std::string(what) + " in double quotes expected");
  return t.text;
}

long long LineParser::integer(const char* what, long long lo, long long hi) {
  std::string w = word(what);
  long long v = 0;
  // Both bounds are themselves allowed.
  if (!parseInteger(w, v) || v < lo || v > hi)
    fail(std::string(what) + " expected (a whole number from " + std::to_string(lo) + " to " +
         std::to_string(hi) + "), not '" + w + "'");
  return v;
}

double LineParser::number(const char* what) {
  std::string w = word(what);
  double v = 0;
  if (!parseNumber(w, v)) fail(std::string(what) + " expected (a number), not '" + w + "'");
  return v;
}

Value LineParser::value() {
  const Token& t = next("value");
  // Strings come first, so "true" in quotes stays text while the bare word becomes a boolean.
  if (t.kind == Token::Kind::String) return Value(t.text);
  if (t.kind == Token::Kind::Array) return Value::array(t.numbers);
  if (t.text == "true") return Value::boolean(true);
  if (t.text == "false") return Value::boolean(false);
  if (t.text == "empty") return Value();
  long long i = 0;
  // Whole numbers are tried before fractions: 5 becomes a whole value, 5.0 a floating one.
  // 2147483648 is beyond 32 bits and becomes floating as well, and what exceeds long long is left
  // to parseNumber below.
  if (parseInteger(t.text, i)) {
    if (i >= std::numeric_limits<std::int32_t>::min() &&
        i <= std::numeric_limits<std::int32_t>::max())
      return Value::whole(i);
    return Value::number(static_cast<double>(i));
  }
  double d = 0;
  if (parseNumber(t.text, d)) return Value::number(d);
  fail("value expected (number, true, false, \"text\", [array] or empty), not '" + t.text + "'");
}

ElementRef LineParser::element(const std::string& text) {
  ElementRef e;
  std::optional<int> index;
  if (!splitIndexed(text, e.name, index))
    fail("element expected (NAME or NAME(I)), not '" + text + "'");
  // A missing index is stored as a marker of its own, so NAME and NAME(0) remain different
  // elements.
  e.index = index ? *index : Element::kNoIndex;
  e.written = text;
  return e;
}
// Splits NAME or NAME(I) and returns false for anything else. The name may already be set by then,
// so callers must go by the result.
bool splitIndexed(std::string_view text, std::string& name, std::optional<int>& index) {
  index.reset();
  auto open = text.find('(');
  if (open == std::string_view::npos) {
    name = std::string(text);
    // Without an opening parenthesis a stray closing one is an error, and so is an empty name.
    return !name.empty() && text.find(')') == std::string_view::npos;
  }
  if (text.back() != ')' || open == 0) return false;
  name = std::string(text.substr(0, open));
  long long i = 0;
  // For "Key(3)" open is 3 and the size 6, so one character from position 4 is parsed: "3".
  // "Key()" leaves nothing to parse and fails. The lower bound shuts out INT_MIN itself.
  if (!parseInteger(text.substr(open + 1, text.size() - open - 2), i) || i < INT_MIN + 1LL ||
      i > INT_MAX)
    return false;
  index = static_cast<int>(i);
  return true;
}

}  // namespace morvantis::scenario
