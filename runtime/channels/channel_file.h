#pragma once

#include <memory>
#include <string>

#include "platform/result.h"
#include "runtime/dispatcher.h"
#include "runtime/plc_channel.h"

namespace morvantis {

// The PLC channel that a channel file (a Modbus tag map) describes. Values
// it receives are handed to the runtime's thread through `dispatcher`.
// A file that is wrong comes back as an Error naming the file, the position
// and what was expected.
Result<std::shared_ptr<PlcChannel>> loadChannelFile(const std::string& path,
                                                    Dispatcher& dispatcher);

}  // namespace morvantis
