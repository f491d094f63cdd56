#pragma once

#include <functional>
#include <string>

#include "hostkit/standard_host.h"
#include "platform/hook.h"

namespace morvantis::hmi {

// The host's error-message service: every report, with a time stamp, goes
// to a log file and to standard error, and is counted.
class ErrorLog : public ErrorSink {
 public:
  // $XDG_STATE_HOME/morvantis/errors.log, or ~/.local/state/morvantis/...
  static std::string defaultPath();
  // Lines are stamped with `clock`'s wall time.
  ErrorLog(std::string path, Clock& clock);

  // One line of the log, for a person first: time, procedure, description
  // with the error number, source, then the panel's report text.
  static std::string line(const std::string& time, double code, const std::string& description,
                          const std::string& source, const std::string& text);

  void report(double code, const std::string& description, const std::string& source,
              const std::string& text, bool firstReport) override;
  void closeMe() override {}
  // A message the station showed, stamped into the log; not a report.
  void message(const std::string& text) { note("Message", text); }
  // Something the station noted (`kind`: what it is about), stamped into the
  // log and onto standard error; not a report.
  void note(const std::string& kind, const std::string& text, bool toStandardError = false);

  int count() const { return count_; }
  const std::string& path() const { return path_; }
  const std::string& last() const { return last_; }
  // Hears each report after it was logged.
  Hook<> onReport;

 private:
  void append(const std::string& line);
  // Now in the log's form: local time to the second.
  std::string stampNow() const;
  std::string path_;
  Clock& clock_;
  int count_ = 0;
  std::string last_;
  bool warned_ = false;
};

}  // namespace morvantis::hmi
