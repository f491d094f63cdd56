#include "station/history/history_recorder.h"

#include <algorithm>

#include "panel/names.h"

namespace morvantis {

Result<std::unique_ptr<HistoryRecorder>> HistoryRecorder::start(
    VariableStore& variables, const std::vector<std::string>& machines, Clock& clock,
    const Config& config, std::unique_ptr<HistoryStore> store) {
  std::unique_ptr<HistoryRecorder> r(
      new HistoryRecorder(variables, clock, config, std::move(store)));
  for (const std::string& m : machines) {
    const int i = r->ring_.machine(m);
    if (i < static_cast<int>(r->state_.size())) continue;  // named twice
    r->state_.emplace_back();
    if (r->store()) {
      // A restarted station goes on from what it last knew: each byte's last
      // state up to now (one row each; the rest waits for the timeline).
      const WallMicros now = r->now();
      const MachineHistory last = MORVANTIS_TRY(r->store()->range(m, now + 1, now + 1));
      for (int b = 0; b < kStatusBytes; ++b)
        if (last.start[b]) {
          r->state_[i][b].shown = *last.start[b];
          r->state_[i][b].known = true;
        }
    }
    for (int b = 0; b < kStatusBytes; ++b) {
      ByteChange c = r->state_[i][b].shown;
      c.missing = true;
      r->record(i, b, c);
    }
    r->watch(i, m);
  }
  r->startedAt_ = r->now();
  return r;
}

const HistoryRing& HistoryRecorder::ring() {
  if (!reloaded_) reloadEarlier();
  return ring_;
}

void HistoryRecorder::reloadEarlier() {
  reloaded_ = true;
  if (!store()) return;
  // The store is the worker's while a batch is under way.
  batch_.drain();
  // What this run recorded goes after what the store held before its start,
  // in a ring made anew (the ring takes changes in time order only).
  const WallMicros from = startedAt_ - std::chrono::microseconds(config_.reload).count();
  HistoryRing earlier(config_.bounds);
  for (std::size_t m = 0; m < state_.size(); ++m) {
    const std::string& name = ring_.machines()[m];
    const int i = earlier.machine(name);
    // A file that cannot be read now leaves the timeline with this run's changes.
    const auto last = store()->range(name, from, startedAt_);
    for (int b = 0; b < kStatusBytes; ++b) {
      if (last && last->start[b]) earlier.append(i, b, *last->start[b]);
      if (last)
        for (const ByteChange& c : last->changes[b]) earlier.append(i, b, c);
      for (const ByteChange& c : ring_.changes(static_cast<int>(m), b)) earlier.append(i, b, c);
    }
  }
  ring_ = std::move(earlier);
}

HistoryRecorder::HistoryRecorder(VariableStore& variables, Clock& clock, const Config& config,
                                 std::unique_ptr<HistoryStore> store)
    : variables_(variables),
      clock_(clock),
      config_(config),
      ring_(config.bounds),
      batch_(clock, std::move(store), config.flushEvery, config.maxWaiting,
             [this](const std::string& problem) { onStoreState(problem); }) {}

HistoryRecorder::~HistoryRecorder() {
  for (auto t : tokens_) variables_.unsubscribe(t);
  // Nothing is known of the bytes while the station is not running.
  for (std::size_t m = 0; m < state_.size(); ++m)
    for (int b = 0; b < kStatusBytes; ++b) {
      ByteChange c = state_[m][b].shown;
      c.missing = true;
      record(static_cast<int>(m), b, c);
    }
  // The batch under way and what waits, written before the store goes.
  (void)batch_.finish(now());
}

WallMicros HistoryRecorder::now() const {
  return clock_.wallNow();
}

void HistoryRecorder::watch(int machine, const std::string& designation) {
  for (int b = 0; b < kStatusBytes; ++b) {
    const names::Kanal k = kanalOf(b);
    const int n = byteNumberOf(b);
    tokens_.push_back(variables_.subscribe(
        names::status(designation, k, names::Glied::Ist, n),
        [this, machine, b](const Value& v) { changed(machine, b, &v, nullptr); }));
    tokens_.push_back(variables_.subscribe(
        names::status(designation, k, names::Glied::Kon, n),
        [this, machine, b](const Value& v) { changed(machine, b, nullptr, &v); }));
    // What the PLC sent before the recorder started listening.
    const Value value = variables_.held(names::status(designation, k, names::Glied::Ist, n));
    const Value flag = variables_.held(names::status(designation, k, names::Glied::Kon, n));
    if (!value.isEmpty() || !flag.isEmpty())
      changed(machine, b, value.isEmpty() ? nullptr : &value, flag.isEmpty() ? nullptr : &flag);
  }
}

void HistoryRecorder::changed(int machine, int byte, const Value* value, const Value* missing) {
  ByteState& st = state_[machine][byte];
  ByteChange c = st.shown;
  if (value) {
    // A byte that holds no number is as good as not received.
    st.received = value->isNumeric();
    if (st.received) c.value = static_cast<std::uint8_t>(value->toInt32() & 0xFF);
  }
  if (missing) st.flagged = !missing->isNumeric() || missing->toBool();
  c.missing = !st.received || st.flagged;
  record(machine, byte, c);
}

void HistoryRecorder::record(int machine, int byte, ByteChange c) {
  ByteState& st = state_[machine][byte];
  if (st.known && c.value == st.shown.value && c.missing == st.shown.missing) return;
  c.time = std::max(now(), st.shown.time);
  st.shown = c;
  st.known = true;
  ring_.append(machine, byte, c);
  batch_.add({ring_.machines()[machine], byte, c});
  tick();
}

void HistoryRecorder::tick() {
  batch_.tick(now());
}

Result<void> HistoryRecorder::flush() {
  return batch_.flush(now());
}

void HistoryRecorder::writeOnWorker(std::function<void(std::function<void()>)> post) {
  batch_.writeOnWorker(std::move(post));
}

void HistoryRecorder::drain() {
  batch_.drain();
}

}  // namespace morvantis
