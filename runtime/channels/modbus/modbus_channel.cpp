#include "runtime/channels/modbus/modbus_channel.h"

#include <atomic>
#include <chrono>
#include <future>
#include <unordered_map>

#include "platform/failure.h"
#include "runtime/channels/modbus/modbus_connection.h"
#include "runtime/channels/modbus/poll_mailbox.h"
#include "runtime/channels/modbus/tag_values.h"
#include "runtime/variable_store.h"

namespace morvantis::modbus {

// What the runtime's thread knows of the PLCs; touched only there, except
// for the write count that the pollers read.
struct ModbusChannel::State {
  struct Tag {
    Value value;
    bool received = false;
    std::string error = "nothing received yet";
    std::uint64_t writtenAt = 0;  // the write count after this tag was last written
  };
  struct Plc {
    bool linkUp = false;
    bool linkKnown = false;  // a poll result has been applied
    std::string linkError;
    std::chrono::system_clock::time_point since = std::chrono::system_clock::now();
    std::vector<std::size_t> tags;       // its tags with an address, in poller order
    std::vector<std::size_t> qualities;  // quality tags of those
    std::unique_ptr<ModbusConnection> writer;
    // Filled by the poller's thread, emptied by the runtime's.
    std::unique_ptr<PollMailbox> mailbox = std::make_unique<PollMailbox>();
  };

  explicit State(TagMap m) : map(std::move(m)), tags(map.tags.size()) {
    for (std::size_t p = 0; p < map.plcs.size(); ++p) {
      plcs.emplace_back();
      plcs.back().linkError = "PLC " + map.plcs[p].name + " is not polled yet";
      plcs.back().writer = std::make_unique<ModbusConnection>(map.plcs[p]);
    }
    for (std::size_t i = 0; i < map.tags.size(); ++i) {
      const TagConfig& t = map.tags[i];
      byVar.emplace(t.var, i);
      if (t.qualityOf)
        plcs[map.tags[*t.qualityOf].plc].qualities.push_back(i);
      else
        plcs[t.plc].tags.push_back(i);
    }
  }

  void apply(std::size_t p, const PollMailbox::Merged& m) {
    const PollResult& r = m.latest;
    Plc& plc = plcs[p];
    bool changed = plc.linkKnown ? plc.linkUp != r.linkUp : !r.linkUp;
    plc.linkKnown = true;
    plc.linkUp = r.linkUp;
    plc.linkError = r.linkError;
    if (changed) plc.since = std::chrono::system_clock::now();
    // A write must not go out over a link that the poller found broken.
    if (!r.linkUp || m.linkLost) plc.writer->close();
    // A tag that was not received in a cycle merged away: the runtime hears
    // of that before it hears of the value that came after.
    bool lostMeanwhile = false;
    for (std::size_t k = 0; k < plc.tags.size() && k < m.lost.size(); ++k) {
      Tag& t = tags[plc.tags[k]];
      if (m.lost[k] && t.received && r.tags[k].received) {
        t.received = false;
        lostMeanwhile = true;
      }
    }
    if (lostMeanwhile) publishQualities(plc);
    // Values first: when a flag clears, the value it clears for is there.
    for (std::size_t k = 0; k < plc.tags.size(); ++k) {
      Tag& t = tags[plc.tags[k]];
      const TagReading& reading = r.tags[k];
      t.received = reading.received;
      t.error = reading.error;
      if (!reading.received) continue;
      // A cycle that began before a write may have read the old value.
      if (r.writesBefore >= t.writtenAt) t.value = reading.value;
      send(plc.tags[k], t.value);
    }
    publishQualities(plc);
    if (changed && linkChanged) linkChanged(link(p));
  }

  PlcLink link(std::size_t p) const {
    const PlcConfig& c = map.plcs[p];
    return {c.name, c.host + ":" + std::to_string(c.port), plcs[p].linkUp,
            plcs[p].linkUp ? std::string() : plcs[p].linkError, plcs[p].since};
  }

  // Applies what every PLC's mailbox holds; the runtime's thread.
  void handOver() {
    for (std::size_t p = 0; p < plcs.size(); ++p)
      if (auto m = plcs[p].mailbox->take()) {
        apply(p, *m);
        pollers[p]->recycle(std::move(m->latest));
      }
  }

