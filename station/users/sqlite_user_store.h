#pragma once

#include <memory>
#include <string>
#include <vector>

#include "station/users/user_store.h"

namespace morvantis {

class SqliteFile;

// The users in a table `users` of an SQLite file, by default the station's
// state database; the table is made when missing, other tables are left
// alone.
class SqliteUserStore : public UserStore {
 public:
  // Opens the file, making it when there is none.
  static Result<std::unique_ptr<SqliteUserStore>> open(const std::string& path);
  ~SqliteUserStore() override;

  Result<std::optional<User>> find(const std::string& name) override;
  Result<std::vector<User>> all() override;
  Result<void> add(const User& user) override;
  Result<void> addAll(const std::vector<User>& users) override;
  Result<void> update(const User& user) override;
  Result<std::optional<User>> recordFailure(const std::string& name, std::int64_t now,
                                            const LockOutRule& rule) override;
  Result<void> signedIn(const SignedIn& s) override;
  Result<void> remove(const std::string& name) override;

 private:
  SqliteUserStore(std::unique_ptr<SqliteFile> file, bool lockOut);
  std::unique_ptr<SqliteFile> file_;
  bool lockOut_;  // whether the file holds the lock-out's columns
  std::vector<std::string> columns_;
};

}  // namespace morvantis
