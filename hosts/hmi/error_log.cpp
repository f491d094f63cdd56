/*
 * Words what goes wrong or is worth noting as single lines stamped with local time, and appends
 * them to the log file. A report is kept as the last one, counted, echoed to standard error and
 * written before its listeners are called. A note takes the same way into the file but leaves the
 * count and the last report alone.
 */
#include "hosts/hmi/error_log.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "hostkit/error_services.h"
#include "platform/value.h"
#include "station/state_folder.h"

namespace morvantis::hmi {

std::string ErrorLog::defaultPath() {
  return (std::filesystem::path(stateFolder()) / "errors.log").string();
}

ErrorLog::ErrorLog(std::string path, Clock& clock) : path_(std::move(path)), clock_(clock) {}

std::string ErrorLog::line(const std::string& time, double code, const std::string& description,
                           const std::string& source, const std::string& text) {
  const std::string procedure = reportProcedure(text);
  std::string out = time + "  " + (procedure.empty() ? "-" : procedure) + "  " + description +
                    " (error " + numberText(code) + ")";
  out += "  source: " + (source.empty() ? std::string("-") : source);
  // A host's own report repeats its description as its text.
  if (!text.empty() && text != description) out += "  report: " + text;
  return out;
}

std::string ErrorLog::stampNow() const {
  // Microseconds to whole seconds; the fraction is dropped.
  const auto now = static_cast<std::time_t>(clock_.wallNow() / 1'000'000);
  char stamp[32];
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  return stamp;
}

void ErrorLog::note(const std::string& kind, const std::string& text, bool toStandardError) {
  std::string l = stampNow() + "  " + kind + "  " + text;
  if (toStandardError) std::cerr << "morvantis-hmi: " << l << "\n";
  append(l);
}

void ErrorLog::append(const std::string& line) {
  // With an error code a folder that cannot be made does not throw; the failure shows when the
  // file does not open.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  std::ofstream out(path_, std::ios::app);
  if (out) {
    out << line << "\n";
  } else if (!warned_) {
    // Said once per ErrorLog, as the flag is never reset.
    warned_ = true;
    std::cerr << "morvantis-hmi: " << path_ << ": the error log cannot be written\n";
  }
}

void ErrorLog::report(double code, const std::string& description, const std::string& source,
                      const std::string& text, bool) {
  last_ = line(stampNow(), code, description, source, text);
  ++count_;
  std::cerr << "morvantis-hmi: " << last_ << "\n";
  append(last_);
  // Called last, so a listener already finds this report in last() and count().
  onReport();
}

}  // namespace morvantis::hmi
