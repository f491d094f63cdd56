#pragma once

#include <memory>
#include <string>

namespace morvantis::test {

// A throwaway PostgreSQL cluster on 127.0.0.1 (tests/support/pg_cluster.sh):
// the test run's shared one when MORVANTIS_PG_CLUSTER names its folder, or
// one of this process's own, made on first use and removed at exit.
class PgServer {
 public:
  static PgServer& shared();
  // A cluster of the caller's own, e.g. to stop and start it in a test.
  static std::unique_ptr<PgServer> startOwn();
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // A libpq connection string for a database of this server, signed in as
  // its administrator through the cluster's password file.
  std::string conninfo(const std::string& database) const;
  int port() const { return port_; }
  const std::string& folder() const { return dir_; }

  // A new, empty database of a name no other test uses; dropDatabase ends it.
  std::string createDatabase();
  void dropDatabase(const std::string& name);

  // The server going down and coming back, on the same port.
  void halt();
  void resume();

 private:
  PgServer(std::string dir, bool own);
  std::string dir_;
  bool own_ = false;
  int port_ = 0;
};

// A database of the shared server for one test, dropped afterwards.
class PgDatabaseForTest {
 public:
  PgDatabaseForTest() : name_(PgServer::shared().createDatabase()) {}
  ~PgDatabaseForTest() { PgServer::shared().dropDatabase(name_); }
  std::string conninfo() const { return PgServer::shared().conninfo(name_); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace morvantis::test