  void publishQualities(const Plc& plc) {
    for (std::size_t q : plc.qualities)
      send(q, Value::boolean(!tags[*map.tags[q].qualityOf].received));
  }

  void send(std::size_t tag, const Value& value) {
    if (store)
      store->set(*slots[tag], value);
    else if (publish)
      publish(map.tags[tag].var, value);
  }

  TagMap map;
  std::unordered_map<std::string, std::size_t> byVar;
  std::vector<Tag> tags;
  std::vector<Plc> plcs;
  std::atomic<std::uint64_t> writes{0};
  // Where values go: a store with each tag's place in it, or `publish`.
  VariableStore* store = nullptr;
  std::vector<VariableStore::Slot*> slots;
  Publish publish;
  LinkChanged linkChanged;
  std::atomic<bool> running{false};
  std::atomic<bool> handOverPosted{false};
  std::vector<PlcPoller*> pollers;  // the channel's, while running
};

ModbusChannel::ModbusChannel(TagMap map, Dispatcher& dispatcher)
    : state_(std::make_shared<State>(std::move(map))), dispatcher_(dispatcher) {
  const TagMap& m = state_->map;
  const Clock::TimePoint epoch = dispatcher.clock().now();
  for (std::size_t p = 0; p < m.plcs.size(); ++p) {
    std::vector<TagConfig> tags;
    for (std::size_t i : state_->plcs[p].tags) tags.push_back(m.tags[i]);
    pollers_.push_back(std::make_unique<PlcPoller>(m.plcs[p], std::move(tags), state_->writes,
                                                   dispatcher.clock()));
    // One grid for all PLCs: their results reach the runtime in few
    // hand-overs, and their threads wake together.
    pollers_.back()->alignTo(epoch);
    state_->pollers.push_back(pollers_.back().get());
  }
}

ModbusChannel::~ModbusChannel() {
  stop();
}

bool ModbusChannel::owns(const std::string& name) const {
  return state_->byVar.count(name) != 0;
}

Value ModbusChannel::read(const std::string& name) {
  State& s = *state_;
  auto it = s.byVar.find(name);
  if (it == s.byVar.end())
    throw Failure(failures::kUndefinedVariable, "Variable '" + name + "' is not defined", "Modbus");
  const TagConfig& tag = s.map.tags[it->second];
  if (tag.qualityOf) return Value::boolean(!s.tags[*tag.qualityOf].received);
  const State::Tag& t = s.tags[it->second];
  if (!t.received)
    throw Failure(failures::kReadFailed, "Reading '" + name + "' failed: " + t.error, "Modbus");
  return t.value;
}

void ModbusChannel::write(const std::string& name, const Value& value) {
  State& s = *state_;
  auto it = s.byVar.find(name);
  if (it == s.byVar.end())
    throw Failure(failures::kUndefinedVariable, "Variable '" + name + "' is not defined", "Modbus");
  const TagConfig& tag = s.map.tags[it->second];
  auto refuse = [&](const std::string& why) {
    return Failure(failures::kWriteFailed, "Writing '" + name + "' failed: " + why, "Modbus");
  };
  if (tag.qualityOf) throw refuse("it tells whether a PLC value is received and is not written");
  if (!isWritable(tag.table))
    throw refuse(std::string("the ") + tableName(tag.table) + " table is read-only");
  Words words = encodeTag(tag, value);

  State::Plc& plc = s.plcs[tag.plc];
  if (!plc.linkUp) throw refuse(plc.linkError);
  ModbusConnection& writer = *plc.writer;
  std::string context = "Writing '" + name + "' failed: " + writer.peer();
  // Until the poller has looked again, the next writes fail at once instead
  // of each waiting for its own timeout.
  auto linkLost = [&](const ModbusError& e) {
    plc.linkUp = false;
    plc.linkError = writer.peer() + ": " + e.text;
    pollers_[tag.plc]->reportNext();
  };
  // A link the PLC closed since the last write would swallow this one.
  if (writer.stale()) {
    if (auto e = writer.connect()) {
      linkLost(*e);
      throw toFailure(*e, failures::kWriteFailed, context);
    }
  }
  if (auto e = writer.write(tag.table, tag.address, words)) {
    if (!e->exception) {
      // The poller reports what it reads next even if nothing changed, so
      // that a write the PLC took without answering shows as soon as the
      // link answers.
      writer.close();
      linkLost(*e);
    }
    if (e->unanswered)
      throw Failure(failures::kWriteUnconfirmed,
                    "Writing '" + name + "': " + writer.peer() + ": " + e->text +
                        "; it may or may not have been written",
                    "Modbus");
    throw toFailure(*e, failures::kWriteFailed, context);
  }
  State::Tag& t = s.tags[it->second];
  t.writtenAt = ++s.writes;
  t.value = decodeTag(tag, words.data());
  s.send(it->second, t.value);
}

void ModbusChannel::start(Publish publish) {
  // A poller runs once; after stop the channel stays stopped.
  if (started_) return;
  started_ = true;
  state_->publish = std::move(publish);
  startPolling();
}

void ModbusChannel::start(VariableStore& store) {
  if (started_) return;
  started_ = true;
  state_->store = &store;
  for (const TagConfig& t : state_->map.tags) state_->slots.push_back(&store.slot(t.var));
  startPolling();
}

void ModbusChannel::startPolling() {
  state_->running = true;
  std::vector<std::future<PollResult>> firsts;
  for (std::size_t p = 0; p < pollers_.size(); ++p) {
    auto promise = std::make_shared<std::promise<PollResult>>();
    firsts.push_back(promise->get_future());
    std::weak_ptr<State> weak = state_;
    Dispatcher* dispatcher = &dispatcher_;
    pollers_[p]->start([promise](PollResult r) { promise->set_value(std::move(r)); },
                       [weak, dispatcher, p, poller = pollers_[p].get()](PollResult r) {
                         auto s = weak.lock();
                         if (!s) return;
                         s->plcs[p].mailbox->offer(r);
                         poller->recycle(std::move(r));
                         // One hand-over at a time serves every PLC.
                         if (s->handOverPosted.exchange(true)) return;
                         dispatcher->post([weak] {
                           auto s = weak.lock();
                           // Running: the channel, and so its pollers, are there.
                           if (!s || !s->running) return;
                           s->handOverPosted = false;
                           s->handOver();
                         });
                       });
  }
  for (std::size_t p = 0; p < firsts.size(); ++p) {
    PollMailbox::Merged first{firsts[p].get(), {}, false};
    state_->apply(p, first);
  }
}

void ModbusChannel::observeCycles(
    const std::function<void(std::size_t plc, Clock::Duration took, Clock::Duration late)>& o) {
  for (std::size_t p = 0; p < pollers_.size(); ++p)
    pollers_[p]->observeCycles(
        [o, p](Clock::Duration took, Clock::Duration late) { o(p, took, late); });
}

std::vector<PlcLink> ModbusChannel::links() const {
  std::vector<PlcLink> all;
  for (std::size_t p = 0; p < state_->plcs.size(); ++p) all.push_back(state_->link(p));
  return all;
}

TagRange ModbusChannel::typeOf(const std::string& name) const {
  auto it = state_->byVar.find(name);
  if (it == state_->byVar.end()) return {};
  const TagConfig& t = state_->map.tags[it->second];
  if (t.qualityOf) return {true, true, -1, 0};
  switch (t.type) {
    case TagType::UInt8:
      return {true, true, 0, 255};
    case TagType::UInt16:
      return {true, true, 0, 65535};
    case TagType::Int16:
      return {true, true, -32768, 32767};
    case TagType::Bool:
      return {true, true, -1, 1};
  }
  return {};
}

std::string ModbusChannel::plcOf(const std::string& name) const {
  auto it = state_->byVar.find(name);
  if (it == state_->byVar.end()) return {};
  const TagConfig& t = state_->map.tags[it->second];
  std::size_t p = t.qualityOf ? state_->map.tags[*t.qualityOf].plc : t.plc;
  return state_->map.plcs[p].name;
}

void ModbusChannel::watchLinks(LinkChanged changed) {
  state_->linkChanged = std::move(changed);
}

void ModbusChannel::stop() {
  state_->running = false;
  for (auto& p : pollers_) p->stop();
  for (auto& plc : state_->plcs) plc.writer->close();
}

}  // namespace morvantis::modbus
