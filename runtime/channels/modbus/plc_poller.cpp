#include "runtime/channels/modbus/plc_poller.h"

#include <algorithm>

namespace morvantis::modbus {

namespace {

using std::chrono::milliseconds;

// The first pause after a lost link; it doubles up to the PLC's maximum.
constexpr milliseconds kFirstRetry{100};

PollPlan planFor(const std::vector<TagConfig>& tags) {
  std::vector<const TagConfig*> pointers;
  for (const auto& t : tags) pointers.push_back(&t);
  return planPolls(pointers);
}

}  // namespace

PlcPoller::PlcPoller(PlcConfig plc, std::vector<TagConfig> tags,
                     const std::atomic<std::uint64_t>& writes, Clock& clock,
                     std::shared_ptr<SharedLink> link)
    : plc_(std::move(plc)),
      tags_(std::move(tags)),
      plan_(planFor(tags_)),
      writes_(writes),
      clock_(clock),
      link_(link ? std::move(link) : std::make_shared<SharedLink>(plc_)),
      connection_(link_->connection),
      peer_(peerOf(plc_)),
      data_(plan_.requests.size()),
      previous_(plan_.requests.size()),
      errors_(plan_.requests.size()),
      codes_(plan_.requests.size()),
      previousCodes_(plan_.requests.size()) {}

PlcPoller::~PlcPoller() {
  stop();
}

void PlcPoller::start(Deliver first, Deliver later) {
  thread_ = std::thread(&PlcPoller::run, this, std::move(first), std::move(later));
}

void PlcPoller::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PlcPoller::pause(Clock::TimePoint until) {
  // Due already (poll_ms 0, or a cycle longer than the period): a wait on
  // the condition would only cost a system call per cycle.
  if (until <= clock_.now()) return !stopping_;
  std::unique_lock lock(mutex_);
  return !clock_.waitUntil(lock, wake_, until, [&] { return stopping_.load(); });
}

PollResult PlcPoller::linkDown(const ModbusError& error) const {
  PollResult r;
  r.linkUp = false;
  r.linkError = peer_ + ": " + error.text;
  r.writesBefore = writes_.load();
  r.tags.assign(tags_.size(), TagReading{false, Value(), r.linkError});
  return r;
}

std::optional<PollResult> PlcPoller::cycle() {
  std::uint64_t writes = writes_.load();
  for (std::size_t i = 0; i < plan_.requests.size(); ++i) {
    {
      std::lock_guard turn(link_->mutex);
      // Another PLC of the bus may have found the line gone meanwhile.
      if (!connection_.connected()) {
        havePrevious_ = false;
        return linkDown({0, "the serial line was closed", false});
      }
      connection_.setUnit(plc_.unit);
      errors_[i] = connection_.read(plan_.requests[i], data_[i]);
      if (errors_[i] && !errors_[i]->exception && errors_[i]->connectionLost)
        // A late answer would be taken for the next one: start afresh.
        connection_.close();
    }
    if (errors_[i] && !errors_[i]->exception) {
      unitDown_ = connection_.serial() && !errors_[i]->connectionLost;
      havePrevious_ = false;
      return linkDown(*errors_[i]);
    }
    codes_[i] = errors_[i] ? errors_[i]->code : 0;
  }
  if (havePrevious_ && writes == previousWrites_ && codes_ == previousCodes_ && data_ == previous_)
    return std::nullopt;
  havePrevious_ = true;
  previousWrites_ = writes;
  previousCodes_.swap(codes_);
  // The next cycle reads over the older buffers: no copy, no allocation.
  previous_.swap(data_);

  // Filled in place over a result the runtime is done with.
  PollResult r = reused();
  r.linkUp = true;
  r.linkError.clear();
  r.writesBefore = writes;
  r.tags.resize(tags_.size());
  for (std::size_t t = 0; t < tags_.size(); ++t) {
    const auto& slot = plan_.slots[t];
    TagReading& reading = r.tags[t];
    if (const auto& e = errors_[slot.request]) {
      reading.received = false;
      reading.value = Value();
      reading.error = peer_ + ": " + e->text;
    } else {
      reading.error.clear();
      reading.value =
          decodeTag(tags_[t], previous_[slot.request].data() + slot.offset, &reading.error);
      // A float that is no number is a bad value, not a reading.
      reading.received = reading.error.empty();
      if (!reading.received) reading.error = peer_ + ": " + reading.error;
    }
  }
  return r;
}

void PlcPoller::recycle(PollResult used) {
  std::lock_guard lock(spareMutex_);
  if (used.tags.capacity() > spare_.tags.capacity()) spare_ = std::move(used);
}

PollResult PlcPoller::reused() {
  std::lock_guard lock(spareMutex_);
  PollResult r = std::move(spare_);
  spare_ = PollResult();
  return r;
}

void PlcPoller::run(Deliver first, Deliver later) {
  const milliseconds period{plc_.pollMs};
  const milliseconds longest{plc_.reconnectMaxMs};
  milliseconds backoff = kFirstRetry;
  bool delivered = false;
  // A reading differs from the one before by construction (cycle() returns
  // nothing when the PLC answered as before); a lost link is told again
  // only when its reason changed.
  std::optional<std::string> lastDown;
  std::optional<Clock::TimePoint> due;
  while (!stopping_) {
    auto began = clock_.now();
    Clock::Duration late = due && began > *due ? began - *due : Clock::Duration::zero();
    bool report = reportNext_.exchange(false);
    if (report) havePrevious_ = false;
    std::optional<PollResult> r;
    bool connected;
    {
      std::lock_guard turn(link_->mutex);
      if (!connection_.connected()) {
        if (auto e = connection_.connect()) {
          r = linkDown(*e);
          // Another PLC of the bus may have closed it: what this one read
          // before is no longer on record.
          havePrevious_ = false;
        }
      }
      connected = connection_.connected();
    }
    unitDown_ = false;
    if (connected) r = cycle();
    ++cycles_;
    bool up;
    {
      std::lock_guard turn(link_->mutex);
      up = connection_.connected() && !unitDown_;
    }
    if (observer_) observer_(clock_.now() - began, late);
    due = std::nullopt;
    if (r) {
      bool again = !r->linkUp && lastDown == r->linkError;
      lastDown = r->linkUp ? std::nullopt : std::optional(r->linkError);
      if (!delivered) {
        delivered = true;
        first(std::move(*r));
      } else if (report || !again) {
        later(std::move(*r));
      }
    }
    if (up) {
      backoff = kFirstRetry;
      auto next = began + period;
      if (epoch_ && period.count() > 0 && began >= *epoch_)
        next = *epoch_ + ((began - *epoch_) / period + 1) * period;
      due = next;
      if (!pause(next)) break;
    } else {
      if (!pause(clock_.now() + backoff)) break;
      backoff = std::min(backoff * 2, longest);
    }
  }
  std::lock_guard turn(link_->mutex);
  connection_.close();
}

}  // namespace morvantis::modbus
