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
    WallMicros since = 0;
    std::vector<std::size_t> tags;       // its tags with an address, in poller order
    std::vector<std::size_t> qualities;  // quality tags of those
    // Its own for a PLC over TCP; the bus's, shared with the pollers, on a
    // serial line.
    std::shared_ptr<SharedLink> writer;
    // Filled by the poller's thread, emptied by the runtime's.
    std::unique_ptr<PollMailbox> mailbox = std::make_unique<PollMailbox>();
  };

  State(TagMap m, Clock& c) : map(std::move(m)), tags(map.tags.size()), clock(c) {
    std::unordered_map<std::string, std::shared_ptr<SharedLink>> buses;
    for (std::size_t p = 0; p < map.plcs.size(); ++p) {
      const PlcConfig& c = map.plcs[p];
      plcs.emplace_back();
      plcs.back().since = clock.wallNow();
      plcs.back().linkError = "PLC " + c.name + " is not polled yet";
      if (c.rtu) {
        auto& bus = buses[c.rtu->device];
        if (!bus) bus = std::make_shared<SharedLink>(c);
        plcs.back().writer = bus;
      } else {
        plcs.back().writer = std::make_shared<SharedLink>(c);
      }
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
    if (changed) plc.since = clock.wallNow();
    // A write must not go out over a link that the poller found broken; a
    // bus stays the poller's to close.
    if ((!r.linkUp || m.linkLost) && !map.plcs[p].rtu) plc.writer->connection.close();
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
    return {c.name, c.address(), plcs[p].linkUp, plcs[p].linkUp ? std::string() : plcs[p].linkError,
            plcs[p].since};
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
  Clock& clock;                     // the dispatcher's: when a link changed
};

ModbusChannel::ModbusChannel(TagMap map, Dispatcher& dispatcher)
    : state_(std::make_shared<State>(std::move(map), dispatcher.clock())), dispatcher_(dispatcher) {
  const TagMap& m = state_->map;
  const Clock::TimePoint epoch = dispatcher.clock().now();
  for (std::size_t p = 0; p < m.plcs.size(); ++p) {
    std::vector<TagConfig> tags;
    for (std::size_t i : state_->plcs[p].tags) tags.push_back(m.tags[i]);
    // The PLCs of one serial bus poll over the link their writes use.
    std::shared_ptr<SharedLink> link;
    if (m.plcs[p].rtu) link = state_->plcs[p].writer;
    pollers_.push_back(std::make_unique<PlcPoller>(m.plcs[p], std::move(tags), state_->writes,
                                                   dispatcher.clock(), std::move(link)));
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
  State::Tag& t = s.tags[it->second];
  const PlcConfig& config = s.map.plcs[tag.plc];
  const std::string peer = peerOf(config);
  // On a bus the write waits for the poller's request on the line to end.
  std::unique_lock turn(plc.writer->mutex);
  ModbusConnection& writer = plc.writer->connection;
  writer.setUnit(config.unit);
  std::string context = "Writing '" + name + "' failed: " + peer;
  // Until the poller has looked again, the next writes fail at once instead
  // of each waiting for its own timeout.
  auto linkLost = [&](const std::string& why) {
    plc.linkUp = false;
    plc.linkError = peer + ": " + why;
    pollers_[tag.plc]->reportNext();
  };
  // A link the PLC closed since the last write would swallow this one.
  if (writer.stale()) {
    if (auto e = writer.connect()) {
      linkLost(e->text);
      throw toFailure(*e, failures::kWriteFailed, context);
    }
  }
  const ReadRequest written{tag.table, tag.address, static_cast<std::uint16_t>(words.size())};
  // What the PLC holds now, read once over a link that answers: shown in
  // place of what was sent, and told.
  auto readBack = [&]() -> std::optional<Words> {
    if (!writer.connected() && (writer.serial() || writer.connect())) return std::nullopt;
    Words held;
    if (writer.read(written, held)) return std::nullopt;
    t.writtenAt = ++s.writes;
    t.value = decodeTag(tag, held.data());
    s.send(it->second, t.value);
    return held;
  };
  auto unconfirmed = [&](const std::string& why, const std::optional<Words>& held,
                         bool maybe = true) {
    std::string holds;
    if (held) {
      try {
        holds = "; the PLC now holds " + decodeTag(tag, held->data()).toString();
      } catch (const Failure&) {
        holds = "; the PLC now holds a value that is no number";
      }
    }
    return Failure(failures::kWriteUnconfirmed,
                   "Writing '" + name + "': " + peer + ": " + why +
                       (maybe ? "; it may or may not have been written" : "") +
                       ", check the machine" + holds,
                   "Modbus");
  };
  if (auto e = writer.write(tag.table, tag.address, words, tag.writes)) {
    // Refused before it went out, or by the PLC itself: not written.
    if (e->exception || !e->sent) {
      if (!e->exception) {
        writer.close();
        linkLost(e->text);
      }
      throw toFailure(*e, failures::kWriteFailed, context);
    }
    // It went out and no proper answer came: the PLC may have taken it.
    // Where the PLC answered at all, the link is started afresh (a late
    // answer may follow) and what it holds read once. The poller reports
    // what it reads next even if nothing changed.
    std::optional<Words> held;
    if (e->connectionLost) writer.close();
    if (e->answeredWrongly) held = readBack();
    if (!writer.serial()) writer.close();
    linkLost(e->text);
    throw unconfirmed(e->text, held);
  }
  if (tag.writes.readBack) {
    std::optional<Words> held = readBack();
    if (!held) {
      writer.close();
      linkLost("no answer to reading back a write");
      throw unconfirmed("the PLC confirmed, but reading the value back failed", std::nullopt);
    }
    if (*held != words)
      throw unconfirmed("the PLC confirmed, but reading back found another value", held, false);
    return;
  }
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
    default:
      return {true, t.type == TagType::Int32 || t.type == TagType::UInt32, lowestOf(t.type),
              highestOf(t.type)};
  }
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
  for (auto& plc : state_->plcs) {
    std::lock_guard turn(plc.writer->mutex);
    plc.writer->connection.close();
  }
}

}  // namespace morvantis::modbus
