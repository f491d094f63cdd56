#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/standard_host.h"
#include "northbound/mqtt/bus_publisher.h"
#include "northbound/mqtt/set_value_command.h"
#include "northbound/mqtt/station_devices.h"
#include "project/project.h"

namespace morvantis::mqtt {

// The station on the plant's bus, as the project's "mqtt" asks: hears the
// machines' variables in the runtime's store and their PLCs' links, and
// hands every change to the publisher's thread; commands the publisher
// takes come back through the runtime's dispatcher. Made and used on the
// runtime's thread.
class StationBus {
 public:
  struct Hooks {
    // What the bus wants an operator or service person to know; `problem`
    // for what went wrong. On the runtime's thread.
    std::function<void(const std::string& text, bool problem)> log;
    // Whether the operator is editing the machine's set values now.
    std::function<bool(const std::string& designation)> operatorEditing;
    // Reads the set values' limits of a machine as the panel would load
    // them, on a worker, handing them back on the runtime's thread: once
    // for the births at the start (which wait for them) and for each
    // command.
    std::function<void(const std::string& designation, SetValueCommand::Config::Limits)> limits;
  };

  // Started when the project has "mqtt", else null; an error when the
  // password file cannot be read or the client cannot be made.
  static Result<std::unique_ptr<StationBus>> start(StandardHost& host, const Project& project,
                                                   Hooks hooks);
  ~StationBus();
  StationBus(const StationBus&) = delete;
  StationBus& operator=(const StationBus&) = delete;

  // A PLC's link went down or came back (the host's onLinkChanged).
  void linkChanged(const PlcLink& link);

  BusPublisher& publisher() { return *publisher_; }

 private:
  StationBus(StandardHost& host, const Project& project, Hooks hooks);
  MetricState stateOf(std::size_t device, std::size_t metric) const;
  void variableChanged(const std::string& variable);
  void command(std::uint32_t device, std::uint32_t metric, sparkplug::Scalar value);
  const PlcLink* link(const std::string& plc) const;
  // Asks the limits of every machine; the publisher has them for its births
  // once all are back.
  void readLimits();

  StandardHost& host_;
  Hooks hooks_;
  std::vector<SimulatedMachine> machines_;
  std::vector<AlarmRule> alarms_;
  std::string language_;
  bool commandsOn_ = false;
  std::vector<StationDevice> devices_;
  std::vector<std::string> plcs_;  // per device, its PLC
  std::vector<PlcLink> links_;
  // Per variable, the metrics it decides (value or quality).
  std::unordered_map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>> users_;
  std::vector<std::vector<MetricState>> told_;  // what the publisher has of each metric
  std::vector<VariableStore::Token> tokens_;
  std::unique_ptr<SetValueCommand> commands_;
  std::unique_ptr<BusPublisher> publisher_;
  // Commands posted to the dispatcher find the bus gone after it ended.
  std::shared_ptr<StationBus*> alive_;
};

}  // namespace morvantis::mqtt
