#pragma once

#include <functional>
#include <string>

#include "platform/value.h"

namespace morvantis {

class VariableStore;

// A source of PLC variables for the runtime: the simulated PLC or a real one.
// Reads answer from what the channel last received and fail while the PLC is
// unreachable; writes go out at once and fail when they do not arrive.
class PlcChannel {
 public:
  // Hands a received value to the runtime; called on the runtime's thread.
  using Publish = std::function<void(const std::string& name, const Value& value)>;

  virtual ~PlcChannel() = default;
  virtual bool owns(const std::string& name) const = 0;
  virtual Value read(const std::string& name) = 0;
  virtual void write(const std::string& name, const Value& value) = 0;
  // Starts delivering values through `publish`.
  virtual void start(Publish publish) = 0;
  // Starts delivering values into `store`, the runtime's. A channel that
  // sends many values may find their places in the store once instead of
  // looking each value's name up.
  virtual void start(VariableStore& store);
  virtual void stop() = 0;
};

}  // namespace morvantis
