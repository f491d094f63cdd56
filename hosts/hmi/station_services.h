#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "hostkit/standard_host.h"
#include "hosts/hmi/station_events.h"
#include "hosts/hmi/station_history.h"
#include "hosts/hmi/station_sign_in.h"
#include "hosts/hmi/station_trends.h"
#include "platform/clock.h"
#include "platform/hook.h"
#include "project/project.h"

class QWidget;

namespace morvantis::hmi {

class ErrorLog;
class MessagePresenter;

// What the station keeps beside the panel: the write journal, the bit
// history, the trends, sign-in and the event list, each on the host, in the
// state folder, on the host's clock, with its trouble told to the error log
// and the operator. Each
// that cannot open leaves the station running without it.
class StationServices {
 public:
  struct Config {
    std::string stateFolder;
    SignIn::Delay signInDelay;
    // The sign-in dialog's parent, whose input counts as activity.
    QWidget* window = nullptr;
    // A text of the station's language, else the fallback.
    std::function<QString(const char* key, const char* fallback)> text;
    // The password level the panel runs at.
    std::function<int()> level;
  };

  StationServices(StandardHost& host, const Project& project, ErrorLog& errors,
                  MessagePresenter& messages, Config config);
  StationServices(const StationServices&) = delete;
  StationServices& operator=(const StationServices&) = delete;

  HistoryRecorder& history() { return history_->recorder(); }
  StationTrends& trends() { return *trends_; }
  // Null when the project has no "sign_in" or the users cannot be read.
  StationSignIn* signIn() const { return signIn_.get(); }
  // Where the project's users are, as sign-in opens them.
  StationSignIn::Config signInConfig() const;
  // Null when the list cannot be kept.
  StationEvents* events() const { return events_.get(); }
  // The signed-in user's name; empty: nobody.
  QString user() const { return signIn_ ? signIn_->user() : QString(); }
  // The header's notes: the plant database offline, the journal down.
  QString notice() const;

  // Something the header shows changed: a note, the user, the event list.
  Hook<> onChanged;

 private:
  std::string inStateFolder(const std::string& file) const;
  void openJournal();
  void startHistory();
  void startTrends();
  void openSignIn();
  void openEvents();
  // The one place where the station goes on without a part that cannot
  // work (the journal, the event list, sign-in): it tells the log, and the
  // operator with the first report.
  void degraded(double code, const std::string& source, const std::string& description,
                const std::string& text);

  StandardHost& host_;
  const Project& project_;
  ErrorLog& errors_;
  MessagePresenter& messages_;
  Config config_;
  QString plantNotice_, journalNotice_;
  Subscription plantStatus_, journalState_, plantJournal_;
  std::unique_ptr<StationHistory> history_;
  std::unique_ptr<StationTrends> trends_;
  std::unique_ptr<StationSignIn> signIn_;
  Subscription userChanged_;
  std::unique_ptr<StationEvents> events_;
  Subscription eventsChanged_;
};

}  // namespace morvantis::hmi
