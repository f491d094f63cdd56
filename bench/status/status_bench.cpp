// Time per change event of a status byte, with the picture loads it costs and
// the time of one raw load of the same GIF beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "files/pictures/picture_files.h"
#include "hostkit/standard_host.h"
#include "panel/module_state.h"
#include "panel/morvantis.h"
#include "platform/clock.h"

namespace morvantis {
namespace {

const std::string kRoot = MORVANTIS_BENCH_PICTURES;

// Microseconds of one open, read and decode of a picture file, nothing else.
double rohesLaden(const std::string& tag) {
  const std::string pfad = kRoot + "/Morvantis/Morvantis" + tag + "1280.gif";
  PictureFiles decoder;
  for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(decoder.load(pfad, tag));
  constexpr int kMal = 5000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMal; ++i) benchmark::DoNotOptimize(decoder.load(pfad, tag));
  const std::chrono::duration<double, std::micro> dauer = std::chrono::steady_clock::now() - start;
  return dauer.count() / kMal;
}

// A panel at 1280 with input byte 1 and its flag bound, ready to draw.
struct Aufbau {
  Aufbau() : host(StandardHost::Config{kRoot, 1, 15, 15}, Clock::real()) {
    modulNeuLaden();
    modul().host = &host;
    modul().aufloesung = 1280;
    modul().aufloesungText = "1280";
    panel = std::make_unique<Morvantis>(host);
    panel->ocxName = "Morvantis";
    panel->letzterWert.fill(-1);
    host.store().set(wert, Value::integer(0));
    host.store().set(flag, Value::boolean(false));
    panel->EingangEmpfang(1).setVariablenName(wert);
    panel->anzeigeBereit = true;
    panel->EinNichtEmpfang(1).setVariablenName(flag);
  }
  ~Aufbau() {
    panel.reset();
    modul().host = nullptr;
  }

  const std::string wert = names::status("M1", names::Kanal::Eingang, names::Glied::Ist, 1);
  const std::string flag = names::status("M1", names::Kanal::Eingang, names::Glied::Kon, 1);
  StandardHost host;
  std::unique_ptr<Morvantis> panel;
};

// Counters beside the time: loads per iteration, one raw load, and the
// budget 1.25 x loads x raw + 5 us an iteration should stay under. The raw
// load is timed before and after the events, against a machine whose load
// drifts.
template <typename Roh>
void zaehle(benchmark::State& state, long laden, double loadsJeRunde, double vorher, Roh roh) {
  const double runden = static_cast<double>(state.iterations());
  const double rohMittel = (vorher + roh()) / 2;
  state.counters["loads"] = static_cast<double>(laden) / runden;
  state.counters["raw_load_us"] = rohMittel;
  state.counters["budget_us"] = 1.25 * loadsJeRunde * rohMittel + 5;
  if (static_cast<double>(laden) != loadsJeRunde * runden) state.SetLabel("UNEXPECTED LOADS");
}

// Each event sets or clears the bits of `maske`, alternating.
void wechsel(benchmark::State& state, std::int16_t maske) {
  auto roh = [] { return (rohesLaden("_0_") + rohesLaden("_1_")) / 2; };
  const double rohVorher = roh();
  Aufbau a;
  VariableStore& store = a.host.store();
  int bits = 0;
  for (int i = 0; i < 8; ++i) bits += (maske >> i) & 1;
  const long vorher = modul().ladeBildAufrufe;
  std::int16_t w = 0;
  for (auto _ : state) {
    w = static_cast<std::int16_t>(w ^ maske);
    store.set(a.wert, Value::integer(w));
  }
  zaehle(state, modul().ladeBildAufrufe - vorher, bits, rohVorher, roh);
}

void BM_EventOneBit(benchmark::State& state) {
  wechsel(state, 0x01);
}
void BM_EventAllBits(benchmark::State& state) {
  wechsel(state, 0xFF);
}

// The same number again, delivered as a value of another kind: an event that
// changes no bit.
void BM_EventNoBit(benchmark::State& state) {
  auto roh = [] { return rohesLaden("_1_"); };
  const double rohVorher = roh();
  Aufbau a;
  VariableStore& store = a.host.store();
  store.set(a.wert, Value::integer(0x5A));
  const long vorher = modul().ladeBildAufrufe;
  bool ganz = false;
  for (auto _ : state) {
    ganz = !ganz;
    store.set(a.wert, ganz ? Value::integer(0x5A) : Value::number(0x5A));
  }
  zaehle(state, modul().ladeBildAufrufe - vorher, 0, rohVorher, roh);
}

// The flag set and cleared again: eight not-received pictures, then the
// value's eight pictures (0x55: four set, four clear).
void BM_NotReceivedCycle(benchmark::State& state) {
  auto roh = [] {
    return (8 * rohesLaden("_01_") + 4 * rohesLaden("_1_") + 4 * rohesLaden("_0_")) / 16;
  };
  const double rohVorher = roh();
  Aufbau a;
  VariableStore& store = a.host.store();
  store.set(a.wert, Value::integer(0x55));
  const long vorher = modul().ladeBildAufrufe;
  for (auto _ : state) {
    store.set(a.flag, Value::boolean(true));
    store.set(a.flag, Value::boolean(false));
  }
  zaehle(state, modul().ladeBildAufrufe - vorher, 16, rohVorher, roh);
}

// One load through the panel's picture loader alone: the raw load plus the
// name's resolution by the services object.
void BM_LadeBild(benchmark::State& state) {
  auto roh = [] { return rohesLaden("_1_"); };
  const double rohVorher = roh();
  Aufbau a;
  const std::string name = names::bitBild("Morvantis", "_1_", "1280");
  const long vorher = modul().ladeBildAufrufe;
  for (auto _ : state) benchmark::DoNotOptimize(modul().LadeBild(name));
  zaehle(state, modul().ladeBildAufrufe - vorher, 1, rohVorher, roh);
}

// The same load with the name in another case than the file's, as trees
// copied from Windows stations have them.
void BM_LadeBildOtherCase(benchmark::State& state) {
  auto roh = [] { return rohesLaden("_1_"); };
  const double rohVorher = roh();
  Aufbau a;
  const std::string name = "MORVANTIS\\morvantis_1_1280.GIF";
  const long vorher = modul().ladeBildAufrufe;
  for (auto _ : state) benchmark::DoNotOptimize(modul().LadeBild(name));
  zaehle(state, modul().ladeBildAufrufe - vorher, 1, rohVorher, roh);
}

BENCHMARK(BM_EventOneBit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventAllBits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventNoBit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NotReceivedCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LadeBild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LadeBildOtherCase)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvantis

BENCHMARK_MAIN();
