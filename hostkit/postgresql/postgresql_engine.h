#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/database.h"

namespace morvantis {

// Where a station's presets come from right now.
struct PlantStatus {
  bool offline = false;
  std::string copyTime;  // "HH:MM" of the copy in use while offline
  std::string reason;    // why the server could not be reached
  // The header's text while offline, empty while online.
  std::string headerText() const;
};

struct PlantOptions {
  std::string conninfo;  // a libpq connection string, URI or "service=NAME"
  // The folder where the last loaded copy is kept for when the server is
  // down; empty keeps none.
  std::string stateFolder;
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  // Hears each change between online and offline.
  std::function<void(const PlantStatus&)> onStatus;
  // Hears a save refused because the server is offline, with the message
  // for the operator.
  std::function<void(const std::string& message)> onSaveRefused;
  // The station's write journal, sent to the plant journal after each load
  // that reached the server; empty: none.
  std::string journalFile;
};

// The preset database's engine on the plant's PostgreSQL server. One
// connection, kept between loads and saves and made again when it broke.
// Result sets are whole tables ("SELECT T.* FROM T"), bookmarks the rows'
// identity ids. Each row carries a version: a save writes a row only when
// nobody changed it since this station loaded it; otherwise the row is
// reported "changed at another station since it was loaded" and the rest is
// written. While the server cannot be reached, loads come from the copy in
// the state folder and saves are refused.
std::unique_ptr<DatabaseEngine> makePostgresqlEngine(PlantOptions options);

// The copy's file in a state folder.
std::string plantCopyPath(const std::string& stateFolder);

}  // namespace morvantis
