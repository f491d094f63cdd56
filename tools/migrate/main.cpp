// morvantis-migrate: makes an installation tree from a Windows station ready.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "plant/database_choice.h"
#include "tools/migrate/migrate.h"

namespace {

constexpr const char* kUsage =
    "usage: morvantis-migrate TREE [--db sqlite:PATH|postgresql://...] [--component NAME]\n"
    "                         [--all | --table NAME [--as NAME]] [--report FILE]\n"
    "  Converts TREE's Jet preset database into SQLite (in place, the original kept\n"
    "  beside it, or into --db; into the plant database the tree's file stays as it\n"
    "  is), lists the pictures the panel asks for that are missing,\n"
    "  ambiguous or do not decode and the ini lines its reader will not see, and writes\n"
    "  the report (default TREE/migration-report.txt). Exit 0: ready; 1: problems listed\n"
    "  or the conversion failed (then nothing changed); 2: bad arguments.\n";

int usage(const std::string& problem) {
  std::cerr << "morvantis-migrate: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvantis::migrate;
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options o;
  std::string report;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 == args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--all") {
      o.selection.all = true;
    } else if (a == "--db" || a == "--component" || a == "--table" || a == "--as" ||
               a == "--report") {
      std::string v;
      if (!value(v)) return usage("option " + a + " expects a value");
      if (a == "--db") {
        auto choice = morvantis::DatabaseChoice::fromUrl(v);
        if (!choice) return usage("--db: " + choice.error().text());
        (choice->plant() ? o.plantTarget : o.sqliteTarget) = choice->target;
      } else if (a == "--component") {
        o.component = v;
      } else if (a == "--table") {
        o.selection.table = v;
      } else if (a == "--as") {
        o.selection.as = v;
      } else {
        report = v;
      }
    } else if (a.rfind("--", 0) == 0) {
      return usage("unknown option '" + a + "'");
    } else if (o.tree.empty()) {
      o.tree = a;
    } else {
      return usage("expected one TREE");
    }
  }
  if (o.tree.empty()) return usage("expected a TREE");
  if (report.empty()) report = o.tree + "/migration-report.txt";

  const auto done = migrateTree(o);
  if (!done) {
    std::cerr << "morvantis-migrate: " << done.error().text() << "\n";
    return 1;
  }
  const std::string text = reportText(o, *done);
  std::cout << text;
  std::ofstream out(report, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "morvantis-migrate: " << report << ": cannot be written\n";
    return 1;
  }
  return done->problems.empty() ? 0 : 1;
}
