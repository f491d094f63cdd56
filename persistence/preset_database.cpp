#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

std::string PresetDatabase::HoleDateiNamen(const std::string&) { return {}; } // {}
std::int16_t PresetDatabase::INI_Datenbank_Einlesen(const std::string&, const std::string&, const std::string&) { return 0; } // {}
std::int16_t PresetDatabase::INI_Daten_Lesen(const std::string&, std::int16_t) { return -1; } // {}
void PresetDatabase::INI_Datenbank_Schreiben(const std::string&, const std::string&) {}

}  // namespace morvantis
