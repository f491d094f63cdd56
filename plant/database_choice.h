#pragma once

#include <string>

#include "platform/result.h"

namespace morvantis {

// Which database holds a station's presets: a SQLite file, or the plant's
// PostgreSQL server by a libpq connection string.
struct DatabaseChoice {
  enum class Kind { Sqlite, Postgresql };
  Kind kind = Kind::Sqlite;
  std::string target;  // the file's path, or the connection string

  bool plant() const { return kind == Kind::Postgresql; }

  // "sqlite:PATH", "postgresql://..." or "postgres://..." (a libpq URI), or
  // "postgresql:CONNINFO" ("postgresql:service=morvantis"). A password in
  // the URL is refused: it belongs in libpq's password file or environment.
  static Result<DatabaseChoice> fromUrl(const std::string& url);
};

}  // namespace morvantis
