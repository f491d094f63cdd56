#pragma once

#include <memory>
#include <string>

#include "station/users/user_store.h"

namespace morvantis {

class PgConnection;

// The users in the plant database's table `users` (schema version 3). A
// station's login may only record what a sign-in changes, so an update
// writes the columns that differ from the stored row and nothing else.
class PgUserStore : public UserStore {
 public:
  // Connects and checks that the database holds the users' table.
  static Result<std::unique_ptr<PgUserStore>> open(const std::string& conninfo);
  ~PgUserStore() override;

  // False once the link to the server is gone.
  bool alive() const;

  Result<std::optional<User>> find(const std::string& name) override;
  Result<std::vector<User>> all() override;
  Result<void> add(const User& user) override;
  Result<void> addAll(const std::vector<User>& users) override;
  Result<void> update(const User& user) override;
  Result<std::optional<User>> recordFailure(const std::string& name, std::int64_t now,
                                            const LockOutRule& rule) override;
  Result<void> signedIn(const SignedIn& s) override;
  Result<void> remove(const std::string& name) override;
  bool keepsProof() const override { return true; }

 private:
  explicit PgUserStore(std::unique_ptr<PgConnection> c);
  std::unique_ptr<PgConnection> conn_;
};

}  // namespace morvantis
