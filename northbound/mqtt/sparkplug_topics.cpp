/*
 * Builds the topics of one edge node and its devices, and takes a received topic apart when it is
 * addressed to that node.
 */
#include "northbound/mqtt/sparkplug_topics.h"

namespace morvantis::sparkplug {

namespace {
constexpr const char* kNamespace = "spBv1.0";
}

std::string Topics::node_(const char* type) const {
  return std::string(kNamespace) + "/" + group + "/" + type + "/" + node;
}

std::string Topics::device(const char* type, const std::string& id) const {
  return node_(type) + "/" + id;
}

std::optional<Topics::Parsed> Topics::parse(const std::string& topic) const {
  const std::string head = std::string(kNamespace) + "/" + group + "/";
  if (topic.compare(0, head.size(), head) != 0) return std::nullopt;
  std::string rest = topic.substr(head.size());
  auto slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  Parsed p;
  p.type = rest.substr(0, slash);
  rest = rest.substr(slash + 1);
  slash = rest.find('/');
  // With no second slash substr takes all of rest, so "spBv1.0/G/NCMD/N" is the node's own topic
  // and leaves device empty.
  if (rest.substr(0, slash) != node) return std::nullopt;
  if (slash != std::string::npos) {
    p.device = rest.substr(slash + 1);
    // A trailing slash or a further level, as in "M1/x", names no device, so the topic is dropped.
    if (p.device.empty() || p.device.find('/') != std::string::npos) return std::nullopt;
  }
  return p;
}

bool validId(const std::string& id) {
  return !id.empty() && id.find_first_of("+#/") == std::string::npos;
}

}  // namespace morvantis::sparkplug
