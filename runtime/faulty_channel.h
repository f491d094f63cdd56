#pragma once

#include <map>
#include <memory>
#include <string>

#include "runtime/plc_channel.h"

namespace morvantis {

class VariableStore;

// Makes reads or writes of chosen variables fail as an unreachable PLC or a
// refusing runtime would, and passes everything else on to the channel it
// decorates. Tests and the scenario driver's fail and heal use it.
class FaultyChannel : public PlcChannel {
 public:
  explicit FaultyChannel(PlcChannel& inner) : inner_(inner) {}
  // Decorates everything `store` reads and writes; the store keeps it.
  static std::shared_ptr<FaultyChannel> over(VariableStore& store);

  void failReads(const std::string& name, bool fail) { faults_[name].reads = fail; }
  void failWrites(const std::string& name, bool fail) { faults_[name].writes = fail; }
  // Writes of `name` arrive, but their answer never comes back.
  void leaveWritesUnconfirmed(const std::string& name) { faults_[name].unconfirmed = true; }
  void heal(const std::string& name) { faults_.erase(name); }

  bool owns(const std::string& name) const override;
  Value read(const std::string& name) override;
  void write(const std::string& name, const Value& value) override;
  TagRange typeOf(const std::string& name) const override { return inner_.typeOf(name); }
  void start(Publish publish) override { inner_.start(std::move(publish)); }
  void start(VariableStore& store) override { inner_.start(store); }
  void stop() override { inner_.stop(); }
  std::vector<PlcLink> links() const override { return inner_.links(); }
  std::string plcOf(const std::string& name) const override { return inner_.plcOf(name); }
  void watchLinks(LinkChanged changed) override { inner_.watchLinks(std::move(changed)); }

 private:
  struct Fault {
    bool reads = false;
    bool writes = false;
    bool unconfirmed = false;
  };
  const Fault* fault(const std::string& name) const;

  PlcChannel& inner_;
  std::map<std::string, Fault> faults_;
};

}  // namespace morvantis
