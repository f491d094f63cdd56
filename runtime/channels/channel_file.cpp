#include "runtime/channels/channel_file.h"

#include <stdexcept>

namespace morvantis {

std::shared_ptr<PlcChannel> loadChannelFile(const std::string& path, Dispatcher&) {
  throw std::runtime_error(path + ": channel files are not supported by this build");
}

}  // namespace morvantis
