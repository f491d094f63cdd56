#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "hostkit/set_value_limits.h"
#include "hostkit/standard_host.h"
#include "plant/plant_library.h"
#include "project/project.h"
#include "station/trends/trend_recorder.h"

namespace morvantis::hmi {

class ErrorLog;

// The station's trends: the tags the project names (its machines' set
// values and cams, and its own by name or pattern) recorded into the state
// database, the links' changes heard, and a timer that releases what an
// interval held back and writes what waits. A file that cannot be opened
// leaves the trends unrecorded; that is said in the error log. Where the
// project names a plant database, what is recorded goes there as well, from
// the state database on a thread of its own; a problem of that is said in
// the error log too.
class StationTrends : public QObject {
 public:
  StationTrends(StandardHost& host, const Project& project, Clock& clock, const std::string& file,
                ErrorLog& log, const std::string& plantDatabase = {});
  ~StationTrends() override;

  TrendRecorder& recorder() { return *recorder_; }
  // The state database the trends are kept in, for the screen's reader.
  const std::string& file() const { return file_; }

 private:
  std::string file_;
  Subscription storeState_, links_;
  std::unique_ptr<TrendRecorder> recorder_;
  QTimer tick_;
  std::unique_ptr<PlantUpload> plant_;
  // Limits read back after this object went find it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvantis::hmi
