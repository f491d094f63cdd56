#include "runtime/channels/modbus/modbus_connection.h"

#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <poll.h>

#include <cerrno>

namespace morvantis::modbus {

namespace {

void setTimeout(modbus_t* ctx, int ms, int (*set)(modbus_t*, uint32_t, uint32_t)) {
  set(ctx, static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000) * 1000);
}

}  // namespace

ModbusConnection::ModbusConnection(const PlcConfig& plc)
    : peer_("PLC " + plc.name + " (" + plc.host + ":" + std::to_string(plc.port) + ")") {
  in_addr ipv4{};
  // A dotted address needs no name service; anything else is looked up.
  if (inet_pton(AF_INET, plc.host.c_str(), &ipv4) == 1)
    ctx_ = modbus_new_tcp(plc.host.c_str(), plc.port);
  else
    ctx_ = modbus_new_tcp_pi(plc.host.c_str(), std::to_string(plc.port).c_str());
  if (!ctx_) {
    setupError_ = modbus_strerror(errno);
    return;
  }
  modbus_set_slave(ctx_, plc.unit);
  setTimeout(ctx_, plc.timeoutMs, modbus_set_response_timeout);
  setTimeout(ctx_, plc.timeoutMs, modbus_set_byte_timeout);
}

ModbusConnection::~ModbusConnection() {
  close();
  if (ctx_) modbus_free(ctx_);
}

ModbusError ModbusConnection::lastError() const {
  int code = errno;
  ModbusError e;
  e.code = code;
  e.text = modbus_strerror(code);
  e.exception = code >= EMBXILFUN && code <= EMBXGTAR;
  if (code == ETIMEDOUT) e.text = "no answer within the timeout";
  return e;
}

std::optional<ModbusError> ModbusConnection::connect() {
  if (!ctx_) return ModbusError{0, "cannot set up a Modbus context: " + setupError_, false};
  close();
  if (modbus_connect(ctx_) == -1) {
    ModbusError e = lastError();
    modbus_close(ctx_);
    return e;
  }
  connected_ = true;
  return std::nullopt;
}

void ModbusConnection::close() {
  if (connected_) modbus_close(ctx_);
  connected_ = false;
}

bool ModbusConnection::stale() const {
  if (!connected_) return true;
  pollfd p{modbus_get_socket(ctx_), POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

std::optional<ModbusError> ModbusConnection::read(const ReadRequest& r, Words& out) {
  out.assign(r.count, 0);
  int n = -1;
  switch (r.table) {
    case Table::Holding:
      n = modbus_read_registers(ctx_, r.address, r.count, out.data());
      break;
    case Table::Input:
      n = modbus_read_input_registers(ctx_, r.address, r.count, out.data());
      break;
    case Table::Coil:
    case Table::Discrete: {
      bits_.resize(r.count);
      n = r.table == Table::Coil ? modbus_read_bits(ctx_, r.address, r.count, bits_.data())
                                 : modbus_read_input_bits(ctx_, r.address, r.count, bits_.data());
      for (std::size_t i = 0; n > 0 && i < bits_.size(); ++i) out[i] = bits_[i] ? 1 : 0;
      break;
    }
  }
  if (n == -1) return lastError();
  if (n != r.count) return ModbusError{EMBBADDATA, modbus_strerror(EMBBADDATA), false};
  return std::nullopt;
}

std::optional<ModbusError> ModbusConnection::write(Table table, std::uint16_t address,
                                                   const Words& values) {
  int count = static_cast<int>(values.size());
  int n = -1;
  if (table == Table::Holding) {
    n = count == 1 ? modbus_write_register(ctx_, address, values[0])
                   : modbus_write_registers(ctx_, address, count, values.data());
  } else {
    std::vector<std::uint8_t> bits(values.begin(), values.end());
    n = count == 1 ? modbus_write_bit(ctx_, address, bits[0])
                   : modbus_write_bits(ctx_, address, count, bits.data());
  }
  if (n == -1) return lastError();
  if (n != count) return ModbusError{EMBBADDATA, modbus_strerror(EMBBADDATA), false};
  return std::nullopt;
}

Failure toFailure(const ModbusError& error, failures::Code code, const std::string& context) {
  return Failure(code, context + ": " + error.text, "Modbus");
}

}  // namespace morvantis::modbus
