/*
 * Opens the state database for writers and readers, and tells a caller whether the tables it needs
 * are there. A writer's open goes folder, file, check, log mode, and the first of the last three
 * to fail ends it with that error.
 */
#include "station/state_file.h"

#include <algorithm>
#include <filesystem>

#include "station/state_check.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

Result<std::unique_ptr<SqliteFile>> openStateFile(const std::string& path, bool check) {
  std::error_code ec;
  const auto folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent path, and then there is no folder to make.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  const bool exists = std::filesystem::exists(path, ec);
  auto file = MORVANTIS_TRY(exists ? SqliteFile::open(path) : SqliteFile::create(path));
  // A file made just now holds nothing to check.
  if (exists && check) MORVANTIS_TRY_VOID(checkBeforeWriting(*file));
  MORVANTIS_TRY_VOID(file->logAhead(false));
  return file;
}

Result<std::unique_ptr<SqliteFile>> openStateFileToRead(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    return Error::in(path, "no such file; expected the station's state database");
  return SqliteFile::open(path);
}

Result<void> requireTables(SqliteFile& file, const std::vector<std::string>& tables,
                           const std::string& what) {
  const auto present = MORVANTIS_TRY(file.tables());
  for (const std::string& t : tables)
    if (std::find(present.begin(), present.end(), t) == present.end())
      return Error::of("Database '" + file.path() + "' holds no " + what + " (no table " + t + ")");
  return {};
}

}  // namespace morvantis
