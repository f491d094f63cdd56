#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "plant/plant_library.h"
#include "platform/result.h"

namespace morvantis {

class PgConnection;

// What one upload of a spool did.
struct SpoolSent {
  int sent = 0;
  // The plant's last row of this station, as it stands after the upload.
  std::int64_t last = 0;
  // Why this station's rows no longer follow on the plant's; empty while
  // they do. Rows before the problem are sent.
  std::string problem;
};

// Rows a station keeps on its own disk until the plant holds them (the
// journal's file, the trends' samples), numbered in the order they go.
class PlantSpool {
 public:
  virtual ~PlantSpool() = default;
  // The spool's last row (0 for none), read without the server.
  virtual std::int64_t lastLocal() = 0;
  // Sends what the plant does not hold yet; fails when the server or the
  // spool cannot be reached.
  virtual Result<SpoolSent> send(PgConnection& db) = 0;
};

// Sends a spool on a thread of its own with a connection of its own, so
// that no screen waits on the server: it looks at the spool every `every`
// and at once when poked, sends what is new, and tries again at the next
// look when the server cannot be reached. `report` hears, on that thread,
// each pass that sent rows and each change of the problem or of the
// server's reach.
class PlantSender : public PlantUpload {
 public:
  PlantSender(std::string conninfo, std::unique_ptr<PlantSpool> spool,
              std::function<void(const PlantUploadReport&)> report,
              std::chrono::milliseconds every = std::chrono::seconds(1));
  ~PlantSender() override;
  PlantSender(const PlantSender&) = delete;
  PlantSender& operator=(const PlantSender&) = delete;

  void poke() override;

 private:
  void run();
  // One look: the report of a pass, or none when there was nothing to send.
  std::optional<PlantUploadReport> pass();

  const std::string conninfo_;
  const std::unique_ptr<PlantSpool> spool_;
  const std::function<void(const PlantUploadReport&)> report_;
  const std::chrono::milliseconds every_;
  std::unique_ptr<PgConnection> conn_;
  std::int64_t sent_ = -1;  // the plant's last row of this station; -1: not asked yet
  PlantUploadReport last_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool poked_ = false, stop_ = false;
  std::thread thread_;
};

}  // namespace morvantis
