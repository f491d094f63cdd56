/*
 * Builds Modbus TCP requests by hand and checks each answer field by field, while libmodbus
 * supplies the socket, the timeouts and the receiving. read() and write() build a PDU and pass it
 * to exchange(), which adds the header and leaves the answer's data in body_. The buffers and the
 * transaction number belong to the connection, so one exchange must end before the next begins.
 * connect() must have succeeded before either is called, and after an error that is not an
 * exception the caller should close and connect again.
 */
#include "runtime/channels/modbus/modbus_connection.h"

#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <poll.h>

#include <sys/socket.h>

#include <cerrno>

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

// An answer that does not fit the request: the link is in doubt, as after
// a timeout, for a late or stray answer may be next in the stream.
ModbusError wrong(long expected, long came, const std::string& what) {
  return {EMBBADDATA,
          "wrong answer: expected " + what + " " + std::to_string(expected) + ", came " +
              std::to_string(came),
          false};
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

// Prepares the context without connecting. If that fails, ctx_ stays null and connect() reports
// the kept setupError_.
ModbusConnection::ModbusConnection(const PlcConfig& plc)
    : unit_(plc.unit),
      peer_("PLC " + plc.name + " (" + plc.host + ":" + std::to_string(plc.port) + ")") {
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
  // errno is copied first, because any later library call may overwrite it.
  int code = errno;
  ModbusError e;
  e.code = code;
  e.text = modbus_strerror(code);
  e.exception = code >= EMBXILFUN && code <= EMBXGTAR;
  if (code == ETIMEDOUT) e.text = "no answer within the timeout";
  e.unanswered = code == ETIMEDOUT;
  return e;
}

std::optional<ModbusError> ModbusConnection::connect() {
  if (!ctx_) return ModbusError{0, "cannot set up a Modbus context: " + setupError_, false};
  // The context holds one socket; connecting again without closing would leak the old one.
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
  // A poll with timeout 0 does not wait. Between exchanges nothing should be readable, so data, an
  // end of stream or a poll error all count as stale.
  pollfd p{modbus_get_socket(ctx_), POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

std::optional<ModbusError> ModbusConnection::exchange(const std::vector<std::uint8_t>& pdu,
                                                      std::vector<std::uint8_t>& body) {
  transaction_ = static_cast<std::uint16_t>(transaction_ + 1);
  request_.clear();
  putWord(request_, transaction_);
  putWord(request_, 0);
  // The length field counts the unit byte as well as the PDU: a 5-byte read request gives 6.
  putWord(request_, static_cast<unsigned>(pdu.size() + 1));
  request_.push_back(static_cast<std::uint8_t>(unit_));
  request_.insert(request_.end(), pdu.begin(), pdu.end());
  // MSG_NOSIGNAL makes a send on a broken link return an error instead of raising SIGPIPE, which
  // would end the process by default.
  ssize_t sent = ::send(modbus_get_socket(ctx_), request_.data(), request_.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(request_.size())) return lastError();

  answer_.resize(MODBUS_TCP_MAX_ADU_LENGTH);
  int n = modbus_receive_confirmation(ctx_, answer_.data());
  if (n == -1) return lastError();
  const std::uint8_t* a = answer_.data();
  // Nine bytes is the shortest answer, header, function and one more byte, so the exception code
  // below can be read without a further check.
  if (n < static_cast<int>(kHeader) + 2)
    return wrong(static_cast<long>(kHeader) + 2, n, "an answer length of at least");
  if (word(a) != transaction_) return wrong(transaction_, word(a), "transaction");
  if (word(a + 2) != 0) return wrong(0, word(a + 2), "protocol");
  // Six bytes come before the part that the length field counts: an exception answer of 9 bytes
  // must say 3.
  if (word(a + 4) != n - 6) return wrong(n - 6, word(a + 4), "an MBAP length of");
  if (a[6] != unit_) return wrong(unit_, a[6], "unit");
  std::uint8_t function = a[kHeader];
  // An exception repeats the function code with its top bit set: 0x03 comes back as 0x83.
  if (function == (pdu[0] | 0x80))
    return ModbusError{MODBUS_ENOBASE + a[kHeader + 1], exceptionText(a[kHeader + 1]), true};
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
                                                   const Words& values) {
  std::size_t count = values.size();
  // Every table except Holding is written as coils, so the caller must refuse read-only tables
  // beforehand, as ModbusChannel::write does.
  bool coils = table != Table::Holding;
  std::vector<std::uint8_t> pdu;
  if (count == 1) {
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
      // Same bit order as in read(): the values 1, 0, 1 pack into 0x05.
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
  // Offset 3 in the PDU, after function and address, holds the value of a single write and the
  // quantity of a multiple one, so one comparison serves both.
  if (word(body_.data() + 2) != word(pdu.data() + 3))
    return wrong(word(pdu.data() + 3), word(body_.data() + 2),
                 count == 1 ? "the echo of value" : "the echo of quantity");
  return std::nullopt;
}

// Only the text of the error is carried over; a caller that depends on its exception or unanswered
// flag must test it first.
Failure toFailure(const ModbusError& error, failures::Code code, const std::string& context) {
  return Failure(code, context + ": " + error.text, "Modbus");
}

}  // namespace morvantis::modbus
