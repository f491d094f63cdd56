/*
 * Writes the recorded samples of several tags as one CSV table and splits the tag list that names
 * them. All samples are gathered and sorted in memory before the header goes out, so an unknown
 * tag or a failed read leaves the stream untouched.
 */
#include "station/trends/trend_export.h"

#include <algorithm>
#include <charconv>

#include "platform/wall_time.h"

namespace morvantis {

namespace {

std::string exact(double v) {
  // The shortest text that reads back as the same double.
  char text[32];
  // to_chars writes no closing zero, hence the end pointer below; the longest double takes 24
  // characters.
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// A tag's name as one CSV field.
std::string field(const std::string& s) {
  // Quoted only when it must be, with inner quotes doubled: a,"b becomes "a,""b".
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

Result<void> writeTrendCsv(TrendStore& store, const std::vector<std::string>& tags, WallMicros from,
                           WallMicros to, std::ostream& out) {
  MORVANTIS_TRY_VOID(store.knows(tags));
  struct Line {
    TrendSample s;
    std::size_t tag;
  };
  std::vector<Line> lines;
  for (std::size_t i = 0; i < tags.size(); ++i)
    for (const TrendSample& s : MORVANTIS_TRY(store.samples(tags[i], from, to)))
      lines.push_back({s, i});
  // Stable, so samples of the same time keep the order of the tags asked for.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.s.time < b.s.time; });
  out << "time,tag,value,quality\n";
  for (const Line& l : lines)
    out << formatWallTime(l.s.time) << ',' << field(tags[l.tag]) << ','
        << (l.s.good ? exact(l.s.value) : std::string()) << ',' << (l.s.good ? "good" : "bad")
        << '\n';
  return {};
}

Result<std::vector<std::string>> trendTagList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // Also reached by an empty text and by a trailing comma: after "a," the rest is empty.
    if (name.empty()) return Error::of("a tag's name expected between the commas, not a blank");
    out.push_back(std::move(name));
    if (comma == std::string::npos) return out;
    at = comma + 1;
  }
}

}  // namespace morvantis
