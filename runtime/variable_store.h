#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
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
  // A variable's place, for a source that sets it again and again (a PLC
  // channel): found once, it stays valid for the store's life, and setting
  // through it is set() without the look-up of the name.
  struct Slot;
  Slot& slot(const std::string& name);
  void set(Slot& slot, const Value& value);
  void unset(const std::string& name);
  bool defined(const std::string& name) const;
  // The names of the variables that are defined (as defined() says of
  // them) and have a place in the store, sorted: what a pattern is matched
  // against.
  std::vector<std::string> names() const;
  // The value as the store holds it, Empty for an unknown name; no check.
  Value held(const std::string& name) const;

  // Reads and writes as the panel makes them; both fail for an unknown name
  // or a channel that cannot deliver.
  Value read(const std::string& name) const;
  void write(const std::string& name, const Value& value);

  Token subscribe(const std::string& name, Listener listener);
  void unsubscribe(Token token);

  // PLC variables of the names a channel owns come from that channel.
  void attach(std::shared_ptr<PlcChannel> channel);
  // Reads and writes of the names `front` owns go to it before anything
  // else: a decorator (a FaultyChannel) over sources().
  void decorate(std::shared_ptr<PlcChannel> front);
  // Where reads and writes go without a decoration: the attached channels,
  // then the store's own variables.
  PlcChannel& sources() { return sources_; }

 private:
  class Sources : public PlcChannel {
   public:
    explicit Sources(VariableStore& store) : store_(store) {}
    bool owns(const std::string& name) const override;
    Value read(const std::string& name) override;
    void write(const std::string& name, const Value& value) override;
    void start(Publish) override {}
    void stop() override {}

   private:
    VariableStore& store_;
  };
  PlcChannel* channelFor(const std::string& name) const;
  using Entry = Slot;
  void notify(const Entry& e, const Value& value);

  // Looked up once per value a PLC sends: hashed, and the listeners with
  // the value, so that one look-up serves both.
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<Token, std::string> tokens_;
  Token next_ = 1;
  std::vector<std::shared_ptr<PlcChannel>> channels_;
  std::shared_ptr<PlcChannel> front_;
  Sources sources_{*this};
};

struct VariableStore::Slot {
  Value value;
  bool defined = false;
  std::vector<std::pair<Token, std::shared_ptr<Listener>>> listeners;
};

}  // namespace morvantis
