#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

namespace morvantis {

class SqliteFile;

// The station's state database as its recorders open it to write: its
// folder and the file made when missing, an existing one quick-checked when
// `check` (quickCheck), and the write-ahead log without a disk sync per
// commit (a power cut may lose the last flush, never the file).
Result<std::unique_ptr<SqliteFile>> openStateFile(const std::string& path, bool check);
// An existing one, to read (the exports, the screens' readers).
Result<std::unique_ptr<SqliteFile>> openStateFileToRead(const std::string& path);
// Fails naming the file when one of `tables` is missing ("holds no `what`
// (no table T)").
Result<void> requireTables(SqliteFile& file, const std::vector<std::string>& tables,
                           const std::string& what);

}  // namespace morvantis
