/*
 * Checks a station's files on disk and gathers each problem as a line of text instead of stopping
 * at the first. The ini file comes first, because the names of the panel's pictures are derived
 * from its survey. Then each picture is resolved and examined, and last the preset database is
 * compared with the machine list. An empty result means that none of these checks objected.
 */
#include "hostkit/check/station_tree_check.h"

#include <fstream>
#include <set>

#include "hostkit/check/ini_survey.h"
#include "hostkit/check/panel_pictures.h"
#include "hostkit/check/preset_rules.h"
#include "hostkit/names/tree_names.h"
#include "hostkit/pictures/picture_files.h"
#include "hostkit/sqlite/sqlite_engine.h"
#include "panel/names.h"
#include "platform/failure.h"
#include "platform/value.h"

namespace morvantis {

namespace {

std::string slashed(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// The size test comes first because substr would get a wrapped-around start for a name shorter
// than four characters.
bool endsWithWmf(const std::string& name) {
  return name.size() >= 4 && equalsIgnoringAsciiCase(name.substr(name.size() - 4), ".wmf");
}

// A Windows metafile begins with the placeable header's key or with the
// standard header (type 1 or 2, nine words long); the footer's decoder
// takes nothing else.
bool looksLikeMetafile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[4] = {};
  // A file that cannot be opened or holds fewer than four bytes ends here as no metafile.
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  bool placeable = b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A;
  // Two little-endian words: 01 00 09 00 reads as type 1, header size 9.
  bool standard = (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0;
  return placeable || standard;
}

// SQLite types each cell by itself, so a limit may arrive as integer or real; null or text gives
// no number.
std::optional<double> number(const SqliteFile::Cell& c) {
  if (const auto* i = std::get_if<std::int64_t>(&c)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&c)) return *d;
  return std::nullopt;
}

std::string text(const SqliteFile::Cell& c) {
  if (const auto* t = std::get_if<std::string>(&c)) return *t;
  return {};
}

// Works in two passes: first each machine must have its rows, then the limits in the rows of these
// machines must hold together. A file that does not open, or a table that cannot be read, yields
// one problem and ends the check.
void presetProblems(const std::string& path, const std::string& shown,
                    const std::vector<StationMachine>& machines, std::vector<std::string>& out) {
  auto file = SqliteFile::open(path);
  if (!file) {
    out.push_back(file.error().text());
    return;
  }
  std::vector<SqliteFile::CellRow> rows;
  try {
    // The cells are used by index in this order: 0 and 1 identify the row, 2 to 5 are the limits,
    // 6 is Pass.
    rows = (*file)->cellRows(
        "PRESET_DEFS", {"machine_type", "var_name", "abs_min", "abs_max", "Min", "Max", "Pass"});
  } catch (const Failure& f) {
    out.push_back(shown + ": " + f.description);
    return;
  }
  for (const StationMachine& m : machines) {
    // Each machine needs rows for set values 1 to 6, so two machines make twelve lookups. The
    // designation must match exactly, the variable name only up to ASCII case.
    for (int k = 1; k <= 6; ++k) {
      const std::string var = names::sollwert(m.designation, k);
      bool found = false;
      for (const auto& row : rows)
        found = found || (text(row.cells[0]) == m.designation &&
                          equalsIgnoringAsciiCase(text(row.cells[1]), var));
      if (!found)
        out.push_back(shown + ": PRESET_DEFS has no row for machine " + m.designation +
                      ", set value " + std::to_string(k) + " (" + var + ")");
    }
  }
  for (const auto& row : rows) {
    const auto& c = row.cells;
    // Rows of machine types outside the list are skipped, so a database may hold more than this
    // station uses.
    bool ours = false;
    for (const StationMachine& m : machines) ours = ours || text(c[0]) == m.designation;
    if (!ours) continue;
    PresetLimits limits{number(c[2]), number(c[3]), number(c[4]), number(c[5]), std::nullopt};
    // Only an integer cell fills the pass level; any other type leaves it unset.
    if (const auto* p = std::get_if<std::int64_t>(&c[6])) limits.pass = *p;
    if (auto problem = limitProblem(limits))
      out.push_back(shown + ": PRESET_DEFS row " + std::to_string(row.rowid) + " (" + text(c[0]) +
                    ", " + text(c[1]) + "): " + problem->message);
  }
}

}  // namespace

std::vector<std::string> stationTreeProblems(const std::string& root, const std::string& component,
                                             const std::vector<StationMachine>& machines,
                                             const std::string& width) {
  std::vector<std::string> out;
  TreeNames names(root);
  // For a name that was not found, shows where it was expected: root "/t" and name "a\b.bmp" give
  // "/t/a/b.bmp".
  auto where = [&](const std::string& name, const NameResolution& r) {
    return r.outcome == NameResolution::Outcome::Found ? r.path : root + "/" + slashed(name);
  };

  // The ini file and each machine's section.
  const std::string iniName = names::iniDatei(component);
  const NameResolution ini = names.resolve(iniName);
  // Stays empty when the ini file is missing or unreadable; the machines' pictures are then not
  // checked, as their names depend on it.
  std::optional<IniSurvey> survey;
  if (ini.outcome != NameResolution::Outcome::Found) {
    out.push_back(where(iniName, ini) + ": the panel's ini file is missing");
  } else if (auto read = IniSurvey::read(ini.path); !read) {
    out.push_back(read.error().text());
  } else {
    survey = std::move(*read);
    const auto sections = survey->sections();
    for (const StationMachine& m : machines) {
      // Machine number 2 needs [Machine2], in any ASCII case.
      const std::string section = "Machine" + std::to_string(m.number);
      bool found = false;
      for (const auto& s : sections) found = found || equalsIgnoringAsciiCase(s, section);
      if (!found)
        out.push_back(ini.path + ": no section [" + section + "] for machine " + m.designation);
    }
  }

  // Every picture the panel loads, each name once.
  PictureFiles decoder;
  std::set<std::string> checked;
  auto picture = [&](const std::string& name, const std::string& use) {
    // Compares the name as spelled, before it is resolved. A picture shared by several machines is
    // reported once, with its first use.
    if (!checked.insert(name).second) return;
    const NameResolution r = names.resolve(name);
    const std::string at = where(name, r);
    if (r.outcome != NameResolution::Outcome::Found) {
      out.push_back(at + ": picture missing (" + use + ")");
    } else if (endsWithWmf(name)) {
      // Only the header of a metafile is examined; other formats are decoded in full.
      if (!looksLikeMetafile(r.path)) out.push_back(at + ": not a Windows metafile (" + use + ")");
    } else {
      // Caught per picture, so that one broken file does not hide problems in the rest.
      try {
        decoder.load(r.path, name);
      } catch (const Failure& f) {
        out.push_back(at + ": picture does not decode: " + f.description + " (" + use + ")");
      }
    }
  };
  if (survey)
    for (const StationMachine& m : machines)
      for (const auto& p : panelPictures(component, *survey, m.number, width, m.designation))
        picture(p.name, p.use + ", machine " + m.designation + ", width " + width);
  // These two names do not come from the ini file, so they are checked even without a survey.
  picture(names::kOkBild, "input mask OK key");
  picture(names::kEscBild, "input mask ESC key");

  // The preset database.
  const std::string dbName = names::datenbankDatei(component);
  const NameResolution db = names.resolve(dbName);
  if (db.outcome != NameResolution::Outcome::Found)
    out.push_back(where(dbName, db) + ": the preset database is missing");
  else
    presetProblems(db.path, db.path, machines, out);
  return out;
}

}  // namespace morvantis
