/*
 * Builds the list of picture names for one machine and width, without touching the picture files
 * themselves. Fixed names come first, then the machine symbol, then the footer keys that the ini
 * file switches on.
 */
#include "files/check/panel_pictures.h"

#include "panel/names.h"

namespace morvantis {

namespace {

// Strips spaces only, not tabs; a string of nothing but spaces becomes empty.
std::string withoutEdgeBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::vector<PanelPicture> panelPictures(const std::string& ocx, const IniSurvey& ini, int machine,
                                        const std::string& w, const std::string& designation) {
  std::vector<PanelPicture> out = {
      {names::hintergrundBild(ocx, w), "background"},
      {names::positionsBild(ocx, w), "position labels"},
      {names::bitBild(ocx, "_0_", w), "bit off"},
      {names::bitBild(ocx, "_1_", w), "bit on"},
      {names::bitBild(ocx, "_01_", w), "bit not received"},
      {names::exitBild(w), "footer key 11"},
      {names::motorBild(w), "footer key 4 at password level 5"},
  };
  if (!designation.empty())
    out.push_back({names::maschinenSymbol(designation, w), "footer key 9 (machine symbol)"});
  const std::string section = "Machine" + std::to_string(machine);
  // The keys whose ini picture the panel shows when the machine uses them.
  for (int k : {1, 2, 3, 7, 8, 10}) {
    const std::string entry = "F" + std::to_string(k);
    // The machine's own section switches the key on, but the picture's name comes from the shared
    // [Footer] section under the same entry: for machine 2, F7 in [Machine2] and F7 in [Footer].
    if (!ini.flag(section, entry)) continue;
    const std::string picture = ini.value("Footer", entry);
    if (k != 3) {
      if (!withoutEdgeBlanks(picture).empty())
        out.push_back({withoutEdgeBlanks(picture), "footer key " + std::to_string(k)});
      continue;
    }
    // The entry for key 3 is only the beginning of a name: "key" at level 2 and width 800 gives
    // "key2_800.gif". Trimming follows the joining, so blanks at the end of the entry stay inside
    // the name.
    for (int level = 0; level <= 5; ++level)
      out.push_back({withoutEdgeBlanks(picture + std::to_string(level) + "_" + w + ".gif"),
                     "footer key 3 at password level " + std::to_string(level)});
  }
  return out;
}

}  // namespace morvantis
