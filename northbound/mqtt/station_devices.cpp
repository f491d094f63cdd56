/*
 * Lays out what each machine shows on the bus and works out a metric's present state.
 * stationDevices makes one device per machine, pairing every metric with a binding that says where
 * its value comes from. metricState later reads such a binding against the variable store and the
 * PLC link and returns value and quality. The layout follows from the machines and alarm rules
 * alone; limits and the commands switch only alter properties and writability.
 */
#include "northbound/mqtt/station_devices.h"

#include "panel/names.h"

namespace morvantis::mqtt {

namespace {

using names::Glied;
using names::Kanal;
using sparkplug::DataType;
using sparkplug::Property;
using sparkplug::Scalar;

struct Channel {
  Kanal kanal;
  const char* name;
};
constexpr Channel kChannels[] = {
    {Kanal::Eingang, "Inputs"}, {Kanal::Ausgang, "Outputs"}, {Kanal::Merker, "Flags"}};

// Metric and binding are appended together, so index m means the same metric in both lists;
// anything added to one alone would shift all that follow.
void add(StationDevice& d, std::string name, DataType type, MetricBinding b,
         std::vector<Property> properties = {}) {
  BusMetric m;
  m.name = std::move(name);
  m.type = type;
  m.properties = std::move(properties);
  m.writable = false;
  d.bus.metrics.push_back(std::move(m));
  d.bindings.push_back(std::move(b));
}

}  // namespace

std::vector<StationDevice> stationDevices(const std::vector<SimulatedMachine>& machines,
                                          const std::vector<MachineLimits>& limits,
                                          const std::vector<AlarmRule>& alarms,
                                          const std::string& language, bool commands) {
  std::vector<StationDevice> devices;
  for (std::size_t i = 0; i < machines.size(); ++i) {
    const std::string& bez = machines[i].designation;
    StationDevice d;
    d.bus.id = bez;
    d.designation = bez;
    d.machine = static_cast<int>(i + 1);
    for (const Channel& c : kChannels)
      for (int k = 1; k <= 2; ++k) {
        MetricBinding b;
        b.variable = names::status(bez, c.kanal, Glied::Ist, k);
        b.notReceived = names::status(bez, c.kanal, Glied::Kon, k);
        const std::string byte = std::string(c.name) + "/Byte " + std::to_string(k);
        add(d, byte, DataType::UInt8, b);
        // Each bit copies the byte's binding, so it reads the same variable and shares its
        // not-received partner.
        for (int bit = 0; bit < 8; ++bit) {
          MetricBinding bb = b;
          bb.bit = bit;
          add(d, byte + "/Bit " + std::to_string(bit), DataType::Boolean, bb);
        }
      }
    for (int k = 1; k <= 6; ++k) {
      MetricBinding b;
      b.variable = names::sollwert(bez, k);
      b.setValue = k;
      std::vector<Property> props;
      // Limits may be missing for the whole station or for one machine; the metric is then still
      // added, just without properties, which keeps the indexes the same in both cases.
      if (i < limits.size() && limits[i].known) {
        const SetValueLimits& l = limits[i].limits[static_cast<std::size_t>(k - 1)];
        if (l.min) props.push_back({"engLow", DataType::Double, Scalar(*l.min)});
        if (l.max) props.push_back({"engHigh", DataType::Double, Scalar(*l.max)});
        if (l.pass) props.push_back({"Level", DataType::Int32, Scalar(std::int64_t{*l.pass})});
      }
      add(d, "Set values/" + std::to_string(k), DataType::Int32, b, std::move(props));
      // add() marks each metric read-only, so the set values are opened here, after the call, and
      // only when commands are on.
      d.bus.metrics.back().writable = commands;
    }
    for (int cam = 1; cam <= machines[i].cams; ++cam) {
      MetricBinding b;
      b.variable = names::kurvStell(bez, static_cast<std::int16_t>(cam));
      add(d, "Cams/" + std::to_string(cam), DataType::Int16, b);
    }
    auto from = [](MetricBinding::From f) {
      MetricBinding b;
      b.from = f;
      return b;
    };
    add(d, "Link/Online", DataType::Boolean, from(MetricBinding::From::LinkOnline));
    add(d, "Link/PLC", DataType::String, from(MetricBinding::From::LinkPlc));
    add(d, "Link/Cause", DataType::String, from(MetricBinding::From::LinkCause));
    // The station's alarm rules on this machine's status.
    const std::string prefix = names::status(bez, "");
    // Counts only the rules that match this machine, so alarm names run 1, 2, 3 without gaps, and
    // inserting a rule renumbers the machine's later ones.
    int n = 0;
    for (const AlarmRule& a : alarms) {
      if (a.var.compare(0, prefix.size(), prefix) != 0) continue;
      // A rule on "X_ist_2>" gets "X_kon_2>" as its partner: the five characters of "_ist_" are
      // exchanged and the rest is kept. Without "_ist_" in the name, quality depends on the link
      // and the value alone.
      MetricBinding b;
      b.variable = a.var;
      if (a.bit)
        b.bit = *a.bit;
      else
        b.nonZero = true;
      // The not-received partner of a status byte ("..._ist_N>" -> "..._kon_N>").
      if (auto at = a.var.rfind("_ist_"); at != std::string::npos)
        b.notReceived = a.var.substr(0, at) + "_kon_" + a.var.substr(at + 5);
      add(d, "Alarms/" + std::to_string(++n), DataType::Boolean, b,
          {{"Text", DataType::String, Scalar(a.text(language))}});
    }
    devices.push_back(std::move(d));
  }
  return devices;
}

MetricState metricState(const MetricBinding& b, const VariableStore& store, const PlcLink* l,
                        std::uint64_t now) {
  using From = MetricBinding::From;
  const bool online = !l || l->online;
  MetricState s;
  s.time = now;
  switch (b.from) {
    case From::LinkOnline:
      s.value = online;
      s.good = true;
      // The link's time is divided by 1000 to give milliseconds, so 5000000 becomes 5000.
      if (l) s.time = static_cast<std::uint64_t>(l->since / 1000);
      return s;
    case From::LinkPlc:
      s.value = l ? l->plc + " (" + l->address + ")" : std::string();
      s.good = true;
      return s;
    case From::LinkCause:
      s.value = l && !l->online ? l->cause : std::string();
      s.good = true;
      return s;
    case From::Variable:
      break;
  }
  const Value v = store.held(b.variable);
  bool received = true;
  if (!b.notReceived.empty()) {
    const Value k = store.held(b.notReceived);
    // A partner that is missing or not numeric counts as received; only a number other than zero
    // marks the value as not received.
    received = !(k.isNumeric() && k.toDouble() != 0);
  }
  // Without a usable number the value stays at its default and the quality is bad, even while the
  // link is up.
  if (v.isEmpty() || v.isNull() || !v.isNumeric()) {
    s.good = false;
    return s;
  }
  const double n = v.toDouble();
  // A held 5 gives true for bits 0 and 2 and false for bit 1. The cast drops fractions, whereas
  // the nonZero test sees the number before any cast.
  if (b.bit >= 0)
    s.value = ((static_cast<std::int64_t>(n) >> b.bit) & 1) != 0;
  else if (b.nonZero)
    s.value = n != 0;
  else
    s.value = static_cast<std::int64_t>(n);
  // When the link is down the last held value is still told, but marked as not good.
  s.good = online && received;
  return s;
}

}  // namespace morvantis::mqtt
