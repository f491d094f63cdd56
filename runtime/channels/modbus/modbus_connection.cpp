#include "runtime/channels/modbus/modbus_connection.h"

#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <unistd.h>

#include <sys/socket.h>

#include <cerrno>
#include <thread>

namespace morvantis::modbus {

namespace {

// libmodbus takes seconds and microseconds apart: 1500 ms becomes 1 and 500000.
void setTimeout(modbus_t* ctx, int ms, int (*set)(modbus_t*, uint32_t, uint32_t)) {
  set(ctx, static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000) * 1000);
}

// Modbus sends the high byte first: 0x01 0x2C is 300.
std::uint16_t word(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
void putWord(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// The CRC of an RTU frame, sent low byte first.
std::uint16_t crc16(const std::uint8_t* p, std::size_t n) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// The exception codes the protocol defines; any other is named by number.
std::string exceptionText(int code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
      // libmodbus numbers its exception errors from MODBUS_ENOBASE, so adding the protocol's code
      // finds the matching text.
      return modbus_strerror(MODBUS_ENOBASE + code);
    default:
      return "Modbus exception " + std::to_string(code);
  }
}

std::uint8_t readFunction(Table t) {
  switch (t) {
    case Table::Coil:
      return 0x01;
    case Table::Discrete:
      return 0x02;
    case Table::Holding:
      return 0x03;
    case Table::Input:
      return 0x04;
  }
  return 0x03;
}

constexpr std::size_t kHeader = 7;  // MBAP: transaction, protocol, length, unit

}  // namespace

std::string peerOf(const PlcConfig& plc) {
  return "PLC " + plc.name + " (" + plc.address() + ")";
}

// An answer that does not fit the request: the link is in doubt, as after
// a timeout, for a late or stray answer may be next in the stream.
ModbusError ModbusConnection::wrong(long expected, long came, const std::string& what) const {
  ModbusError e{EMBBADDATA,
                "wrong answer: expected " + what + " " + std::to_string(expected) + ", came " +
                    std::to_string(came),
                false};
  e.sent = true;
  e.answeredWrongly = true;
  // A bus waits for its silence and drops what came before the next request.
  e.connectionLost = !serial_;
  return e;
}

ModbusConnection::ModbusConnection(const PlcConfig& plc)
    : serial_(plc.rtu.has_value()), unit_(plc.unit), peer_(peerOf(plc)) {
  in_addr ipv4{};
  if (plc.rtu) {
    const SerialLine& line = *plc.rtu;
    rs485_ = line.rs485;
    gap_ = std::chrono::microseconds(static_cast<long>(line.frameGapSeconds() * 1e6 + 0.5));
    ctx_ =
        modbus_new_rtu(line.device.c_str(), line.baud, line.parity, line.dataBits, line.stopBits);
  } else if (inet_pton(AF_INET, plc.host.c_str(), &ipv4) == 1) {
    // A dotted address needs no name service; anything else is looked up.
    ctx_ = modbus_new_tcp(plc.host.c_str(), plc.port);
  } else {
    ctx_ = modbus_new_tcp_pi(plc.host.c_str(), std::to_string(plc.port).c_str());
  }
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

ModbusError ModbusConnection::lastError(bool sent) const {
  int code = errno;
  ModbusError e;
  e.code = code;
  e.text = modbus_strerror(code);
  e.exception = code >= EMBXILFUN && code <= EMBXGTAR;
  if (code == ETIMEDOUT) e.text = "no answer within the timeout";
  e.sent = sent;
  e.unanswered = sent && code == ETIMEDOUT;
  // libmodbus found the frame garbled (CRC, length, a frame for another unit).
  e.answeredWrongly = sent && (code == EMBBADCRC || code == EMBBADDATA || code == EMBBADSLAVE);
  // A silent or garbling slave leaves its bus as it was; a lost device does not.
  e.connectionLost = !serial_ || !(e.unanswered || e.answeredWrongly || e.exception);
  return e;
}

void ModbusConnection::setUnit(int unit) {
  unit_ = unit;
  if (ctx_) modbus_set_slave(ctx_, unit);
}

std::optional<ModbusError> ModbusConnection::connect() {
  if (!ctx_) return ModbusError{0, "cannot set up a Modbus context: " + setupError_, false};
  close();
  if (modbus_connect(ctx_) == -1) {
    ModbusError e = lastError(false);
    modbus_close(ctx_);
    return e;
  }
  if (rs485_ && modbus_rtu_set_serial_mode(ctx_, MODBUS_RTU_RS485) == -1) {
    ModbusError e = lastError(false);
    e.text = "cannot switch the serial line to RS-485: " + e.text;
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
  // Stray bytes on a bus are dropped before each request; only a line that
  // hung up is lost.
  pollfd p{modbus_get_socket(ctx_), static_cast<short>(serial_ ? 0 : POLLIN), 0};
  return ::poll(&p, 1, 0) != 0;
}

std::optional<ModbusError> ModbusConnection::sendTcp(const std::vector<std::uint8_t>& pdu) {
  transaction_ = static_cast<std::uint16_t>(transaction_ + 1);
  request_.clear();
  putWord(request_, transaction_);
  putWord(request_, 0);
  putWord(request_, static_cast<unsigned>(pdu.size() + 1));
  request_.push_back(static_cast<std::uint8_t>(unit_));
  request_.insert(request_.end(), pdu.begin(), pdu.end());
  ssize_t sent = ::send(modbus_get_socket(ctx_), request_.data(), request_.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(request_.size())) return lastError(false);
  return std::nullopt;
}

std::optional<ModbusError> ModbusConnection::sendRtu(const std::vector<std::uint8_t>& pdu) {
  request_.clear();
  request_.push_back(static_cast<std::uint8_t>(unit_));
  request_.insert(request_.end(), pdu.begin(), pdu.end());
  std::uint16_t crc = crc16(request_.data(), request_.size());
  request_.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  request_.push_back(static_cast<std::uint8_t>(crc >> 8));
  // The bus's silence before a frame: the slaves tell frames apart by it.
  // Wire timing, not behaviour: the real clock.
  std::this_thread::sleep_until(lastFrame_ + gap_);
  // What a late answer left would be taken for this request's.
  modbus_flush(ctx_);
  ssize_t sent = ::write(modbus_get_socket(ctx_), request_.data(), request_.size());
  if (sent != static_cast<ssize_t>(request_.size())) return lastError(false);
  return std::nullopt;
}

std::optional<ModbusError> ModbusConnection::exchange(const std::vector<std::uint8_t>& pdu,
                                                      std::vector<std::uint8_t>& body) {
  if (auto e = serial_ ? sendRtu(pdu) : sendTcp(pdu)) return e;
  answer_.resize(MODBUS_TCP_MAX_ADU_LENGTH);
  int n = modbus_receive_confirmation(ctx_, answer_.data());
  lastFrame_ = std::chrono::steady_clock::now();
  if (n == -1) return lastError(true);
  const std::uint8_t* a = answer_.data();
  if (serial_) {
    // Unit, function, data, CRC (libmodbus checked it, and the unit: a frame
    // of another unit it leaves as 0 bytes).
    if (n < 4 || a[0] != unit_) return wrong(unit_, a[0], "unit");
    std::uint8_t function = a[1];
    if (function == (pdu[0] | 0x80))
      return ModbusError{
          MODBUS_ENOBASE + a[2], exceptionText(a[2]), true, false, true, false, false};
    if (function != pdu[0]) return wrong(pdu[0], function, "function");
    body.assign(a + 2, a + n - 2);
    return std::nullopt;
  }
  if (n < static_cast<int>(kHeader) + 2)
    return wrong(static_cast<long>(kHeader) + 2, n, "an answer length of at least");
  if (word(a) != transaction_) return wrong(transaction_, word(a), "transaction");
  if (word(a + 2) != 0) return wrong(0, word(a + 2), "protocol");
  if (word(a + 4) != n - 6) return wrong(n - 6, word(a + 4), "an MBAP length of");
  if (a[6] != unit_) return wrong(unit_, a[6], "unit");
  std::uint8_t function = a[kHeader];
  if (function == (pdu[0] | 0x80))
    return ModbusError{MODBUS_ENOBASE + a[kHeader + 1],
                       exceptionText(a[kHeader + 1]),
                       true,
                       false,
                       true,
                       false,
                       false};
  if (function != pdu[0]) return wrong(pdu[0], function, "function");
  body.assign(a + kHeader + 1, a + n);
  return std::nullopt;
}

std::optional<ModbusError> ModbusConnection::read(const ReadRequest& r, Words& out) {
  out.assign(r.count, 0);
  pdu_.clear();
  pdu_.push_back(readFunction(r.table));
  putWord(pdu_, r.address);
  putWord(pdu_, r.count);
  if (auto e = exchange(pdu_, body_)) return e;
  bool bits = r.table == Table::Coil || r.table == Table::Discrete;
  // Bits are rounded up to whole bytes: 10 bits take 2 bytes, while 10 registers take 20.
  std::size_t bytes = bits ? (r.count + 7u) / 8u : 2u * r.count;
  if (body_.empty() || body_[0] != bytes || body_.size() != bytes + 1)
    return wrong(static_cast<long>(bytes), body_.empty() ? 0 : body_[0], "a byte count of");
  const std::uint8_t* d = body_.data() + 1;
  // Bits are packed lowest first: bit 9 is bit 1 of the second byte.
  for (std::size_t i = 0; i < r.count; ++i)
    out[i] = bits ? (d[i / 8] >> (i % 8)) & 1 : word(d + 2 * i);
  return std::nullopt;
}

std::optional<ModbusError> ModbusConnection::write(Table table, std::uint16_t address,
                                                   const Words& values, const WriteStyle& style) {
  std::size_t count = values.size();
  bool coils = table != Table::Holding;
  std::vector<std::uint8_t> pdu;
  // Some devices take one value only by the write-multiple function.
  bool single = count == 1 && (coils ? style.coilFunction == 5 : style.registerFunction == 6);
  if (single) {
    // Write single: the answer echoes address and value.
    pdu.push_back(coils ? 0x05 : 0x06);
    putWord(pdu, address);
    putWord(pdu, coils ? (values[0] ? 0xFF00u : 0u) : values[0]);
  } else {
    // Write multiple: the answer echoes address and quantity.
    pdu.push_back(coils ? 0x0F : 0x10);
    putWord(pdu, address);
    putWord(pdu, static_cast<unsigned>(count));
    if (coils) {
      std::vector<std::uint8_t> packed((count + 7) / 8, 0);
      for (std::size_t i = 0; i < count; ++i)
        if (values[i]) packed[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      pdu.push_back(static_cast<std::uint8_t>(packed.size()));
      pdu.insert(pdu.end(), packed.begin(), packed.end());
    } else {
      pdu.push_back(static_cast<std::uint8_t>(2 * count));
      for (auto v : values) putWord(pdu, v);
    }
  }
  if (auto e = exchange(pdu, body_)) return e;
  if (body_.size() != 4) return wrong(4, static_cast<long>(body_.size()), "an echo length of");
  if (word(body_.data()) != address)
    return wrong(address, word(body_.data()), "the echo of address");
  if (word(body_.data() + 2) != word(pdu.data() + 3))
    return wrong(word(pdu.data() + 3), word(body_.data() + 2),
                 single ? "the echo of value" : "the echo of quantity");
  return std::nullopt;
}

// Only the text of the error is carried over; a caller that depends on its exception or unanswered
// flag must test it first.
Failure toFailure(const ModbusError& error, failures::Code code, const std::string& context) {
  return Failure(code, context + ": " + error.text, "Modbus");
}

}  // namespace morvantis::modbus
