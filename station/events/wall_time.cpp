/*
 * Turns the movement of an injected clock into wall time and converts such times to and from UTC
 * text. The constructor pairs one clock reading with one wall time, and now() adds only what the
 * clock has moved since, without reading the system clock again. Parsing first tries a
 * fixed-layout reader and falls back to the C library's scanner for other spellings. The Clock is
 * held by pointer and must outlive the object.
 */
#include "station/events/wall_time.h"

#include <cstdio>
#include <ctime>

namespace morvantis {

using namespace std::chrono;

WallTime::WallTime(Clock& clock, TimePoint at)
    : clock_(&clock), clockAt_(clock.now()), wallAt_(at) {}

WallTime::TimePoint WallTime::now() const {
  return wallAt_ + duration_cast<system_clock::duration>(clock_->now() - clockAt_);
}

std::string WallTime::text(TimePoint t) {
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  // Division truncates towards zero, so a time before 1970 with a fraction needs one second less:
  // -1 ms gives second -1 and rest 999.
  std::time_t secs = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int rest = static_cast<int>(((ms % 1000) + 1000) % 1000);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, rest);
  return buf;
}

namespace {

// The form text() writes, read without the C library: a station reads
// thousands of these at its start. Anything else goes the general way.
std::optional<WallTime::TimePoint> parseWritten(const std::string& text) {
  static constexpr char kForm[] = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != sizeof kForm - 1) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (kForm[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kForm[i]) return std::nullopt;
  auto number = [&](std::size_t at, std::size_t digits) {
    int n = 0;
    for (std::size_t i = at; i < at + digits; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  const int month = number(5, 2);
  if (month < 1 || month > 12) return std::nullopt;
  // Day, hour, minute and second beyond their range carry over, as timegm does.
  const sys_days first = year{number(0, 4)} / std::chrono::month{unsigned(month)} / 1;
  // Counting from the month's first day lets an excess day run on: 2026-02-30 is 1 February plus
  // 29 days, 2 March.
  return time_point_cast<system_clock::duration>(first) + days{number(8, 2) - 1} +
         hours{number(11, 2)} + minutes{number(14, 2)} + seconds{number(17, 2)} +
         milliseconds{number(20, 3)};
}

}  // namespace

std::optional<WallTime::TimePoint> WallTime::parse(const std::string& text) {
  if (auto written = parseWritten(text)) return written;
  std::tm utc{};
  int ms = 0, used = 0;
  // %n is not counted in the 7 and is reached only after the Z; used stays 0 without it, so a
  // missing Z or trailing text fails the length check.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%n", &utc.tm_year, &utc.tm_mon,
                  &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &ms, &used) != 7 ||
      static_cast<std::size_t>(used) != text.size())
    return std::nullopt;
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  const std::time_t secs = timegm(&utc);
  return system_clock::from_time_t(secs) + milliseconds(ms);
}

}  // namespace morvantis
