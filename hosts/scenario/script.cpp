#include "hosts/scenario/script.h"

#include <climits>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "hosts/scenario/value_format.h"

namespace morvantis::scenario {

namespace {

struct Token {
  enum class Kind { Word, String, Array };
  Kind kind = Kind::Word;
  std::string text;  // the word, the string's content, or the array as written
  std::vector<double> numbers;
};

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool parseNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  // from_chars takes no leading '+', and neither does the script.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool parseInteger(std::string_view s, long long& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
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
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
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
      bool any = inner.find_first_not_of(" \t") != std::string::npos;
      while (any) {
        std::size_t comma = inner.find(',', start);
        std::string part =
            inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto b = part.find_first_not_of(" \t");
        auto e = part.find_last_not_of(" \t");
        double v = 0;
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
      if (t.text.find('"') != std::string::npos)
        throw ScriptError(number, "blank expected before '\"' in " + t.text);
      i = end;
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

class LineParser {
 public:
  LineParser(std::vector<Token> tokens, int line) : tokens_(std::move(tokens)), line_(line) {}

  [[noreturn]] void fail(const std::string& what) const { throw ScriptError(line_, what); }

  bool more() const { return pos_ < tokens_.size(); }
  void end() const {
    if (more()) fail("end of line expected, not '" + tokens_[pos_].text + "'");
  }

  const Token& next(const char* what) {
    if (!more()) fail(std::string(what) + " expected");
    return tokens_[pos_++];
  }
  std::string word(const char* what) {
    const Token& t = next(what);
    if (t.kind != Token::Kind::Word) fail(std::string(what) + " expected");
    return t.text;
  }
  std::string string(const char* what) {
    const Token& t = next(what);
    if (t.kind != Token::Kind::String) fail(std::string(what) + " in double quotes expected");
    return t.text;
  }
  long long integer(const char* what, long long lo, long long hi) {
    std::string w = word(what);
    long long v = 0;
    if (!parseInteger(w, v) || v < lo || v > hi)
      fail(std::string(what) + " expected (a whole number from " + std::to_string(lo) + " to " +
           std::to_string(hi) + "), not '" + w + "'");
    return v;
  }
  double number(const char* what) {
    std::string w = word(what);
    double v = 0;
    if (!parseNumber(w, v)) fail(std::string(what) + " expected (a number), not '" + w + "'");
    return v;
  }

  Value value() {
    const Token& t = next("value");
    if (t.kind == Token::Kind::String) return Value(t.text);
    if (t.kind == Token::Kind::Array) return Value::array(t.numbers);
    if (t.text == "true") return Value::boolean(true);
    if (t.text == "false") return Value::boolean(false);
    if (t.text == "empty") return Value();
    long long i = 0;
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

 private:
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int line_;
};

// "NAME" or "NAME(I)"; returns false when `text` has no such form.
bool splitIndexed(std::string_view text, std::string& name, std::optional<int>& index) {
  index.reset();
  auto open = text.find('(');
  if (open == std::string_view::npos) {
    name = std::string(text);
    return !name.empty() && text.find(')') == std::string_view::npos;
  }
  if (text.back() != ')' || open == 0) return false;
  name = std::string(text.substr(0, open));
  long long i = 0;
  if (!parseInteger(text.substr(open + 1, text.size() - open - 2), i) || i < INT_MIN + 1LL ||
      i > INT_MAX)
    return false;
  index = static_cast<int>(i);
  return true;
}

ElementRef elementRef(LineParser& p, const std::string& text) {
  ElementRef e;
  std::optional<int> index;
  if (!splitIndexed(text, e.name, index))
    p.fail("element expected (NAME or NAME(I)), not '" + text + "'");
  e.index = index ? *index : Element::kNoIndex;
  e.written = text;
  return e;
}

PrintExpr printExpr(LineParser& p) {
  PrintExpr x;
  std::string first = p.word("expression");
  if (first == "loads") {
    x.kind = PrintExpr::Kind::Loads;
    x.written = first;
    return x;
  }
  if (first == "var") {
    x.kind = PrintExpr::Kind::Var;
    x.name = p.string("variable name");
    x.written = "var " + quoted(x.name);
    return x;
  }
  x.written = first;
  auto dot = first.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == first.size())
    p.fail(
        "expression expected (ELEMENT.PROPERTY, state.NAME, shared.NAME, var \"NAME\" or loads)"
        ", not '" +
        first + "'");
  std::string head = first.substr(0, dot);
  std::string rest = first.substr(dot + 1);
  if (head == "state" || head == "shared") {
    x.kind = head == "state" ? PrintExpr::Kind::State : PrintExpr::Kind::Shared;
    auto dot2 = rest.find('.');
    std::string entry = rest.substr(0, dot2);
    if (dot2 != std::string::npos) {
      x.member = rest.substr(dot2 + 1);
      if (x.member.empty()) p.fail("member name expected after '.' in '" + first + "'");
    }
    if (!splitIndexed(entry, x.name, x.index))
      p.fail("NAME or NAME(I) expected after '" + head + ".', not '" + entry + "'");
    return x;
  }
  x.kind = PrintExpr::Kind::Property;
  x.element = elementRef(p, head);
  std::optional<int> key;
  if (!splitIndexed(rest, x.name, key)) p.fail("property expected, not '" + rest + "'");
  x.propertyIndex = key ? *key : 0;
  return x;
}

Command parseLine(std::vector<Token> tokens, int number) {
  LineParser p(std::move(tokens), number);
  Command c;
  c.line = number;
  std::string w = p.word("command");
  using Op = Command::Op;
  if (w == "set") {
    c.op = Op::Set;
    c.name = p.string("variable name");
    c.value = p.value();
  } else if (w == "unset") {
    c.op = Op::Unset;
    c.name = p.string("variable name");
  } else if (w == "fail") {
    c.op = Op::Fail;
    c.name = p.string("variable name");
    std::string how = p.word("read or write");
    if (how != "read" && how != "write") p.fail("read or write expected, not '" + how + "'");
    c.flag = how == "read";
  } else if (w == "heal") {
    c.op = Op::Heal;
    c.name = p.string("variable name");
  } else if (w == "permission") {
    c.op = Op::Permission;
    c.number = p.integer("permission", INT16_MIN, INT16_MAX);
  } else if (w == "text") {
    c.op = Op::Text;
    c.name = p.string("text key");
    c.text = p.string("text");
  } else if (w == "errorservice") {
    c.op = Op::ErrorService;
    std::string how = p.word("down or up");
    if (how != "down" && how != "up") p.fail("down or up expected, not '" + how + "'");
    c.flag = how == "up";
  } else if (w == "create") {
    c.op = Op::Create;
  } else if (w == "show") {
    c.op = Op::Show;
  } else if (w == "resize") {
    c.op = Op::Resize;
    c.width = static_cast<float>(p.number("width in twips"));
    c.height = static_cast<float>(p.number("height in twips"));
  } else if (w == "destroy") {
    c.op = Op::Destroy;
  } else if (w == "click") {
    c.op = Op::Click;
    c.element = elementRef(p, p.word("element"));
  } else if (w == "mousedown") {
    c.op = Op::MouseDown;
    c.element = elementRef(p, p.word("element"));
  } else if (w == "key") {
    c.op = Op::Key;
    c.number = p.integer("footer key", 1, 11);
  } else if (w == "mask") {
    std::string what = p.word("type or enter");
    if (what == "type") {
      c.op = Op::MaskType;
      c.value = p.value();
    } else if (what == "enter") {
      c.op = Op::MaskEnter;
    } else {
      p.fail("type or enter expected after mask, not '" + what + "'");
    }
  } else if (w == "ini") {
    std::string what = p.word("set, enter or blur");
    if (what == "set") {
      c.op = Op::IniSet;
      if (!p.more()) p.fail("Min=V, Max=V or Pass=N expected");
      while (p.more()) {
        std::string part = p.word("Min=V, Max=V or Pass=N");
        auto eq = part.find('=');
        std::string key = part.substr(0, eq);
        std::string val = eq == std::string::npos ? "" : part.substr(eq + 1);
        double v = 0;
        long long n = 0;
        if ((key == "Min" || key == "Max") && parseNumber(val, v)) {
          (key == "Min" ? c.min : c.max) = v;
        } else if (key == "Pass" && parseInteger(val, n) && n >= INT16_MIN && n <= INT16_MAX) {
          c.pass = static_cast<std::int16_t>(n);
        } else {
          p.fail("Min=V, Max=V or Pass=N expected, not '" + part + "'");
        }
      }
    } else if (what == "enter") {
      c.op = Op::IniEnter;
    } else if (what == "blur") {
      c.op = Op::IniBlur;
    } else {
      p.fail("set, enter or blur expected after ini, not '" + what + "'");
    }
  } else if (w == "tick") {
    c.op = Op::Tick;
    c.number = p.more() ? p.integer("number of ticks", 0, 1000000) : 1;
  } else if (w == "wait") {
    c.op = Op::Wait;
    c.number = p.integer("milliseconds", 0, 3600000);
  } else if (w == "print") {
    c.op = Op::Print;
    c.expr = printExpr(p);
  } else {
    p.fail("unknown command '" + w + "'");
  }
  p.end();
  return c;
}

bool needsPanel(const Command& c) {
  using Op = Command::Op;
  switch (c.op) {
    case Op::Set:
    case Op::Unset:
    case Op::Fail:
    case Op::Heal:
    case Op::Permission:
    case Op::Text:
    case Op::ErrorService:
    case Op::Wait:
    case Op::Create:
      return false;
    case Op::Print:
      return c.expr.kind != PrintExpr::Kind::Var;
    default:
      return true;
  }
}

}  // namespace

std::vector<Command> parseScript(std::istream& in) {
  std::vector<Command> script;
  std::string line;
  int number = 0;
  bool panel = false;
  while (std::getline(in, line)) {
    ++number;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    Command c = parseLine(tokenize(line, number), number);
    if (c.op == Command::Op::Create) {
      if (panel)
        throw ScriptError(number, "create of a second panel; destroy the first one before");
      panel = true;
    } else if (needsPanel(c) && !panel) {
      throw ScriptError(number, "no panel here; create one first");
    }
    if (c.op == Command::Op::Destroy) panel = false;
    script.push_back(std::move(c));
  }
  return script;
}

}  // namespace morvantis::scenario
