/*
 * Sorts a database URL into a kind and a target, or into an error naming what was expected. A
 * SQLite path only has to be non-empty; a PostgreSQL target must also pass the password check.
 */
#include "plant/database_choice.h"

namespace morvantis {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// "user:password@" in a URI, or a password= key in a connection string.
bool holdsPassword(const std::string& target) {
  if (startsWith(target, "postgresql://") || startsWith(target, "postgres://")) {
    const auto from = target.find("//") + 2;
    const auto at = target.find('@', from);
    const auto slash = target.find('/', from);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const auto colon = target.find(':', from);
      if (colon != std::string::npos && colon < at) return true;
    }
    return target.find("password=") != std::string::npos;
  }
  return target.find("password") != std::string::npos;
}

}  // namespace

Result<DatabaseChoice> DatabaseChoice::fromUrl(const std::string& url) {
  DatabaseChoice c;
  if (startsWith(url, "sqlite:")) {
    c.target = url.substr(7);
    if (c.target.empty())
      return Error::of("database URL '" + url + "': expected a file after sqlite:");
    return c;
  }
  c.kind = Kind::Postgresql;
  if (startsWith(url, "postgresql://") || startsWith(url, "postgres://"))
    c.target = url;
  else if (startsWith(url, "postgresql:"))
    c.target = url.substr(11);
  else
    return Error::of("database URL '" + url +
                     "': expected sqlite:PATH, postgresql://HOST/DATABASE or postgresql:CONNINFO");
  if (c.target.empty())
    return Error::of("database URL '" + url + "': expected a connection string after postgresql:");
  // Unlike the other errors, this one leaves the URL out, so the password is not repeated in the
  // message.
  if (holdsPassword(c.target))
    return Error::of(
        "database URL: a password does not belong in it; put it in libpq's password "
        "file (~/.pgpass or PGPASSFILE) or PGPASSWORD");
  return c;
}

}  // namespace morvantis
