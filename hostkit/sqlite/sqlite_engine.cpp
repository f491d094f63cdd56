/*
 * Hands out a database engine that opens nothing: OpenDatabase throws a kDatabase Failure, the
 * kind readSetValueLimits turns into an error Result.
 */
#include "hostkit/sqlite/sqlite_engine.h"

#include "platform/failure.h"

namespace morvantis {

namespace {
class PendingEngine : public DatabaseEngine {
 public:
  std::unique_ptr<Database> OpenDatabase(const std::string&) override {
    throw Failure(failures::kDatabase, "No database engine", "Database");
  }
};
}  // namespace

std::unique_ptr<DatabaseEngine> makeSqliteEngine() {
  return std::make_unique<PendingEngine>();
}

}  // namespace morvantis
