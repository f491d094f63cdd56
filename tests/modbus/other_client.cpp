/*
 * Connects, then writes one register, over a connection that lives for this call alone; the text
 * of the first step that fails is returned.
 */
#include "tests/modbus/other_client.h"

#include <cstdint>

#include "runtime/channels/modbus/modbus_connection.h"

namespace morvantis::testing {

std::string writeHoldingRegister(int port, int address, int value) {
  modbus::PlcConfig c;
  c.name = "other";
  c.host = "127.0.0.1";
  c.port = port;
  modbus::ModbusConnection link(c);
  if (auto e = link.connect()) return e->text;
  // The casts keep the low 16 bits, so a value of -1 goes out as 65535.
  if (auto e = link.write(modbus::Table::Holding, static_cast<std::uint16_t>(address),
                          {static_cast<std::uint16_t>(value)}))
    return e->text;
  return {};
}

}  // namespace morvantis::testing
