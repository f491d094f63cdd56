/*
 * Turns history times into text and back, on a scale of microseconds since 1970 UTC. Parsing first
 * tries the relative forms ("now", "-N" with a unit), which need nothing but `now`, and then reads
 * a date and time field by field from left to right. What follows the fields decides the zone:
 * nothing means local time, otherwise Z or an offset. Text that does not fit comes back as an
 * Error quoting it.
 */
#include "station/history/wall_time.h"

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
  return sys_days(year(y) / month(m) / day(d)).time_since_epoch().count();
}

}  // namespace

std::string formatWallTime(WallMicros t) {
  using namespace std::chrono;
  // Rounding down to the day, not towards zero, keeps times before 1970 right: -1 becomes day -1
  // and 23:59:59.999999, that is 1969-12-31T23:59:59.999999Z.
  const sys_time<microseconds> at{microseconds(t)};
  const auto days = floor<std::chrono::days>(at);
  const year_month_day ymd{days};
  const hh_mm_ss hms{at - days};
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()),
                static_cast<long long>(hms.subseconds().count()));
  return out;
}

Result<WallMicros> parseWallTime(const std::string& text, WallMicros now) {
  if (text == "now") return now;
  if (text.size() >= 3 && text[0] == '-') {
    std::size_t i = 1;
    long long n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           n < 1'000'000'000)
      n = n * 10 + (text[i++] - '0');
    // Exactly one character must follow at least one digit. "-90s" stops at i = 3 of 4 with n = 90
    // and gives `now` less 90,000,000 microseconds.
    if (i + 1 != text.size() || i == 1) return expected(text);
    const char unit = text[i];
    const WallMicros per = unit == 's'   ? kSecond
                           : unit == 'm' ? 60 * kSecond
                           : unit == 'h' ? 3600 * kSecond
                           : unit == 'd' ? 86400 * kSecond
                                         : 0;
    if (!per) return expected(text);
    return now - static_cast<WallMicros>(n) * per;
  }

  // Fixed fields: each a run of digits of its width.
  std::size_t at = 0;
  bool ok = true;
  // `at` is the shared reading position and `ok` the shared verdict. A field that is too short
  // clears `ok`, and the later reads are then skipped, so one test at the end covers them all.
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
      // ".25" reads 25 in two places and is filled up to 250000. A seventh digit stays unread and
      // is refused below as no zone.
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && places < 6) {
        micros = micros * 10 + (text[at++] - '0');
        ++places;
      }
      if (places == 0) ok = false;
      for (; places < 6; ++places) micros *= 10;
    }
  }
  if (!ok) return expected(text);
  using namespace std::chrono;
  // The fields hold digits only, so upper bounds are enough. This refuses 02-30, and also a leap
  // second written as 60.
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
    // A negative value leaves it to mktime to find out whether summer time held at that moment.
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
  // A zone ahead of UTC reads later, so its offset is taken away: 13:05+01:00 is 12:05Z.
  const WallMicros offset = (oh * 3600 + om * 60) * kSecond;
  return sign == '+' ? clock - offset : clock + offset;
}

}  // namespace morvantis
