#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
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
  // The whole request went out: from here on the PLC may have acted on it,
  // whatever came back.
  bool sent = false;
  // What came back was no proper answer (garbled, or not to this request):
  // the peer is there and talking.
  bool answeredWrongly = false;
  // The connection itself is gone or can not be trusted with the next
  // request; on a serial bus a slave that did not answer leaves it usable.
  bool connectionLost = true;
};

// One Modbus connection: TCP to one PLC, or a serial line (RTU) to the
// PLCs on its bus, addressed by unit. The only place that speaks libmodbus.
// Not thread-safe; see SharedLink for a connection several threads use.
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
  // The unit the next exchanges address (on a bus, each PLC's own).
  void setUnit(int unit);

  // Reads request.count registers or bits (as 0 or 1) into `out`.
  std::optional<ModbusError> read(const ReadRequest& request, Words& out);
  // Writes registers or bits at `address`, one value by the function
  // `style` names. The answer must echo what was written; a wrong answer,
  // like a missing one, leaves the link in doubt.
  std::optional<ModbusError> write(Table table, std::uint16_t address, const Words& values,
                                   const WriteStyle& style = {});

  // "PLC NAME (HOST:PORT)", for messages.
  const std::string& peer() const { return peer_; }
  bool serial() const { return serial_; }

 private:
  ModbusError lastError(bool sent) const;
  // Sends one request (its PDU) and checks the frame of the answer against
  // it: transaction, protocol, length (TCP) or CRC (RTU), unit, function.
  // Leaves the answer's PDU after the function code in `body`.
  std::optional<ModbusError> exchange(const std::vector<std::uint8_t>& pdu,
                                      std::vector<std::uint8_t>& body);
  std::optional<ModbusError> sendTcp(const std::vector<std::uint8_t>& pdu);
  std::optional<ModbusError> sendRtu(const std::vector<std::uint8_t>& pdu);
  ModbusError wrong(long expected, long came, const std::string& what) const;

  _modbus* ctx_ = nullptr;
  bool serial_ = false;
  bool rs485_ = false;
  int unit_ = 1;
  std::uint16_t transaction_ = 0;
  // The silence a serial line keeps between frames, and when it last carried one.
  std::chrono::microseconds gap_{0};
  std::chrono::steady_clock::time_point lastFrame_{};
  std::vector<std::uint8_t> pdu_, request_, answer_, body_;  // kept, not allocated per poll
  bool connected_ = false;
  std::string peer_;
  std::string setupError_;
};

// A connection several threads take turns on, one exchange at a time: the
// pollers and the writes of the PLCs on one serial bus.
struct SharedLink {
  explicit SharedLink(const PlcConfig& plc) : connection(plc) {}
  std::mutex mutex;
  ModbusConnection connection;
};

// "PLC NAME (ADDRESS)", for messages.
std::string peerOf(const PlcConfig& plc);

// A Modbus error as the runtime reports it.
Failure toFailure(const ModbusError& error, failures::Code code, const std::string& context);

}  // namespace morvantis::modbus
