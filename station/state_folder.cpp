/*
 * Works out where the state lives from the environment on each call, without making the folder.
 */
#include "station/state_folder.h"

#include <cstdlib>
#include <filesystem>

namespace morvantis {

std::string stateFolder() {
  namespace fs = std::filesystem;
  fs::path base;
  // A variable set but empty counts as unset; with neither, the temporary folder serves.
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s)
    base = s;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = fs::path(h) / ".local" / "state";
  else
    base = fs::temp_directory_path();
  return (base / "morvantis").string();
}

std::string stateDatabase() {
  return (std::filesystem::path(stateFolder()) / "state.db").string();
}

}  // namespace morvantis
