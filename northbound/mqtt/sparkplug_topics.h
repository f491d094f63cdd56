#pragma once

#include <optional>
#include <string>

namespace morvantis::sparkplug {

// The topics of one edge node in the Sparkplug B namespace:
// spBv1.0/GROUP/TYPE/NODE[/DEVICE].
struct Topics {
  std::string group, node;

  std::string node_(const char* type) const;
  std::string device(const char* type, const std::string& id) const;

  // A topic this node is sent to, taken apart; nothing for another's.
  struct Parsed {
    std::string type;    // NCMD, DCMD, ...
    std::string device;  // empty for the node's own
  };
  std::optional<Parsed> parse(const std::string& topic) const;
};

// Whether `id` may name a group, node or device: not empty, none of the
// characters MQTT gives a meaning in topics (+ # /).
bool validId(const std::string& id);

}  // namespace morvantis::sparkplug
