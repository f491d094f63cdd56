#include "station/trends/trend_recorder.h"

#include <algorithm>
#include <cmath>

namespace morvantis {

namespace {

WallMicros intervalMicros(const TrendTag& t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.interval).count();
}

}  // namespace

std::unique_ptr<TrendRecorder> TrendRecorder::start(VariableStore& variables,
                                                    std::vector<TrendTag> tags, Clock& clock,
                                                    Config config,
                                                    std::unique_ptr<TrendStore> store) {
  std::unique_ptr<TrendRecorder> r(
      new TrendRecorder(variables, std::move(tags), clock, std::move(config), std::move(store)));
  for (std::size_t i = 0; i < r->tags_.size(); ++i) {
    const std::string& name = r->tags_[i].name;
    if (r->config_.plcOf) r->state_[i].plc = r->config_.plcOf(name);
    r->tokens_.push_back(
        variables.subscribe(name, [p = r.get(), i](const Value& v) { p->heard(i, v); }));
    // What the PLC sent before the recorder listened; a tag not yet received
    // starts as a gap.
    r->heard(i, variables.held(name));
  }
  return r;
}

TrendRecorder::TrendRecorder(VariableStore& variables, std::vector<TrendTag> tags, Clock& clock,
                             Config config, std::unique_ptr<TrendStore> store)
    : variables_(variables),
      tags_(std::move(tags)),
      clock_(clock),
      config_(std::move(config)),
      batch_(clock, std::move(store), config_.flushEvery, config_.maxWaiting,
             [this](const std::string& problem) { onStoreState(problem); }),
      state_(tags_.size()) {}

TrendRecorder::~TrendRecorder() {
  for (auto t : tokens_) variables_.unsubscribe(t);
  // Nothing is known of the tags while the station does not run.
  const WallMicros t = now();
  for (std::size_t i = 0; i < tags_.size(); ++i) offer(i, {t, 0, false});
  // The batch under way and what waits, written before the store goes.
  (void)batch_.finish(now());
}

WallMicros TrendRecorder::now() const {
  return clock_.wallNow();
}

void TrendRecorder::heard(std::size_t tag, const Value& value) {
  TrendSample s{now(), 0, false};
  if (value.isNumeric() && !state_[tag].linkDown) {
    s.value = value.toDouble();
    s.good = std::isfinite(s.value);
    if (!s.good) s.value = 0;
  }
  offer(tag, s);
}

void TrendRecorder::linkChanged(const PlcLink& link) {
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    TagState& st = state_[i];
    if (st.plc.empty() || st.plc != link.plc || st.linkDown == !link.online) continue;
    st.linkDown = !link.online;
    // Back online, the tag is what the PLC sent last, though it equals what
    // it held before the outage and the store raises no change.
    heard(i, link.online ? variables_.held(tags_[i].name) : Value());
  }
}

void TrendRecorder::offer(std::size_t tag, TrendSample s) {
  TagState& st = state_[tag];
  const TrendTag& t = tags_[tag];
  if (!st.recorded || s.good != st.last.good) {
    // A change of quality goes in at once: a gap begins and ends where it did.
    st.held = false;
    record(tag, s);
    return;
  }
  if (!s.good) return;
  if (std::abs(s.value - st.last.value) <= t.deadband) {
    // Back within the deadband: what the interval held back no longer counts.
    st.held = false;
    return;
  }
  if (s.time - st.last.time >= intervalMicros(t)) {
    st.held = false;
    record(tag, s);
    return;
  }
  if (!st.queued) heldBack_.push_back(tag);
  st.queued = true;
  st.held = true;
  st.pending = s;
}

void TrendRecorder::record(std::size_t tag, const TrendSample& s) {
  TagState& st = state_[tag];
  TrendSample c = s;
  // Times of one tag never go back (a clock read twice in one microsecond).
  if (st.recorded) c.time = std::max(c.time, st.last.time + 1);
  st.last = c;
  st.recorded = true;
  ++recorded_;
  batch_.add({tags_[tag].name, c});
}

void TrendRecorder::tick() {
  const WallMicros at = now();
  if (!heldBack_.empty()) {
    std::vector<std::size_t> still;
    for (std::size_t tag : heldBack_) {
      TagState& st = state_[tag];
      const WallMicros due = st.last.time + intervalMicros(tags_[tag]);
      if (st.held && at < due) {
        still.push_back(tag);
        continue;
      }
      st.queued = false;
      if (!st.held) continue;
      st.held = false;
      // The value it held when the interval ended, stamped then: samples
      // are never closer than the interval.
      TrendSample s = st.pending;
      s.time = due;
      record(tag, s);
    }
    heldBack_ = std::move(still);
  }
  batch_.tick(now());
}

void TrendRecorder::setBand(const std::string& name, std::optional<double> low,
                            std::optional<double> high) {
  for (TrendTag& t : tags_)
    if (t.name == name) {
      t.bandLow = low;
      t.bandHigh = high;
    }
}

Result<void> TrendRecorder::flush() {
  return batch_.flush(now());
}

void TrendRecorder::writeOnWorker(std::function<void(std::function<void()>)> post) {
  batch_.writeOnWorker(std::move(post));
}

void TrendRecorder::drain() {
  batch_.drain();
}

}  // namespace morvantis
