#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "runtime/dispatcher.h"
#include "station/history/history_recorder.h"

namespace morvantis::hmi {

class ErrorLog;

// The station's bit history: the recorder on the runtime's store, its file in
// the state folder, and the timer that writes what waits at least once a
// second even when nothing changes. A file that cannot be written leaves the
// history in memory; that is said in the error log, once per outage.
class StationHistory : public QObject {
 public:
  // Batches are written on the recorder's worker, outcomes back through
  // `dispatcher`.
  StationHistory(VariableStore& variables, Dispatcher& dispatcher,
                 const std::vector<std::string>& machines, Clock& clock,
                 const HistoryBounds& bounds, const std::string& file, ErrorLog& log);
  ~StationHistory() override;

  HistoryRecorder& recorder() { return *recorder_; }

 private:
  // Before the recorder, which writes what waits as it goes.
  Subscription storeState_;
  std::unique_ptr<HistoryRecorder> recorder_;
  QTimer tick_;
};

}  // namespace morvantis::hmi
