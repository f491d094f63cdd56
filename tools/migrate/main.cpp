// morvantis-migrate: makes an installation tree from a Windows station ready.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "plant/database_choice.h"
#include "platform/command_line.h"
#include "tools/migrate/migrate.h"

namespace {

// Fills the migration options from the command line, runs migrateTree and writes its outcome to
// the console and to a report file. A migration that stopped still gets a report, made from the
// error. The exit status is 0 only when the migration ran, found no problems and the report could
// be written.
constexpr const char* kUsage =
    "usage: morvantis-migrate TREE [--db sqlite:PATH|postgresql://...] [--component NAME]\n"
    "                         [--all | --table NAME [--as NAME]] [--report FILE]\n"
    "  Converts TREE's Jet preset database into SQLite (in place, the original kept\n"
    "  beside it, or into --db; into the plant database the tree's file stays as it\n"
    "  is), lists the pictures the panel asks for that are missing,\n"
    "  ambiguous or do not decode and the ini lines its reader will not see, and writes\n"
    "  the report (default TREE/migration-report.txt). Exit 0: ready; 1: problems listed\n"
    "  or the conversion failed (then nothing changed); 2: bad arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace morvantis::migrate;
  using morvantis::Result;
  Options o;
  std::string report;
  morvantis::CommandLine cli("morvantis-migrate", kUsage);
  cli.option({"--db", {"URL"}, "", [&o](const std::vector<std::string>& v) -> Result<void> {
                // The kind of URL decides which target is set, and migrateTree picks its way of
                // copying by the one that is not empty. A URL that fromUrl refuses returns its
                // error from the callback.
                auto choice = MORVANTIS_TRY(morvantis::DatabaseChoice::fromUrl(v[0]));
                (choice.plant() ? o.plantTarget : o.sqliteTarget) = choice.target;
                return {};
              }});
  cli.text("--component", "NAME", "", o.component);
  cli.flag("--all", "", o.selection.all);
  cli.text("--table", "NAME", "", o.selection.table);
  cli.text("--as", "NAME", "", o.selection.as);
  cli.text("--report", "FILE", "", report);
  cli.operand({"TREE", [&o](const std::vector<std::string>& v) {
                 o.tree = v[0];
                 return Result<void>();
               }});
  if (auto done = cli.parse(argc, argv)) return *done;
  // Waits for parse, as the default needs the tree; a path given with --report is used as it
  // stands.
  if (report.empty()) report = o.tree + "/migration-report.txt";

  const auto done = migrateTree(o);
  // A migration that stopped has its report too: what stopped it.
  const std::string text =
      done ? reportText(o, *done)
           : "Migration of " + o.tree + " stopped:\n  " + done.error().text() +
                 "\n";
  if (!done)
    std::cerr << "morvantis-migrate: " << done.error().text() << "\n";
  else
    std::cout << text;
  std::ofstream out(report, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing writes out what is still buffered, so the test after it also catches a disk that
  // filled up.
  out.close();
  if (!out) {
    std::cerr << "morvantis-migrate: " << report << ": cannot be written\n";
    return 1;
  }
  return done && done->problems.empty() ? 0 : 1;
}
