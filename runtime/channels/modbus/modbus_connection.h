#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "runtime/channels/modbus/poll_plan.h"
#include "runtime/channels/modbus/tag_map.h"
#include "runtime/channels/modbus/tag_values.h"

struct _modbus;

namespace morvantis::modbus {

// What went wrong in one Modbus exchange.
struct ModbusError {
  int code = 0;
  std::string text;
  // The PLC answered with an exception: the request was refused, the link
  // is fine. Anything else leaves the link in doubt.
  bool exception = false;
};

// One Modbus TCP connection to one PLC: the only place that speaks libmodbus.
// Not thread-safe; each thread that talks to a PLC has its own connection.
class ModbusConnection {
 public:
  explicit ModbusConnection(const PlcConfig& plc);
  ~ModbusConnection();
  ModbusConnection(const ModbusConnection&) = delete;
  ModbusConnection& operator=(const ModbusConnection&) = delete;

  std::optional<ModbusError> connect();
  void close();
  bool connected() const { return connected_; }
  // The peer closed the link, or sent what nobody asked for, since the last
  // exchange: a request on it would be lost.
  bool stale() const;

  // Reads request.count registers or bits (as 0 or 1) into `out`.
  std::optional<ModbusError> read(const ReadRequest& request, Words& out);
  // Writes registers or bits at `address`; the PLC's answer is checked.
  std::optional<ModbusError> write(Table table, std::uint16_t address, const Words& values);

  // "PLC NAME (HOST:PORT)", for messages.
  const std::string& peer() const { return peer_; }

 private:
  ModbusError lastError() const;

  _modbus* ctx_ = nullptr;
  bool connected_ = false;
  std::string peer_;
  std::string setupError_;
  std::vector<std::uint8_t> bits_;  // kept between bit reads, not allocated per poll
};

// A Modbus error as the runtime reports it.
Failure toFailure(const ModbusError& error, failures::Code code, const std::string& context);

}  // namespace morvantis::modbus
