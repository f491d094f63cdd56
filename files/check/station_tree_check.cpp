/*
 * Collects what an installation tree lacks for a station's machines at one width, one line of text
 * per problem, and goes on after each find. A single TreeNames resolves the ini file, the pictures
 * and the database. The ini file comes first because the list of machine pictures is drawn from
 * its survey; without a survey just the two key pictures of the input mask are looked at. The
 * database is opened last, once its name has been found.
 */
#include "files/check/station_tree_check.h"

#include "files/check/ini_survey.h"
#include "files/check/panel_pictures.h"
#include "files/check/picture_check.h"
#include "files/check/preset_rows.h"
#include "files/names/tree_names.h"
#include "panel/names.h"
#include "platform/value.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// Appends the database's problems to `out` in two passes: first the rows that the machines lack,
// then the rows of theirs that break a limit. A database that cannot be opened or read gives one
// line and ends the check, since with no rows every set value would be told as missing.
void presetProblems(const std::string& path, const std::string& shown,
                    const std::vector<StationMachine>& machines, std::vector<std::string>& out) {
  auto file = SqliteFile::open(path);
  if (!file) {
    out.push_back(file.error().text());
    return;
  }
  auto rows = readPresetRows(**file);
  if (!rows) {
    out.push_back(shown + ": " + rows.error().text());
    return;
  }
  for (const StationMachine& m : machines) {
    for (int k = 1; k <= 6; ++k) {
      const std::string var = names::sollwert(m.designation, k);
      bool found = false;
      // The machine must match to the letter while the variable may differ in ASCII case, the same
      // distinction presetPair() makes. A row without a variable is compared as an empty name.
      for (const auto& row : *rows)
        found = found || (row.machine == m.designation &&
                          equalsIgnoringAsciiCase(row.variable.value_or(""), var));
      if (!found)
        out.push_back(shown + ": PRESET_DEFS has no row for machine " + m.designation +
                      ", set value " + std::to_string(k) + " (" + var + ")");
    }
  }
  // Rows of machines not in the list are passed over, even if they break a limit. Going by rows on
  // the outside tells a row once, even if two machines shared a designation.
  for (const auto& row : *rows) {
    bool ours = false;
    for (const StationMachine& m : machines) ours = ours || row.machine == m.designation;
    if (!ours) continue;
    if (auto problem = limitProblem(row.limits))
      out.push_back(shown + ": " + row.described() + ": " + problem->message);
  }
}

}  // namespace

std::vector<std::string> stationTreeProblems(const std::string& root, const std::string& component,
                                             const std::vector<StationMachine>& machines,
                                             const std::string& width) {
  std::vector<std::string> out;
  TreeNames names(root);
  // An outcome other than Found may carry no path (Outside leaves it empty), so the place is then
  // put together from the root and the name.
  auto where = [&](const std::string& name, const NameResolution& r) {
    return r.outcome == NameResolution::Outcome::Found ? r.path : root + "/" + slashedName(name);
  };

  // The ini file and each machine's section.
  const std::string iniName = names::iniDatei(component);
  const NameResolution ini = names.resolve(iniName);
  std::optional<IniSurvey> survey;
  // Ambiguous and Outside end up here as well and are told as missing; `survey` then stays empty.
  if (ini.outcome != NameResolution::Outcome::Found) {
    out.push_back(where(iniName, ini) + ": the panel's ini file is missing");
  } else if (auto read = IniSurvey::read(ini.path); !read) {
    out.push_back(read.error().text());
  } else {
    survey = std::move(*read);
    const auto sections = survey->sections();
    for (const StationMachine& m : machines) {
      const std::string section = "Machine" + std::to_string(m.number);
      bool found = false;
      // Section names match in any ASCII case: [MACHINE2] serves machine 2.
      for (const auto& s : sections) found = found || equalsIgnoringAsciiCase(s, section);
      if (!found)
        out.push_back(ini.path + ": no section [" + section + "] for machine " + m.designation);
    }
  }

  // Every picture the panel loads, each name once.
  PictureCheck pictures(names);
  auto picture = [&](const std::string& name, const std::string& use) {
    const auto found = pictures.check(name);
    // No finding for a name means no line, so a picture with several uses is told with the use it
    // was first checked for.
    if (!found) return;
    const std::string at = where(name, found->resolution);
    switch (found->outcome) {
      case PictureFinding::Outcome::Fine:
        break;
      case PictureFinding::Outcome::Missing:
      case PictureFinding::Outcome::Ambiguous:
        out.push_back(at + ": picture missing (" + use + ")");
        break;
      case PictureFinding::Outcome::NoMetafile:
        out.push_back(at + ": not a Windows metafile (" + use + ")");
        break;
      case PictureFinding::Outcome::DoesNotDecode:
        out.push_back(at + ": picture does not decode: " + found->reason + " (" + use + ")");
        break;
    }
  };
  // Without the ini file the machines' pictures cannot be listed; its own problem line is already
  // in `out`.
  if (survey)
    for (const StationMachine& m : machines)
      for (const auto& p : panelPictures(component, *survey, m.number, width, m.designation))
        picture(p.name, p.use + ", machine " + m.designation + ", width " + width);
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
