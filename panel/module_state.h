#pragma once

#include "module/module_base.h"
#include "persistence/ini_reader.h"
#include "persistence/preset_database.h"

namespace morvantis {

// The whole module state: the shared base and the files it reads, the ini
// reader and the preset table.
class ModuleState : public ModuleBase {
 public:
  IniReader ini{*this};
  PresetDatabase presets{*this};
};

// The module's one instance.
ModuleState& modul();
// Replaces it with a fresh one, as if the module were loaded anew.
void modulNeuLaden();

}  // namespace morvantis
