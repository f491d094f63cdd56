#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/value.h"
#include "runtime/plc_channel.h"

namespace morvantis {

// The HMI runtime's variables by name. Change events are raised
// synchronously on the calling thread, which is the runtime's thread.
class VariableStore {
 public:
  using Listener = std::function<void(const Value&)>;
  using Token = std::uint64_t;

  // Gives a variable a value, defining it if unknown; listeners hear of it
  // when the value differs from the previous one or the name was unknown.
  void set(const std::string& name, const Value& value);
  void unset(const std::string& name);
  bool defined(const std::string& name) const;
  // The value as the store holds it, Empty for an unknown name; no check.
  Value held(const std::string& name) const;

  // Reads and writes as the panel makes them; both fail for an unknown name,
  // a name set to fail, or a channel that cannot deliver.
  Value read(const std::string& name) const;
  void write(const std::string& name, const Value& value);

  void failReads(const std::string& name, bool fail);
  void failWrites(const std::string& name, bool fail);

  Token subscribe(const std::string& name, Listener listener);
  void unsubscribe(Token token);

  // PLC variables of the names a channel owns come from that channel.
  void attach(std::shared_ptr<PlcChannel> channel);

 private:
  PlcChannel* channelFor(const std::string& name) const;
  struct Entry {
    Value value;
    bool defined = false;
    bool failRead = false;
    bool failWrite = false;
  };
  void notify(const std::string& name, const Value& value);

  std::map<std::string, Entry> entries_;
  std::multimap<std::string, std::pair<Token, std::shared_ptr<Listener>>> listeners_;
  std::map<Token, std::string> tokens_;
  Token next_ = 1;
  std::vector<std::shared_ptr<PlcChannel>> channels_;
};

}  // namespace morvantis
