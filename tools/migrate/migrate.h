#pragma once

#include <string>
#include <vector>

#include "platform/result.h"
#include "tools/presets/jet_copy.h"

namespace morvantis::migrate {

struct Options {
  std::string tree;
  std::string component = "Morvantis";  // its folder and file names in the tree
  // Empty: the Jet database is converted in place, its original kept
  // beside it; otherwise the SQLite file it is copied into.
  std::string sqliteTarget;
  // A libpq connection string: the Jet database is copied into the plant
  // database instead, and the tree's file is left as it is.
  std::string plantTarget;
  presets::JetSelection selection;
};

struct Report {
  std::vector<std::string> done;      // what was changed
  std::vector<std::string> problems;  // what the station would trip over
  int picturesChecked = 0;
};

// Makes a tree copied from a Windows station ready: converts its Jet preset
// database, and lists the pictures the panel asks for (every width, every
// machine of the ini file) that are missing, ambiguous or do not decode,
// and the ini lines the panel's reader will not see. Changes nothing else.
// An Error when the conversion failed; the tree is then as it was.
Result<Report> migrateTree(const Options& options);

std::string reportText(const Options& options, const Report& report);

}  // namespace morvantis::migrate
