#pragma once

#include <string>

namespace morvantis::testing {

// A client of a PLC beside the one under test (another station), on a link
// of its own: writes one holding register at 127.0.0.1:port. Empty on
// success, else why not. Free of Qt, whose keywords the Modbus headers meet.
std::string writeHoldingRegister(int port, int address, int value);

}  // namespace morvantis::testing
