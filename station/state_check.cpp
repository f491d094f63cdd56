#include "station/state_check.h"

#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

Result<void> quickCheck(SqliteFile& file) {
  std::vector<std::string> problems;
  // The first few say enough; the whole list of a badly damaged file is long.
  MORVANTIS_TRY(file.run("PRAGMA quick_check(5)", {}, [&](std::vector<SqliteFile::Cell>& row) {
    const auto* text = row.empty() ? nullptr : std::get_if<std::string>(&row[0]);
    problems.push_back(text ? *text : std::string("(no text)"));
  }));
  if (problems.size() == 1 && problems[0] == "ok") return {};
  std::string list;
  for (const std::string& p : problems) list += (list.empty() ? "" : "; ") + p;
  return Error::in(file.path(),
                   "the file is damaged (SQLite's quick check: " + list +
                       "); keep it for repair (sqlite3 FILE .recover, or REINDEX for an index)");
}

}  // namespace morvantis
