#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "northbound/mqtt/change_buffer.h"
#include "northbound/mqtt/station_devices.h"
#include "northbound/web/web_sessions.h"
#include "northbound/web/web_sign_in.h"
#include "platform/clock.h"
#include "platform/result.h"
#include "project/project.h"
#include "station/audit/write_journal.h"

class QThread;

namespace morvantis::web {

class WebSite;

// An entry of the station's event list as the pages show it.
struct WebEvent {
  std::int64_t id = 0;
  std::string kind;  // Event::word
  bool alarm = false, ongoing = false;
  std::uint64_t time = 0, ackedAt = 0;  // wall milliseconds; 0: not acknowledged
  std::string machine, text, ackedBy;
};

// An alarm rule as the pages list it.
struct WebAlarm {
  std::size_t rule = 0;
  std::string machine, state;  // alarmStateWord
  int priority = 0;
  bool needsAck = false;
  std::uint64_t activatedAt = 0, ackedAt = 0;  // wall milliseconds; 0: none
  std::string ackedBy;
  std::vector<std::pair<std::string, std::string>> texts;  // language code, text
};

// The web view's server on a thread of its own: the pages and their
// script, and one WebSocket per page that gets every metric's state on
// connecting and the changes the buffer collects after that. Nothing on
// it waits on the runtime, nor the runtime on it.
class WebServer {
 public:
  struct Config {
    WebSettings settings;
    std::vector<mqtt::StationDevice> devices;
    // Read on the server's thread; the captions the pages show come from them.
    std::vector<ProjectLanguage> languages;
    std::string language;                  // the station's
    mqtt::ChangeBuffer* buffer = nullptr;  // outlives the server
    Clock* clock = nullptr;                // rate limits; outlives the server
    // Said on the server's thread.
    std::function<void(const std::string& text, bool problem)> log;
    // Where the users are (null: nobody signs in from the web); called on
    // the sign-in thread.
    WebSignIn::OpenUsers openUsers;
    // The state database, whose history and trends the pages may download
    // (empty: no exports).
    std::string stateDatabase;
    SignIn::Config signIn;
    WebSessions::Limits sessions;
    // A row for the journal: a web sign-in, sign-out or acknowledge, with
    // where it came from; called on the server's thread.
    std::function<void(WriteJournal::Entry)> journal;
    // Acknowledges alarm rule `rule` in the name of a signed-in user; `done`
    // with why not (empty: done), on any thread, while the server lives.
    std::function<void(std::size_t rule, const WebSession& by,
                       std::function<void(std::string why)> done)>
        acknowledge;
  };

  // Listening when it returns, or why it could not.
  static Result<std::unique_ptr<WebServer>> start(Config config);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // The buffer has changes; any thread.
  void wake();
  // The station's event list changed: its newest entries, newest first; any thread.
  void events(std::vector<WebEvent> events);
  // The alarm rules' states changed: every rule; any thread.
  void alarms(std::vector<WebAlarm> alarms);
  int port() const { return port_; }

 private:
  WebServer() = default;
  std::unique_ptr<QThread> thread_;
  WebSite* site_ = nullptr;  // lives on thread_
  int port_ = 0;
};

}  // namespace morvantis::web
