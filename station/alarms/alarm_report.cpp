/*
 * Turns a time-ordered record of alarm state changes into rates, durations and rankings, and
 * prints them as text or CSV. One pass over the rows classifies the transitions and keeps running
 * state per rule; a second pass over the rules closes what is still active at the range's end and
 * fills the lists, which are then sorted. Rows must come oldest first, since the default range,
 * the one-minute window and the durations all rest on that order.
 */
#include "station/alarms/alarm_report.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iomanip>
#include <map>

#include "platform/wall_time.h"

namespace morvantis {

namespace {

constexpr std::int64_t kTenMinutes = 600'000'000;
constexpr std::int64_t kMinute = 60'000'000;
constexpr std::int64_t kDay = 86'400'000'000;

// Coming back from Unknown is left out: the alarm may have been active all along, so hearing its
// PLC again is no new activation.
bool isActivation(const AlarmRecord& r) {
  return r.to == AlarmState::Unacknowledged && !alarmActive(r.from) &&
         r.from != AlarmState::Unknown;
}

bool isReturn(const AlarmRecord& r) {
  return alarmActive(r.from) &&
         (r.to == AlarmState::Normal || r.to == AlarmState::ReturnedUnacked ||
          r.to == AlarmState::Latched);
}

// Needs a name in `who`, so a change nobody is named for gives no response time.
bool isAcknowledgement(const AlarmRecord& r) {
  if (r.who.empty()) return false;
  return (r.from == AlarmState::Unacknowledged && r.to == AlarmState::Acknowledged) ||
         ((r.from == AlarmState::ReturnedUnacked || r.from == AlarmState::Latched) &&
          r.to == AlarmState::Normal);
}

// The nearest-rank percentile of sorted `v`.
double percentile(const std::vector<double>& v, double p) {
  // With 7 values and p 0.9 the product 6.3 rounds up to rank 7, index 6. `v` must not be empty,
  // as there would be no element to return.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

std::string stamp(std::int64_t micros) {
  return formatWallTime(micros, 3);
}

// Running state of one rule; the optional times are set only while an active stretch or a wait for
// acknowledgement is open.
struct PerRule {
  std::string source;
  int count = 0;
  std::deque<std::int64_t> minute;
  int mostInMinute = 0;
  std::optional<std::int64_t> activeSince, awaitingAck;
  AlarmState last = AlarmState::Normal;
};

}  // namespace

AlarmReport AlarmReport::of(const std::vector<AlarmRecord>& rows, std::int64_t from,
                            std::int64_t to, Options options) {
  AlarmReport out;
  if (from >= to && !rows.empty()) {
    // Rounds down to a multiple of ten minutes: a first row at 1,500,000,000 gives 1,200,000,000.
    // The end is exclusive, so one microsecond more keeps the last row in.
    from = rows.front().micros - rows.front().micros % kTenMinutes;
    to = rows.back().micros + 1;
  }
  out.from = from;
  out.to = to;
  // Rounds up, so 25 minutes make 3 periods. At least 1 keeps the divisions and the search for the
  // peak valid when the range is empty.
  out.periods =
      static_cast<int>(std::max<std::int64_t>(1, (to - from + kTenMinutes - 1) / kTenMinutes));
  std::vector<int> perPeriod(static_cast<std::size_t>(out.periods));
  std::map<int, PerRule> rules;
  std::vector<double> ackSeconds;
  // Exactly 24 hours is not listed, 25 hours is. It runs for each stretch that ends, so one rule
  // may be listed several times.
  auto standing = [&](int rule, PerRule& p, std::int64_t end) {
    if (p.activeSince && end - *p.activeSince > kDay)
      out.standing.push_back(
          {rule, p.source, static_cast<double>(end - *p.activeSince) / 3'600'000'000.0});
  };
  for (const AlarmRecord& r : rows) {
    if (r.micros < from || r.micros >= to) continue;
    PerRule& p = rules[r.rule];
    p.source = r.source;
    p.last = r.to;
    if (r.to == AlarmState::Shelved && r.from != AlarmState::Shelved) ++out.shelvings;
    if (r.to == AlarmState::OutOfService && r.from != AlarmState::OutOfService) ++out.outOfServices;
    if (isActivation(r)) {
      ++out.activations;
      ++p.count;
      // In bounds because the row lies in [from, to) and the number of periods was rounded up.
      ++perPeriod[static_cast<std::size_t>((r.micros - from) / kTenMinutes)];
      if (r.priority >= 1 && r.priority <= 4) ++out.byPriority[r.priority];
      // With activations at 0, 30 and 60 s, the last drops the one at 0 and leaves 2. The time
      // just pushed always stays, so front() is valid.
      p.minute.push_back(r.micros);
      while (p.minute.front() <= r.micros - kMinute) p.minute.pop_front();
      p.mostInMinute = std::max(p.mostInMinute, static_cast<int>(p.minute.size()));
      // An open stretch keeps its first time, while the wait restarts at each activation: active
      // at 10 s, returned, active again at 30 s and acknowledged at 45 s gives 15 s.
      if (!p.activeSince) p.activeSince = r.micros;
      p.awaitingAck = r.micros;
    }
    // Unknown does not end a stretch, but shelving or taking out of service does. The stretch must
    // be listed before its start is cleared.
    if (isReturn(r) || (!alarmActive(r.to) && r.to != AlarmState::Unknown)) {
      standing(r.rule, p, r.micros);
      p.activeSince.reset();
    }
    // Must come before the clearing below, since ReturnedUnacked to Normal both ends the wait and
    // yields its time.
    if (isAcknowledgement(r) && p.awaitingAck) {
      ackSeconds.push_back(static_cast<double>(r.micros - *p.awaitingAck) / 1e6);
      p.awaitingAck.reset();
    }
    // Drops a wait that ended without a named acknowledgement, such as by shelving, so that a
    // later one is not measured from an old activation.
    if (!alarmNeedsAck(r.to) && r.to != AlarmState::Acknowledged && r.to != AlarmState::Unknown)
      p.awaitingAck.reset();
  }
  for (auto& [rule, p] : rules) {
    standing(rule, p, to);
    if (p.count > 0) out.top.push_back({rule, p.source, p.count});
    if (p.mostInMinute > options.chatterPerMinute)
      out.chattering.push_back({rule, p.source, p.mostInMinute});
    // Judged by the rule's last row in the range; a rule without rows there is not in the map and
    // so not counted.
    if (p.last == AlarmState::Shelved) ++out.shelvedAtEnd;
    if (p.last == AlarmState::OutOfService) ++out.outOfServiceAtEnd;
  }
  // Ties go to the lower rule number, which keeps the order the same from run to run.
  auto byCount = [](const RuleCount& a, const RuleCount& b) {
    return a.count != b.count ? a.count > b.count : a.rule < b.rule;
  };
  std::sort(out.top.begin(), out.top.end(), byCount);
  if (out.top.size() > 10) out.top.resize(10);
  std::sort(out.chattering.begin(), out.chattering.end(), byCount);
  std::sort(out.standing.begin(), out.standing.end(),
            [](const Standing& a, const Standing& b) { return a.hours > b.hours; });
  out.averagePer10Min = static_cast<double>(out.activations) / out.periods;
  out.peakPer10Min = *std::max_element(perPeriod.begin(), perPeriod.end());
  // With the default limit a period needs 11 activations to count; 3 such periods among 144 give
  // about 0.021.
  out.floodShare =
      static_cast<double>(std::count_if(perPeriod.begin(), perPeriod.end(),
                                        [&](int n) { return n > options.floodPer10Min; })) /
      out.periods;
  // Shares are of the activations with priority 1 to 4, so others, though counted in
  // `activations`, do not dilute them.
  const int ranked = out.byPriority[1] + out.byPriority[2] + out.byPriority[3] + out.byPriority[4];
  if (ranked > 0) {
    out.high = static_cast<double>(out.byPriority[1] + out.byPriority[2]) / ranked;
    out.medium = static_cast<double>(out.byPriority[3]) / ranked;
    out.low = static_cast<double>(out.byPriority[4]) / ranked;
  }
  out.acknowledged = static_cast<int>(ackSeconds.size());
  if (!ackSeconds.empty()) {
    std::sort(ackSeconds.begin(), ackSeconds.end());
    out.ackMedianSeconds = percentile(ackSeconds, 0.5);
    out.ackP90Seconds = percentile(ackSeconds, 0.9);
  }
  return out;
}

void AlarmReport::writeText(std::ostream& out) const {
  // Rounds to a tenth of a percent: 0.1234 becomes 123.4, then 123, then 12.3.
  auto pct = [](double share) { return std::round(share * 1000) / 10; };
  out << std::fixed << std::setprecision(1);
  out << "alarms from " << stamp(from) << " to " << stamp(to) << " (" << periods
      << " periods of 10 minutes)\n";
  out << "activations: " << activations << "\n";
  out << "per 10 minutes: average " << averagePer10Min << ", peak " << peakPer10Min << "\n";
  out << "periods in flood: " << pct(floodShare) << " %\n";
  out << "most frequent:\n";
  for (const RuleCount& r : top)
    out << "  " << r.count << "  alarm " << r.rule << " " << r.source << "\n";
  out << "chattering:" << (chattering.empty() ? " none" : "") << "\n";
  for (const RuleCount& r : chattering)
    out << "  " << r.count << " in a minute  alarm " << r.rule << " " << r.source << "\n";
  out << "standing (over 24 h):" << (standing.empty() ? " none" : "") << "\n";
  for (const Standing& s : standing)
    out << "  " << s.hours << " h  alarm " << s.rule << " " << s.source << "\n";
  out << "shelved: " << shelvings << " times, " << shelvedAtEnd << " at the end\n";
  out << "out of service: " << outOfServices << " times, " << outOfServiceAtEnd << " at the end\n";
  out << "priorities: 1: " << byPriority[1] << ", 2: " << byPriority[2] << ", 3: " << byPriority[3]
      << ", 4: " << byPriority[4] << "\n";
  out << "  high (1-2) " << pct(high) << " % (aim 5 %), medium (3) " << pct(medium)
      << " % (aim 15 %), low (4) " << pct(low) << " % (aim 80 %)\n";
  out << "acknowledged: " << acknowledged;
  // Both percentiles are set together, so testing the median covers the other.
  if (ackMedianSeconds)
    out << ", after median " << *ackMedianSeconds << " s, p90 " << *ackP90Seconds << " s";
  out << "\n";
}

void AlarmReport::writeCsv(std::ostream& out) const {
  out << std::setprecision(10);
  out << "figure,rule,source,value\n";
  // Leaves rule and source empty to keep the header's four columns, as in periods,,,144.
  auto row = [&](const std::string& figure, const auto& value) {
    out << figure << ",,," << value << "\n";
  };
  // Doubles a quote inside the field, so a"b becomes "a""b", and a comma in a source does not
  // split the row.
  auto quoted = [](const std::string& s) {
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  row("from", stamp(from));
  row("to", stamp(to));
  row("periods", periods);
  row("activations", activations);
  row("average per 10 min", averagePer10Min);
  row("peak per 10 min", peakPer10Min);
  row("flood share", floodShare);
  for (const RuleCount& r : top)
    out << "frequent," << r.rule << "," << quoted(r.source) << "," << r.count << "\n";
  for (const RuleCount& r : chattering)
    out << "chattering," << r.rule << "," << quoted(r.source) << "," << r.count << "\n";
  for (const Standing& s : standing)
    out << "standing hours," << s.rule << "," << quoted(s.source) << "," << s.hours << "\n";
  row("shelvings", shelvings);
  row("shelved at end", shelvedAtEnd);
  row("out of service", outOfServices);
  row("out of service at end", outOfServiceAtEnd);
  for (int p = 1; p <= 4; ++p) row("priority " + std::to_string(p), byPriority[p]);
  row("high share", high);
  row("medium share", medium);
  row("low share", low);
  row("acknowledged", acknowledged);
  if (ackMedianSeconds) {
    row("ack median s", *ackMedianSeconds);
    row("ack p90 s", *ackP90Seconds);
  }
}

}  // namespace morvantis
