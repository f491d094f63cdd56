#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

bool IniReader::OpenIni(const std::string&, bool, bool) { return false; } // {}
void IniReader::CloseIni() {}
std::string IniReader::FindeIniEintrag(const std::string&, const std::string&, bool) { return {}; } // {}
std::string IniReader::InputIniString(const std::string&, const std::string&, bool) { return {}; } // {}
bool IniReader::InputIniBoolean(const std::string&, const std::string&, bool) { return false; } // {}

}  // namespace morvantis
