#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "station/users/user_store.h"

namespace morvantis {

class PgUserStore;

// A station's users in the plant database, with the last copy it read kept
// in its state folder. While the server cannot be reached, operators sign in
// against that copy (and their failures count in it) so that the line can
// still be run; users are added, removed and given levels only at the
// server. Without a copy, signing in is refused naming why.
class PlantUserStore : public UserStore {
 public:
  // After a failed attempt to reach the server, the copy answers without
  // trying again for this long: each attempt may wait the connect timeout,
  // and an operator signing in should not wait it every time.
  static constexpr std::chrono::seconds kRetryAfter{30};

  // `stateFolder` empty: no copy is kept. Never fails: the server may be
  // down when the station starts.
  PlantUserStore(std::string conninfo, std::string stateFolder, Clock& clock);
  ~PlantUserStore() override;

  // Whether the last request was answered from the copy, and why.
  bool offline() const { return !reason_.empty(); }
  const std::string& reason() const { return reason_; }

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

  // The copy's file in a state folder.
  static std::string copyPath(const std::string& stateFolder);

 private:
  // The server's store, connected again when the link broke; null and
  // `reason_` set when it cannot be reached.
  PgUserStore* server();
  // Whether a failed request means the server went away.
  bool lost(const Error& e);
  Result<std::vector<User>> fromCopy();
  void keepCopy(const std::vector<User>& users);
  Result<void> serverOnly(const char* what);

  std::string conninfo_, copy_;
  std::unique_ptr<PgUserStore> store_;
  std::string reason_;
  Clock& clock_;
  Clock::TimePoint retryAt_{};
};

}  // namespace morvantis
