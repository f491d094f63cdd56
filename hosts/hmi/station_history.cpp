/*
 * Opens the history file, starts the recorder on it and ticks the recorder once a second. A file
 * that cannot be opened, or that the recorder cannot start from, ends in a recorder without a
 * store and a note in the error log. Writing goes to the recorder's worker, whose outcomes come
 * back through the dispatcher.
 */
#include "hosts/hmi/station_history.h"

#include "hosts/hmi/error_log.h"

namespace morvantis::hmi {

StationHistory::StationHistory(VariableStore& variables, Dispatcher& dispatcher,
                               const std::vector<std::string>& machines, Clock& clock,
                               const HistoryBounds& bounds, const std::string& file,
                               ErrorLog& log) {
  HistoryRecorder::Config config;
  config.bounds = bounds;
  std::unique_ptr<HistoryStore> store;
  if (auto opened = HistoryStore::open(file, bounds)) {
    store = std::move(*opened);
    if (const auto damaged = store->damagedRows())
      log.note("History",
               file + ": " + std::to_string(damaged) +
                   " rows hold a time outside 1970..9999 (damaged) and are left out",
               true);
  } else {
    log.note("History", "kept in memory only: " + opened.error().text(), true);
  }
  auto made = HistoryRecorder::start(variables, machines, clock, config, std::move(store));
  if (!made) {
    // The file opened but its history could not be read back: record anew in memory.
    log.note("History", "kept in memory only: " + made.error().text(), true);
    // The first start was given the store by move, so this one has only memory to work with.
    made = HistoryRecorder::start(variables, machines, clock, config, nullptr);
  }
  recorder_ = std::move(*made);
  // A synced commit a second would hold up the screen.
  recorder_->writeOnWorker(
      [&dispatcher](std::function<void()> back) { dispatcher.post(std::move(back)); });
  storeState_ = recorder_->onStoreState.listen([&log](const std::string& problem) {
    log.note("History", problem.empty() ? std::string("written again")
                                        : "cannot be written, kept waiting: " + problem);
  });
  tick_.setInterval(1000);
  QObject::connect(&tick_, &QTimer::timeout, this, [this] { recorder_->tick(); });
  tick_.start();
}

// Members go in reverse order: the timer, then the recorder, and storeState_ last, so trouble with
// the recorder's final write can still reach the log.
StationHistory::~StationHistory() = default;

}  // namespace morvantis::hmi
