#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/dispatcher.h"
#include "runtime/plc_channel.h"

namespace morvantis {

// One machine of the simulated line.
struct SimulatedMachine {
  std::string designation;
  int cams = 8;               // cams 1..cams move; the rest stand still
  bool extendedCams = false;  // answers the cam layout arrays
  std::array<int, 6> setValues{};
};

struct SimulatedPlcConfig {
  std::vector<SimulatedMachine> machines;
  // Time between two PLC cycles; zero means cycles run only through step().
  std::chrono::milliseconds pace{200};
  // Every this many cycles one status byte of a machine is not received for
  // three cycles; zero keeps every link up.
  int linkDropEvery = 40;
  // Every this many cycles machine `outageMachine` (1-based) loses its link
  // for `outageCycles` cycles; zero keeps it.
  int outageEvery = 0;
  int outageCycles = 0;
  int outageMachine = 0;
  // Every this many cycles each machine's motor overload (bit 4 of input
  // byte 2) is set for the last `faultCycles` cycles, the machines in turn;
  // zero never sets it.
  int faultEvery = 0;
  int faultCycles = 0;
};

// A small machine line: status bytes that change in a fixed pattern, links
// that drop for a moment, set values that stay as written, moving cams. Its
// cycles run on a worker thread; values reach the runtime's thread through
// the dispatcher and are published only when they changed.
class SimulatedPlc : public PlcChannel {
 public:
  SimulatedPlc(SimulatedPlcConfig config, Dispatcher& dispatcher);
  ~SimulatedPlc() override;

  bool owns(const std::string& name) const override;
  Value read(const std::string& name) override;
  void write(const std::string& name, const Value& value) override;
  // Its set values are 16-bit integers.
  TagRange typeOf(const std::string& name) const override;
  void start(Publish publish) override;
  void stop() override;
  // One link per machine, named by its designation.
  std::vector<PlcLink> links() const override;
  std::string plcOf(const std::string& name) const override;
  void watchLinks(LinkChanged changed) override;

  // Takes a machine's link (0-based) down or brings it back: while it is
  // down its status bytes are not received and its reads and writes fail.
  void setLinkDown(std::size_t machine, bool down);

  // Runs one cycle now and hands its values to the dispatcher.
  void step();
  // The value the PLC holds now, as it would send it; Empty for a name it
  // does not have. Any thread.
  Value plcValue(const std::string& name) const;
  long cycles() const;

 private:
  struct Delivery;
  void cycle(std::map<std::string, Value>& out);
  void deliver(std::map<std::string, Value> values);
  void run();
  // The machine whose variable `name` is; -1 for none.
  int machineOf(const std::string& name) const;
  PlcLink linkOf(std::size_t machine) const;  // under mutex_
  void announce(std::size_t machine);

  SimulatedPlcConfig config_;
  Dispatcher& dispatcher_;
  std::vector<std::string> prefixes_;

  mutable std::mutex mutex_;
  long tick_ = 0;
  std::map<std::string, Value> plc_;  // what the PLC holds, under mutex_
  struct Link {
    bool down = false;
    bool scheduled = false;  // down by the configured outage
    WallMicros since = 0;
  };
  std::vector<Link> links_;  // per machine, under mutex_
  LinkChanged linkChanged_;  // runtime thread only

  std::weak_ptr<Delivery> target_;      // under mutex_, for the worker
  std::shared_ptr<Delivery> delivery_;  // runtime thread only
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace morvantis
