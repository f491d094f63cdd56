#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "platform/result.h"

namespace morvantis::hmi {

class Station;

// An export of what a screen shows (the bit history's, the trends'), on
// the thread that writes it: a new file `stem` + `ext` in `folder` (made
// when missing), numbered when the name is taken, written whole by `write`;
// its name, or why not.
Result<std::string> writeScreenExport(const std::filesystem::path& folder, const std::string& stem,
                                      const std::string& ext,
                                      const std::function<Result<void>(std::ostream&)>& write);

// Tells the operator where an export went, or why not (the reason, the
// system's, on a line of its own for whoever looks after the station), in a
// box titled `title`; the text told.
QString tellScreenExport(Station& station, const QString& title,
                         const Result<std::string>& written);

}  // namespace morvantis::hmi
