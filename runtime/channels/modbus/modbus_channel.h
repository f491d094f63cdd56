#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/channels/modbus/plc_poller.h"
#include "runtime/channels/modbus/tag_map.h"
#include "runtime/dispatcher.h"
#include "runtime/plc_channel.h"

namespace morvantis::modbus {

// The PLC variables of a tag map, taken from Modbus TCP servers. Each PLC is
// polled on its own thread; what it finds reaches the runtime's thread
// through the dispatcher, whose clock paces them. Reads answer from the last poll. Writes go out at
// once, on the runtime's thread over a connection of their own, and fail
// unless the PLC confirmed them; none is ever kept for later.
class ModbusChannel : public PlcChannel {
 public:
  ModbusChannel(TagMap map, Dispatcher& dispatcher);
  ~ModbusChannel() override;

  bool owns(const std::string& name) const override;
  Value read(const std::string& name) override;
  void write(const std::string& name, const Value& value) override;
  TagRange typeOf(const std::string& name) const override;
  // Waits for the first poll of every PLC and publishes it before it
  // returns, so that a panel created next finds the PLC's values. Only the
  // first call starts the channel.
  void start(Publish publish) override;
  // As start(Publish), each tag's place in the store found once.
  void start(VariableStore& store) override;
  void stop() override;
  // Hears each PLC's poll cycles (see PlcPoller::observeCycles); before start.
  void observeCycles(
      const std::function<void(std::size_t plc, Clock::Duration took, Clock::Duration late)>& o);
  std::vector<PlcLink> links() const override;
  std::string plcOf(const std::string& name) const override;
  void watchLinks(LinkChanged changed) override;

 private:
  struct State;
  void startPolling();
  std::shared_ptr<State> state_;
  std::vector<std::unique_ptr<PlcPoller>> pollers_;
  Dispatcher& dispatcher_;
  bool started_ = false;
};

}  // namespace morvantis::modbus
