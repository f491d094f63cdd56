/*
 * Splits an ini file into lines once, then answers every question from those stored lines. Lookups
 * compare the raw lines, so a blank in the wrong place makes a header or entry invisible to them.
 * The survey of unseen lines walks the same lines with a small state machine and gives a finding,
 * with its line number, for those a lookup would pass over. Reading must come first: it fills the
 * lines and the total count that the rest relies on.
 */
#include "files/check/ini_survey.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/value.h"

namespace morvantis {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The size test also keeps front() and back() off an empty line; "[]" passes as a header with an
// empty name.
bool isHeader(const std::string& line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

}  // namespace

Result<IniSurvey> IniSurvey::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::in(path, "cannot be read");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error::in(path, "cannot be read");
  IniSurvey s;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      s.lines_.push_back(line);
      line.clear();
      open = false;
      // CR LF is taken as one line end. Without the skip each such line would be followed by an
      // empty one, which would shift the reported line numbers and use up the line limit.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  // A last line without a line end still counts, while a final line end adds no empty line: "a\nb"
  // gives two lines, "a\n" one.
  if (open) s.lines_.push_back(line);
  // Counted before the cut below, so that unseen() can tell how many lines were dropped.
  s.total_ = s.lines_.size();
  if (s.lines_.size() > kMaxLines) s.lines_.resize(kMaxLines);
  return s;
}

std::string IniSurvey::value(const std::string& section, const std::string& entry) const {
  const std::string head = "[" + section + "]";
  std::size_t i = 0;
  while (i < lines_.size() && !equalsIgnoringAsciiCase(lines_[i], head)) ++i;
  const std::string key = entry + "=";
  // With no matching header i is already at the end, and the step past it leaves the loop
  // unentered. Any line beginning with '[' ends the search, so a repeated section further down is
  // not consulted even when the first one lacks the entry.
  for (++i; i < lines_.size() && (lines_[i].empty() || lines_[i][0] != '['); ++i)
    if (lines_[i].size() >= key.size() &&
        equalsIgnoringAsciiCase(std::string_view(lines_[i]).substr(0, key.size()), key))
      return lines_[i].substr(key.size());
  return {};
}

// A missing entry, "1" or "TRUE" followed by a blank all count as false, since the value is
// compared whole.
bool IniSurvey::flag(const std::string& section, const std::string& entry) const {
  return equalsIgnoringAsciiCase(value(section, entry), "TRUE");
}

// Spellings that differ only in case count as one section, and the first is returned: "[Main]"
// then "[MAIN]" gives just "Main".
std::vector<std::string> IniSurvey::sections() const {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& l : lines_)
    if (isHeader(l) && seen.insert(upperAscii(l)).second) out.push_back(l.substr(1, l.size() - 2));
  return out;
}

std::vector<IniSurvey::Unseen> IniSurvey::unseen() const {
  std::vector<Unseen> out;
  std::map<std::string, int> headers;  // upper-case header -> its first line
  std::map<std::string, int> keys;     // within the current section
  enum class In { Nothing, Section, Repeated } in = In::Nothing;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    std::string l = lines_[i];
    if (i == 0 && l.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      out.push_back({n, l,
                     "begins with a UTF-8 byte-order mark, which the reader takes as part "
                     "of the line"});
      // Only the local copy loses the mark, so the rest of the line is still examined.
      l = l.substr(3);
    }
    const std::string t = trimmed(l);
    if (isHeader(t)) {
      if (t != l) {
        out.push_back({n, l, "a section header with blanks around it is no header to the reader"});
        continue;
      }
      auto [at, fresh] = headers.emplace(upperAscii(l), n);
      if (!fresh)
        out.push_back({n, l,
                       "the section appears before, at line " + std::to_string(at->second) +
                           "; the reader uses only that one"});
      in = fresh ? In::Section : In::Repeated;
      // Entry names need to be unique only within their section.
      keys.clear();
      continue;
    }
    if (!l.empty() && l[0] == '[') {
      out.push_back({n, l, "begins with '[' but is no section header: it ends the section"});
      in = In::Nothing;
      continue;
    }
    const auto eq = l.find('=');
    if (eq == std::string::npos || trimmed(l).empty() || t[0] == ';') continue;
    const std::string key = l.substr(0, eq);
    // Lookups want "KEY=" at the very start of the line, so "F1 =x" does not answer to "F1".
    if (key != trimmed(key)) {
      out.push_back({n, l, "an entry with blanks around its name is not found by that name"});
      continue;
    }
    if (in != In::Section) {
      out.push_back({n, l,
                     in == In::Repeated
                         ? "an entry of a repeated section, which the reader does not use"
                         : "an entry outside any section the reader finds"});
      continue;
    }
    // emplace leaves an existing entry alone, so the number stays that of the first line, the one
    // value() returns.
    auto [at, fresh] = keys.emplace(upperAscii(key), n);
    if (!fresh)
      out.push_back({n, l,
                     "the entry appears before in its section, at line " +
                         std::to_string(at->second) + "; the reader uses only that one"});
  }
  if (total_ > lines_.size())
    out.push_back({kMaxLines + 1,
                   {},
                   "lines " + std::to_string(kMaxLines + 1) + " to " + std::to_string(total_) +
                       " lie beyond the " + std::to_string(kMaxLines) +
                       " lines the reader takes; it does not see them"});
  return out;
}

}  // namespace morvantis
