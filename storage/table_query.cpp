/*
 * Splits the query at white space and accepts it only if exactly four words remain once a closing
 * semicolon is dropped; the table name is returned as spelled after FROM.
 */
#include "storage/table_query.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "platform/failure.h"
#include "platform/value.h"

namespace morvantis {

namespace {

bool isIdentifier(const std::string& s) {
  // The cast matters: a negative char passed to the ctype functions is undefined behaviour.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

}  // namespace

std::string wholeTableOf(const std::string& query, const char* source) {
  std::istringstream in(query);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  // "FROM T ;" loses its last word here, "FROM T;" its last character below.
  if (!words.empty() && words.back() == ";") words.pop_back();
  if (!words.empty() && words.back().size() > 1 && words.back().back() == ';')
    words.back().pop_back();
  if (words.size() == 4 && equalsIgnoringAsciiCase(words[0], "SELECT") &&
      equalsIgnoringAsciiCase(words[2], "FROM") && isIdentifier(words[3])) {
    const std::string& what = words[1];
    if (what == "*") return words[3];
    // For "t.* FROM T" the prefix "t" matches T and "T" is returned; a bare ".*" is too short.
    if (what.size() > 2 && what.compare(what.size() - 2, 2, ".*") == 0 &&
        equalsIgnoringAsciiCase(what.substr(0, what.size() - 2), words[3]))
      return words[3];
  }
  throw Failure(failures::kDatabase,
                "Query not supported (a whole table, SELECT T.* FROM T, expected): " + query,
                source);
}

}  // namespace morvantis
