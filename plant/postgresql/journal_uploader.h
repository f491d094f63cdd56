#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plant/plant_library.h"

namespace morvantis {

class PgConnection;

// Sends a station's journal to the plant journal (uploadJournal) on a thread
// of its own with a connection of its own, so that no screen waits on the
// server: it looks at the file every `every` and at once when poked, sends
// what is new, and tries again at the next look when the server cannot be
// reached. `report` hears, on that thread, each pass that sent rows and each
// change of the problem or of the server's reach.
class JournalUploader : public PlantJournalUpload {
 public:
  JournalUploader(std::string conninfo, std::string journalFile,
                  std::function<void(const PlantJournalReport&)> report,
                  std::chrono::milliseconds every = std::chrono::seconds(1));
  ~JournalUploader() override;
  JournalUploader(const JournalUploader&) = delete;
  JournalUploader& operator=(const JournalUploader&) = delete;

  void poke() override;

 private:
  void run();
  // One look: the report of a pass, or none when there was nothing to send.
  std::optional<PlantJournalReport> pass();

  const std::string conninfo_, journalFile_;
  const std::function<void(const PlantJournalReport&)> report_;
  const std::chrono::milliseconds every_;
  std::unique_ptr<PgConnection> conn_;
  std::int64_t sent_ = -1;  // the plant's last row of this station; -1: not asked yet
  PlantJournalReport last_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool poked_ = false, stop_ = false;
  std::thread thread_;
};

}  // namespace morvantis
