#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostkit/standard_host.h"
#include "northbound/mqtt/change_buffer.h"
#include "northbound/mqtt/station_devices.h"
#include "northbound/web/web_server.h"
#include "project/project.h"
#include "station/alarms/alarm_engine.h"
#include "station/events/event_log.h"

namespace morvantis::web {

// The station's web view, as the project's "web" asks: hears the machines'
// variables in the runtime's store, their PLCs' links and the set values'
// write outcomes, and hands every change to the web server's thread. Made
// and used on the runtime's thread.
class StationWeb {
 public:
  struct Hooks {
    std::function<void(const std::string& text, bool problem)> log;  // on the runtime's thread
    std::function<Result<std::array<SetValueLimits, 6>>(const std::string& designation)> limits;
    // The station's event list (null: none) and how it words an entry.
    EventLog* events = nullptr;
    std::function<std::string(const Event&)> textOf;
    // The alarm rules' states (null: none), heard through `listenAlarms`,
    // and how a rule is acknowledged in a user's name.
    const AlarmEngine* alarms = nullptr;
    std::function<Subscription(std::function<void()>)> listenAlarms;
    std::function<Result<void>(std::size_t rule, const std::string& user)> acknowledge;
    // Where the users are, opened on the web's sign-in thread (null: no sign-in from the web).
    WebSignIn::OpenUsers openUsers;
    // The state database, for the pages' history and trend downloads (empty: none).
    std::string stateDatabase;
  };

  // Serving when the project has "web", else null; an error when it cannot listen.
  static Result<std::unique_ptr<StationWeb>> start(StandardHost& host, const Project& project,
                                                   Hooks hooks);
  ~StationWeb();
  StationWeb(const StationWeb&) = delete;
  StationWeb& operator=(const StationWeb&) = delete;

  int port() const { return server_->port(); }

 private:
  void linkChanged(const PlcLink& link);
  // A set value's write came out (`error` empty: written), or it was read again.
  void marked(const std::string& name, int mark);
  void eventsChanged();
  void alarmsChanged();
  void acknowledge(std::size_t rule, const WebSession& by, std::function<void(std::string)> done);
  void journal(WriteJournal::Entry e);
  StationWeb(StandardHost& host, const Project& project, Hooks hooks);
  void variableChanged(const std::string& variable);
  void update(std::uint32_t device, std::uint32_t metric);
  const PlcLink* link(const std::string& plc) const;
  std::uint64_t now() const;

  StandardHost& host_;
  Hooks hooks_;
  std::vector<mqtt::StationDevice> devices_;
  std::vector<std::string> plcs_;
  std::vector<PlcLink> links_;
  std::unordered_map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>> users_;
  std::unordered_map<std::string, int> marks_;  // set value -> its last write's mark
  std::vector<std::vector<mqtt::MetricState>> told_;
  std::vector<Subscription> heard_;
  std::vector<VariableStore::Token> tokens_;
  std::unique_ptr<mqtt::ChangeBuffer> buffer_;
  std::unique_ptr<WebServer> server_;
  // Work posted to the runtime's thread runs only while this lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morvantis::web
