#include "runtime/channels/channel_file.h"

#include <stdexcept>

#include "runtime/channels/modbus/modbus_channel.h"
#include "runtime/channels/modbus/tag_map.h"

namespace morvantis {

std::shared_ptr<PlcChannel> loadChannelFile(const std::string& path, Dispatcher& dispatcher) {
  auto read = modbus::readTagMap(path);
  if (!read.map) throw std::runtime_error(read.error);
  return std::make_shared<modbus::ModbusChannel>(std::move(*read.map), dispatcher);
}

}  // namespace morvantis
