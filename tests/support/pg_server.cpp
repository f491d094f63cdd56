/*
 * Controls a PostgreSQL cluster through a shell script that starts, stops, halts and resumes it in
 * a folder. The constructor learns the port from the `env` file in that folder, so the script's
 * start must come first. Databases are created and dropped over a short-lived connection to the
 * `postgres` database.
 */
#include "pg_server.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "plant/postgresql/pg_connection.h"
#include "platform/failure.h"
#include "tests/support/must.h"

namespace morvantis::test {

namespace {

void run(const std::string& command, const std::string& dir) {
  const std::string line = "'" MORVANTIS_PG_CLUSTER_SCRIPT "' " + command + " '" + dir + "'";
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
}

std::string tempName() {
  // mkdtemp() replaces the X's in place, so `pattern` holds the unique name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "morvantis-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  std::filesystem::remove(pattern);  // the script makes it
  return pattern;
}

std::unique_ptr<PgConnection> admin(const PgServer& s) {
  auto c = PgConnection::connect(s.conninfo("postgres"));
  if (!c) throw std::runtime_error(c.error().text());
  return std::move(c).value();
}

}  // namespace

PgServer::PgServer(std::string dir, bool own) : dir_(std::move(dir)), own_(own) {
  std::ifstream env(dir_ + "/env");
  // The prefix is 14 characters long: "export PGPORT=5433" leaves "5433". A missing file gives no
  // lines, port_ stays 0 and the constructor throws.
  for (std::string line; std::getline(env, line);)
    if (line.rfind("export PGPORT=", 0) == 0) port_ = std::stoi(line.substr(14));
  if (!port_) throw std::runtime_error("no server in " + dir_);
}

PgServer::~PgServer() {
  if (own_) {
    try {
      run("stop", dir_);
    } catch (const std::exception&) {
    }
  }
}

PgServer& PgServer::shared() {
  // Built once, even when threads race to the first call, and destroyed at exit; the script's stop
  // then runs for an own cluster but not for one named by the environment.
  static std::unique_ptr<PgServer> server = [] {
    if (const char* d = getenv("MORVANTIS_PG_CLUSTER"); d && *d)
      return std::unique_ptr<PgServer>(new PgServer(d, false));
    return startOwn();
  }();
  return *server;
}

std::unique_ptr<PgServer> PgServer::startOwn() {
  const std::string dir = tempName();
  run("start", dir);
  return std::unique_ptr<PgServer>(new PgServer(dir, true));
}

std::string PgServer::conninfo(const std::string& database) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) +
         " user=morvantis_admin dbname=" + database + " passfile=" + dir_ + "/pgpass";
}

std::string PgServer::createDatabase() {
  static std::atomic<int> n{0};
  // Process 4242 gets t4242_1, then t4242_2: the pid keeps processes on a shared cluster apart,
  // the counter the calls within one.
  const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++n);
  must(admin(*this)->execute("CREATE DATABASE " + name));
  return name;
}

void PgServer::dropDatabase(const std::string& name) {
  // PgDatabaseForTest calls this from its destructor, where an escaping exception would end the
  // process.
  try {
    (void)admin(*this)->execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  } catch (const std::runtime_error&) {
  }
}

void PgServer::halt() {
  run("halt", dir_);
}
void PgServer::resume() {
  run("resume", dir_);
}

}  // namespace morvantis::test
