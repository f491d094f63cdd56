#pragma once

#include <memory>
#include <string>

#include "plant/database_choice.h"
#include "platform/result.h"

namespace morvantis {
class PgConnection;
}  // namespace morvantis

namespace morvantis::presets {

// The plant database's preset table staged in a temporary SQLite file, so
// that every command of the tool runs on it as on a station's file. What a
// command changed goes back to the server in one transaction, and only if no
// row it touches was changed on the server since it was staged.
class StagedPlant {
 public:
  static Result<std::unique_ptr<StagedPlant>> stage(const std::string& conninfo);
  ~StagedPlant();
  StagedPlant(const StagedPlant&) = delete;
  StagedPlant& operator=(const StagedPlant&) = delete;

  const std::string& file() const { return file_; }
  // Writes the staged file's differences back: all of them, or none.
  Result<void> writeBack();
  // An error about the staged file, named by the plant database instead.
  Error named(Error e) const;

 private:
  struct State;
  StagedPlant(std::string folder, std::string file, std::unique_ptr<State> state);
  std::string folder_, file_;
  std::unique_ptr<State> state_;
};

// A connection to a plant database that holds this program's schema; one
// of another version is refused, saying what to do.
Result<std::unique_ptr<PgConnection>> connectPlant(const std::string& conninfo);

// Creates the schema where there is none: the plant database's (refusing a
// newer one), or a new SQLite file's table.
Result<std::string> initDatabase(const DatabaseChoice& db);

// Every row of FROM added to TO in one transaction; refused, with nothing
// written, when TO already holds a machine type and variable of FROM.
// Returns the number of rows copied.
Result<int> copyDatabase(const DatabaseChoice& from, const DatabaseChoice& to);

}  // namespace morvantis::presets
