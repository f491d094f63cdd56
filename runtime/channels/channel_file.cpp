/*
 * Reads the tag map first, then moves it into a ModbusChannel, which opens no connection and polls
 * nothing until one of its start methods is called.
 */
#include "runtime/channels/channel_file.h"

#include "runtime/channels/modbus/modbus_channel.h"
#include "runtime/channels/modbus/tag_map.h"

namespace morvantis {

Result<std::shared_ptr<PlcChannel>> loadChannelFile(const std::string& path,
                                                    Dispatcher& dispatcher) {
  modbus::TagMap map = MORVANTIS_TRY(modbus::readTagMap(path));
  return std::shared_ptr<PlcChannel>(
      std::make_shared<modbus::ModbusChannel>(std::move(map), dispatcher));
}

}  // namespace morvantis
