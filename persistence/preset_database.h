#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "persistence/preset_def.h"
#include "platform/database.h"

namespace morvantis {

class ModuleBase;

// The preset table and the procedures that fill it from the preset database
// and write it back. One per loaded module, shared by every panel.
class PresetDatabase {
 public:
  static constexpr int kMaxEintraege = 1000;

  explicit PresetDatabase(ModuleBase& modul) : modul_(modul) {}

  std::string HoleDateiNamen(const std::string& name);
  std::int16_t INI_Datenbank_Einlesen(const std::string& datei, const std::string& maschine,
                                      const std::string& auswahl);
  std::int16_t INI_Daten_Lesen(const std::string& name, std::int16_t offset);
  void INI_Datenbank_Schreiben(const std::string& datei, const std::string& auswahl);

  // Entries 1..kMaxEintraege; entry 0 is unused.
  std::array<PresetDef, kMaxEintraege + 1> presetTabelle{};
  std::int16_t presetAnzahl = 0;

 private:
  // The preset database: the tree's file, or the engine's own database.
  std::unique_ptr<Database> oeffnen(const std::string& datei);

  ModuleBase& modul_;
};

}  // namespace morvantis
