#pragma once

#include <string>
#include <vector>

#include "files/check/ini_survey.h"

namespace morvantis {

// The widths a station runs the panel at.
inline constexpr const char* kPanelWidths[] = {"800", "1024", "1280"};

// A picture the panel loads, and why.
struct PanelPicture {
  std::string name;  // relative to the tree, as the panel asks for it
  std::string use;   // "background", "footer key 3 at password level 2", ...
};

// Every picture the panel asks for when it shows machine `machine` (its
// section "Machine<N>" of the ini file) at `width`, for every password
// level: the names come from panel/names.h and the ini file's [Footer], as
// the panel's start-up and activation build them. `designation` is the
// machine's name for its footer symbol; empty leaves the symbol out.
std::vector<PanelPicture> panelPictures(const std::string& component, const IniSurvey& ini,
                                        int machine, const std::string& width,
                                        const std::string& designation);

}  // namespace morvantis
