/*
 * Turns microseconds since 1970 into the one UTC text form and reads text back, along two paths of
 * different strictness. Stored stamps go first through a hand-written parser for the exact
 * 24-character form and fall back on sscanf and timegm, so that fields beyond their range carry
 * over. Typed times are read by a cursor moving over the text; an impossible date is refused with
 * an Error. The functions share no state: the current time is a parameter, and only a typed time
 * without a zone depends on the system's time zone.
 */
#include "platform/wall_time.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace morvantis {

namespace {

constexpr WallMicros kSecond = 1'000'000;

Error expected(const std::string& text) {
  return Error::of("\"" + text +
                   "\" is no time: expected YYYY-MM-DDTHH:MM[:SS[.ffffff]] with Z, +HH:MM or "
                   "-HH:MM (else local time), \"now\", or -N followed by s, m, h or d");
}

// Days since 1970-01-01 of a proleptic Gregorian date (no time zone involved).
std::int64_t daysOf(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // The calendar types count in 64 bits or close to it and know no zone: 1970-01-02 gives 1. The
  // caller has checked the date already.
  return sys_days(year(y) / month(m) / day(d)).time_since_epoch().count();
}

}  // namespace

// The fraction is cut, not rounded: 250999 microseconds with 3 places is divided by ten three
// times and prints as 250. `places` is also the field's width, so leading zeros stay.
std::string formatWallTime(WallMicros t, int places) {
  using namespace std::chrono;
  // Near the ends of 64 bits the calendar's arithmetic would overflow.
  constexpr WallMicros kYearZero = -62167219200000000;
  if (t < kYearZero || t > kLastWallTime) return "no time (" + std::to_string(t) + " us)";
  const sys_time<microseconds> at{microseconds(t)};
  // Rounding down instead of toward zero keeps the time of day positive before 1970: -1 us gives
  // 1969-12-31 and 23:59:59.999999.
  const auto days = floor<std::chrono::days>(at);
  const year_month_day ymd{days};
  const hh_mm_ss hms{at - days};
  long long fraction = hms.subseconds().count();
  for (int p = places; p < 6; ++p) fraction /= 10;
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%0*lldZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()), places, fraction);
  return out;
}

namespace {

// The form formatWallTime writes with 3 places, read without the C library:
// a station reads thousands of these at its start. Anything else goes the
// general way.
std::optional<WallMicros> readWritten(const std::string& text) {
  // A d stands for one digit, any other character for itself. The closing zero byte is not
  // counted, which leaves 24 characters.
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
  using namespace std::chrono;
  const sys_days first = year{number(0, 4)} / std::chrono::month{unsigned(month)} / 1;
  // Days count from 1, hence the minus 1. 2026-02-30T25:00:00.000Z is 1 February plus 29 days plus
  // 25 hours, so 3 March 01:00.
  const auto at = first + days{number(8, 2) - 1} + hours{number(11, 2)} + minutes{number(14, 2)} +
                  seconds{number(17, 2)} + milliseconds{number(20, 3)};
  return duration_cast<microseconds>(at.time_since_epoch()).count();
}

}  // namespace

std::optional<WallMicros> readWallStamp(const std::string& text) {
  if (auto written = readWritten(text)) return written;
  std::tm utc{};
  int ms = 0, used = 0;
  // %n is not among the seven conversions counted. `used` stays 0 unless the Z matched, and
  // comparing it with the size refuses trailing text.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%n", &utc.tm_year, &utc.tm_mon,
                  &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &ms, &used) != 7 ||
      static_cast<std::size_t>(used) != text.size())
    return std::nullopt;
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  const std::time_t secs = timegm(&utc);
  return static_cast<WallMicros>(secs) * kSecond + WallMicros(ms) * 1000;
}

Result<WallMicros> parseWallTime(const std::string& text, WallMicros now) {
  if (text == "now") return now;
  if (text.size() >= 3 && text[0] == '-') {
    std::size_t i = 1;
    long long n = 0;
    // The bound keeps n below ten thousand million. A digit left over is then taken for the unit
    // and refused.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           n < 1'000'000'000)
      n = n * 10 + (text[i++] - '0');
    if (i + 1 != text.size() || i == 1) return expected(text);
    const char unit = text[i];
    const WallMicros per = unit == 's'   ? kSecond
                           : unit == 'm' ? 60 * kSecond
                           : unit == 'h' ? 3600 * kSecond
                           : unit == 'd' ? 86400 * kSecond
                                         : 0;
    if (!per) return expected(text);
    // Beyond about 31,000 years it is no time the history holds.
    if (static_cast<WallMicros>(n) > 1'000'000'000'000'000'000 / per) return expected(text);
    return now - static_cast<WallMicros>(n) * per;
  }

  // Fixed fields: each a run of digits of its width.
  std::size_t at = 0;
  bool ok = true;
  // A missing digit clears `ok`, and nothing sets it again: the later fields are skipped and one
  // check after them is enough.
  auto digits = [&](std::size_t width) {
    int v = 0;
    for (std::size_t k = 0; k < width; ++k, ++at) {
      if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) {
        ok = false;
        return 0;
      }
      v = v * 10 + (text[at] - '0');
    }
    return v;
  };
  auto sep = [&](char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  };
  const int y = digits(4);
  ok = ok && sep('-');
  const int mo = ok ? digits(2) : 0;
  ok = ok && sep('-');
  const int d = ok ? digits(2) : 0;
  ok = ok && (sep('T') || sep(' '));
  const int h = ok ? digits(2) : 0;
  ok = ok && sep(':');
  const int mi = ok ? digits(2) : 0;
  int s = 0;
  WallMicros micros = 0;
  if (ok && sep(':')) {
    s = digits(2);
    if (ok && sep('.')) {
      int places = 0;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && places < 6) {
        micros = micros * 10 + (text[at++] - '0');
        ++places;
      }
      if (places == 0) ok = false;
      // ".25" reads as 25 and is multiplied by ten four times, giving 250000. A seventh digit
      // stays unread and fails below as a zone.
      for (; places < 6; ++places) micros *= 10;
    }
  }
  if (!ok) return expected(text);
  using namespace std::chrono;
  // Here 30 February is refused, where a stored stamp would carry it over into March.
  if (!year_month_day(year(y), month(unsigned(mo)), day(unsigned(d))).ok() || h > 23 || mi > 59 ||
      s > 59)
    return Error::of("\"" + text + "\" is no valid date and time");
  const WallMicros clock =
      ((daysOf(y, unsigned(mo), unsigned(d)) * 86400) + h * 3600 + mi * 60 + s) * kSecond + micros;

  if (at == text.size()) {
    // Local time: what the system's zone made of that wall clock reading.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 leaves it to mktime to find out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return expected(text);
    return static_cast<WallMicros>(t) * kSecond + micros;
  }
  if (sep('Z') && at == text.size()) return clock;
  const char sign = text[at];
  if (sign != '+' && sign != '-') return expected(text);
  ++at;
  const int oh = digits(2);
  ok = ok && sep(':');
  const int om = ok ? digits(2) : 0;
  if (!ok || at != text.size() || oh > 23 || om > 59) return expected(text);
  const WallMicros offset = (oh * 3600 + om * 60) * kSecond;
  // A zone ahead of UTC is taken off: 13:00+02:00 is 11:00Z.
  return sign == '+' ? clock - offset : clock + offset;
}

}  // namespace morvantis
