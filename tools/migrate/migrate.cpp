/*
 * Prepares an installation tree in stages: convert or copy the Jet preset database, check the
 * preset rows in the resulting SQLite file, survey the ini file, then check the pictures for the
 * machines it names. Each stage feeds the next through locals of migrateTree: presetsToCheck names
 * the database to read, survey and machines drive the picture check. What is found wrong is
 * collected in the Report and the work goes on; only a conversion that fails ends it with an
 * Error. reportText turns the Report into the text for the user.
 */
#include "tools/migrate/migrate.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "files/check/ini_survey.h"
#include "files/check/panel_pictures.h"
#include "files/check/picture_check.h"
#include "files/check/preset_rows.h"
#include "files/names/tree_names.h"
#include "panel/names.h"
#include "plant/database_choice.h"
#include "platform/value.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tools/presets/jet_copy.h"

namespace morvantis::migrate {

namespace {

// What the first bytes of a database file say it is.
enum class DbKind { Jet, Sqlite, Other };
// Tells the kind by content, as the file's name says nothing certain. Only the bytes really read
// are kept, so a file that is short or cannot be opened comes out as Other.
DbKind kindOf(const std::string& path) {
  char head[20] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  const std::string h(head, static_cast<std::size_t>(in.gcount()));
  // The length 16 is given because the header includes the closing zero byte, which a plain C
  // string would drop.
  if (h.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0) return DbKind::Sqlite;
  // The size test must come first: compare throws when its start, 4, lies past the end. 19 is 4
  // plus the 15 characters compared.
  if (h.size() >= 19 && (h.compare(4, 15, "Standard Jet DB") == 0)) return DbKind::Jet;
  return DbKind::Other;
}

// "Morvantis/Morvantis.mdb" -> "Morvantis/Morvantis.jet.mdb".
std::string keptName(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: a.b/Morvantis has no extension and becomes
  // a.b/Morvantis.jet.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".jet";
  return path.substr(0, dot) + ".jet" + path.substr(dot);
}

// The slash is part of the prefix, so /srv/tree2/x is not taken for a path under /srv/tree. Paths
// outside root come back unchanged.
std::string relative(const std::string& root, const std::string& path) {
  return path.compare(0, root.size() + 1, root + "/") == 0 ? path.substr(root.size() + 1) : path;
}

// Accepts Machine in any case followed by digits only, and leaves the number in n. n means
// something only when the result is true.
bool isMachineSection(const std::string& s, int& n) {
  if (s.size() <= 7 || !equalsIgnoringAsciiCase(s.substr(0, 7), "Machine")) return false;
  n = 0;
  for (std::size_t i = 7; i < s.size(); ++i) {
    // The bound is tested before the next digit is added, which keeps n far from overflow: 1000
    // may still grow to 10009, but a further digit is refused.
    if (s[i] < '0' || s[i] > '9' || n > 1000) return false;
    n = n * 10 + (s[i] - '0');
  }
  // Machine0 is no machine section.
  return n > 0;
}

// The copied rows the panel would clamp or take for one another: the copy
// keeps them as the station had them, the report says what to fix.
void presetRowProblems(const std::vector<PresetRow>& rows, Report& r) {
  std::map<PresetPair, std::int64_t> seen;
  for (const auto& row : rows) {
    const std::string which = "database: " + row.described() + ": ";
    if (auto problem = limitProblem(row.limits)) r.problems.push_back(which + problem->message);
    // emplace keeps the first row of a pair, so later ones are all reported against it: if rows 4,
    // 9 and 12 share a pair, 9 and 12 each name row 4.
    auto [at, fresh] = seen.emplace(presetPair(row.machine, row.variable.value_or("")), row.rowid);
    if (!fresh)
      r.problems.push_back(which + "the same machine and variable as row " +
                           std::to_string(at->second) + "; the panel takes the last of them");
  }
}

}  // namespace

Result<Report> migrateTree(const Options& o) {
  Report r;
  // Trailing slashes go, because relative adds its own and would not match root otherwise. A lone
  // / stays.
  std::string root = o.tree;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  TreeNames names(root);

  // The preset database.
  const std::string dbName = names::datenbankDatei(o.component);
  const NameResolution db = names.resolve(dbName);
  std::string presetsToCheck;  // the SQLite file the panel will read
  if (db.outcome == NameResolution::Outcome::Ambiguous) {
    r.problems.push_back("database: " + ambiguityText(slashedName(dbName), db));
  } else if (db.outcome != NameResolution::Outcome::Found) {
    r.problems.push_back("database: " + slashedName(dbName) + " is missing");
  } else {
    const std::string rel = relative(root, db.path);
    switch (kindOf(db.path)) {
      case DbKind::Sqlite:
        r.done.push_back("database: " + rel + " is an SQLite database already; left as it is" +
                         (o.plantTarget.empty()
                              ? ""
                              : " (morvantis-presets copy sqlite:FILE URL fills the plant "
                                "database from it)"));
        // An SQLite file that was there already gets the same row checks as a freshly converted
        // one.
        presetsToCheck = db.path;
        break;
      case DbKind::Other:
        r.problems.push_back("database: " + rel + " is neither a Jet nor an SQLite database");
        break;
      case DbKind::Jet: {
        if (!o.plantTarget.empty()) {
          // The station reads the plant database then; the tree's file stays
          // the original, untouched.
          DatabaseChoice plant;
          plant.kind = DatabaseChoice::Kind::Postgresql;
          plant.target = o.plantTarget;
          auto copied = presets::copyJet(db.path, plant, o.selection);
          // Nothing in the tree was renamed on this path, so there is nothing to put back.
          if (!copied) return Error(copied.error());
          std::string what = "database: " + rel +
                             " copied from Jet into the plant database (the tree's file left "
                             "as it is):";
          bool hasPresets = false;
          for (const auto& t : *copied) {
            what += " " + t.target + " " + std::to_string(t.rows) + " rows" +
                    (t.source == t.target ? "" : " (from " + t.source + ")") + ";";
            // Judged by the name in the target: a table copied under the name PRESET_DEFS counts,
            // whatever it was called in the Jet file.
            hasPresets = hasPresets || t.target == "PRESET_DEFS";
          }
          what.pop_back();
          r.done.push_back(what);
          if (!hasPresets)
            r.problems.push_back("database: no table PRESET_DEFS was copied; the panel reads it");
          // presetsToCheck stays empty here, so the row checks below do not run for the plant
          // database.
          break;
        }
        // With a target given, the source is read where it lies and kept stays empty. An empty
        // kept is the sign further down that no file was renamed.
        std::string target = o.sqliteTarget, source = db.path, kept;
        if (target.empty()) {
          kept = keptName(db.path);
          // Looked for beforehand because rename on POSIX replaces an existing file without a
          // word, which would destroy the original kept by an earlier run.
          std::ifstream exists(kept);
          if (exists)
            return Error::in(kept,
                             "exists already: an earlier original is not overwritten; "
                             "nothing changed");
          // The original moves aside before the copy, since the new SQLite file takes its name.
          if (std::rename(db.path.c_str(), kept.c_str()) != 0)
            return Error::in(db.path, "cannot be renamed to " + kept + "; nothing changed");
          source = kept;
          target = db.path;
        }
        auto copied = presets::copyJet(source, target, o.selection);
        if (!copied) {
          Error e = copied.error();
          if (!kept.empty()) {
            // Gives the original its name back, so that the panel's path leads to the Jet file
            // again.
            std::rename(kept.c_str(), db.path.c_str());
            // The original is back under its own name: the error names that.
            if (e.file == kept) e.file = db.path;
            // The search resumes behind the inserted path, so replaced text is not scanned again.
            for (auto at = e.message.find(kept); at != std::string::npos;
                 at = e.message.find(kept, at + db.path.size()))
              e.message.replace(at, kept.size(), db.path);
          }
          return e;
        }
        std::string what =
            "database: " + rel + " converted from Jet into SQLite " +
            (kept.empty() ? target : rel) +
            (kept.empty() ? "" : " (the original kept as " + relative(root, kept) + ")") + ":";
        for (const auto& t : *copied)
          what += " " + t.target + " " + std::to_string(t.rows) + " rows" +
                  (t.source == t.target ? "" : " (from " + t.source + ")") + ";";
        // Drops the semicolon after the last table.
        what.pop_back();
        r.done.push_back(what);
        bool hasPresets = false;
        for (const auto& t : *copied) hasPresets = hasPresets || t.target == "PRESET_DEFS";
        // The rows are checked only where the table the panel reads was copied; otherwise its
        // absence is the one problem listed.
        if (hasPresets)
          presetsToCheck = target;
        else
          r.problems.push_back("database: no table PRESET_DEFS was copied; the panel reads it");
        break;
      }
    }
  }

  // What the panel reads of it.
  if (!presetsToCheck.empty()) {
    // The conversion is finished by now, so a file that cannot be opened or read is listed as a
    // problem and the ini and picture checks still run.
    auto file = SqliteFile::open(presetsToCheck);
    if (!file) {
      r.problems.push_back("database: " + file.error().text());
    } else if (auto rows = readPresetRows(**file); !rows) {
      r.problems.push_back("database: " + rows.error().text());
    } else {
      presetRowProblems(*rows, r);
    }
  }

  // The ini file: what the reader will not see, and the machines it names.
  const std::string iniName = names::iniDatei(o.component);
  const NameResolution ini = names.resolve(iniName);
  std::vector<int> machines;
  // Stays empty when the ini file is missing, ambiguous or unreadable; the picture check is then
  // skipped, as panelPictures needs the survey.
  std::optional<IniSurvey> survey;
  if (ini.outcome == NameResolution::Outcome::Found) {
    auto read = IniSurvey::read(ini.path);
    if (!read) {
      r.problems.push_back("ini: " + read.error().text());
    } else {
      survey = std::move(*read);
      const std::string rel = relative(root, ini.path);
      for (const auto& u : survey->unseen())
        r.problems.push_back("ini: " + rel + ":" + std::to_string(u.line) + ": " + u.why +
                             (u.text.empty() ? "" : ": '" + u.text + "'"));
      for (const auto& s : survey->sections()) {
        int n = 0;
        // Numbers are kept in the order of the sections; other sections are passed over.
        if (isMachineSection(s, n)) machines.push_back(n);
      }
      if (machines.empty())
        r.problems.push_back("ini: " + rel + " has no section [Machine1], [Machine2], ...");
    }
  } else {
    r.problems.push_back("ini: " + (ini.outcome == NameResolution::Outcome::Ambiguous
                                        ? ambiguityText(slashedName(iniName), ini)
                                        : slashedName(iniName) + " is missing"));
  }

  // Every picture the panel asks for, each name once.
  if (survey) {
    PictureCheck pictures(names);
    auto check = [&](const std::string& name, const std::string& use) {
      const auto found = pictures.check(name);
      // No finding means nothing to report for this request. As each name is reported once, the
      // use, width and machine in a message are those of the request that brought the finding.
      if (!found) return;
      const std::string shown = slashedName(name);
      switch (found->outcome) {
        case PictureFinding::Outcome::Fine:
          break;
        case PictureFinding::Outcome::Ambiguous:
          r.problems.push_back("picture: " + ambiguityText(shown, found->resolution) + " (" + use +
                               ")");
          break;
        case PictureFinding::Outcome::Missing:
          r.problems.push_back("picture: " + shown + " is missing (" + use + ")");
          break;
        case PictureFinding::Outcome::NoMetafile:
          r.problems.push_back("picture: " + shown + " is not a Windows metafile (" + use + ")");
          break;
        case PictureFinding::Outcome::DoesNotDecode:
          r.problems.push_back("picture: " + shown + " does not decode: " + found->reason + " (" +
                               use + ")");
          break;
      }
    };
    for (const char* w : kPanelWidths)
      for (int m : machines)
        for (const auto& p : panelPictures(o.component, *survey, m, w, ""))
          check(p.name, p.use + ", width " + std::string(w) + ", machine " + std::to_string(m));
    // The two input mask keys depend on neither width nor machine, so they are checked even if the
    // ini file names no machine.
    check(names::kOkBild, "input mask OK key");
    check(names::kEscBild, "input mask ESC key");
    // Read last, so that the count includes the two keys.
    r.picturesChecked = pictures.checked();
  }
  return r;
}

// Writes what was done, the picture count, then the problems. The last line depends on the
// problems alone, so a converted database with one missing picture still ends in a count and not
// in ready. A count of 0 pictures can also mean that the ini file could not be surveyed.
std::string reportText(const Options& o, const Report& r) {
  std::ostringstream out;
  out << "Migration of " << o.tree << "\n";
  for (const auto& d : r.done) out << "done: " << d << "\n";
  out << r.picturesChecked << " pictures checked\n";
  for (const auto& p : r.problems) out << "problem: " << p << "\n";
  out << (r.problems.empty() ? "The tree is ready.\n"
                             : std::to_string(r.problems.size()) + " problems.\n");
  return out.str();
}

}  // namespace morvantis::migrate
