#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/value.h"
#include "platform/wall_time.h"

namespace morvantis {

class VariableStore;

// What a PLC variable can hold, so that an operator's entry can be checked
// before it is sent rather than rounded or cut by the PLC.
struct TagRange {
  bool known = false;  // false: the channel does not say
  bool integer = false;
  double min = 0;
  double max = 0;
};

// One PLC's link as the runtime's thread last heard of it.
struct PlcLink {
  std::string plc;      // the PLC's name in its channel
  std::string address;  // where the channel reaches it (host:port)
  bool online = false;
  std::string cause;     // why it is offline, as the system or the protocol said
  WallMicros since = 0;  // when it went on- or offline
};

// What a listener keeps of the links it heard of: a PLC's news replaces its
// older one, a PLC not heard of before joins.
inline void keepLink(std::vector<PlcLink>& links, const PlcLink& l) {
  for (PlcLink& x : links)
    if (x.plc == l.plc) {
      x = l;
      return;
    }
  links.push_back(l);
}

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
  virtual TagRange typeOf(const std::string& name) const {
    (void)name;
    return {};
  }
  // Starts delivering values through `publish`.
  virtual void start(Publish publish) = 0;
  // Starts delivering values into `store`, the runtime's. A channel that
  // sends many values may find their places in the store once instead of
  // looking each value's name up.
  virtual void start(VariableStore& store);
  virtual void stop() = 0;

  // The channel's PLCs; none for a channel that has no links of its own.
  virtual std::vector<PlcLink> links() const { return {}; }
  // The PLC (a name in links()) whose link carries `name`; empty for none.
  virtual std::string plcOf(const std::string& name) const {
    (void)name;
    return {};
  }
  // Called on the runtime's thread whenever a link goes down or comes back,
  // and at start for a link that could not be made. Set before start.
  using LinkChanged = std::function<void(const PlcLink& link)>;
  virtual void watchLinks(LinkChanged changed) { (void)changed; }
};

}  // namespace morvantis
