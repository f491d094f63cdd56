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
  // The request went out and no answer came: the PLC may have acted on it.
  bool unanswered = false;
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
  // Writes registers or bits at `address`. The answer must echo what was
  // written; a wrong answer, like a missing one, leaves the link in doubt.
  std::optional<ModbusError> write(Table table, std::uint16_t address, const Words& values);

  // "PLC NAME (HOST:PORT)", for messages.
  const std::string& peer() const { return peer_; }

 private:
  ModbusError lastError() const;
  // Sends one request (its PDU) and checks the frame of the answer against
  // it: transaction, protocol, length, unit, function. Leaves the answer's
  // PDU after the function code in `body`.
  std::optional<ModbusError> exchange(const std::vector<std::uint8_t>& pdu,
                                      std::vector<std::uint8_t>& body);

  _modbus* ctx_ = nullptr;
  int unit_ = 1;
  std::uint16_t transaction_ = 0;
  std::vector<std::uint8_t> pdu_, request_, answer_, body_;  // kept, not allocated per poll
  bool connected_ = false;
  std::string peer_;
  std::string setupError_;
};

// A Modbus error as the runtime reports it.
Failure toFailure(const ModbusError& error, failures::Code code, const std::string& context);

}  // namespace morvantis::modbus
