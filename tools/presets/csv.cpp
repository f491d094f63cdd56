/*
 * Turns CSV text into records by one forward scan and writes single fields back in matching form.
 * parseCsv moves one index over the content and keeps a line count beside it, which its lambdas
 * share, so every step past a line break must also raise the count.
 */
#include "tools/presets/csv.h"

namespace morvantis::presets {

std::vector<CsvRecord> parseCsv(const std::string& content, const std::string& fileName) {
  std::vector<CsvRecord> records;
  std::size_t i = 0;
  const std::size_t n = content.size();
  // On a file shorter than three bytes compare takes what there is and finds no match.
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  int line = 1;

  auto fail = [&](int at, const std::string& what) {
    throw CsvError(fileName + ":" + std::to_string(at) + ": " + what);
  };
  // A CR counts only with an LF behind it; a lone one is refused in an unquoted field but kept in
  // a quoted one.
  auto atLineEnd = [&](std::size_t k) {
    return k < n &&
           (content[k] == '\n' || (content[k] == '\r' && k + 1 < n && content[k + 1] == '\n'));
  };
  auto skipLineEnd = [&] {
    i += content[i] == '\r' ? 2 : 1;
    ++line;
  };

  while (i < n) {
    if (atLineEnd(i)) {  // an empty line
      skipLineEnd();
      continue;
    }
    CsvRecord rec;
    rec.line = line;
    for (;;) {
      CsvField f;
      if (i < n && content[i] == '"') {
        f.quoted = true;
        // Kept apart since `line` moves on inside the field.
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= n)
            fail(opened, "column " + std::to_string(rec.fields.size() + 1) +
                             ": expected a closing '\"' for the field opened on this line");
          if (content[i] == '"') {
            if (i + 1 < n && content[i + 1] == '"') {
              f.text += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (content[i] == '\n') ++line;
          f.text += content[i++];
        }
        if (i < n && content[i] != ',' && !atLineEnd(i))
          fail(line, "column " + std::to_string(rec.fields.size() + 1) +
                         ": expected ',' or the end of the line after the closing '\"'");
      } else {
        while (i < n && content[i] != ',' && !atLineEnd(i)) {
          if (content[i] == '"')
            fail(line, "column " + std::to_string(rec.fields.size() + 1) +
                           ": expected no '\"' inside a field that is not quoted");
          if (content[i] == '\r')
            fail(line, "column " + std::to_string(rec.fields.size() + 1) +
                           ": expected CR LF or LF, found a lone CR");
          f.text += content[i++];
        }
      }
      rec.fields.push_back(std::move(f));
      // After a comma another field is due even at the end: "a," gives "a" and an empty one.
      if (i < n && content[i] == ',') {
        ++i;
        continue;
      }
      if (i < n) skipLineEnd();
      break;
    }
    records.push_back(std::move(rec));
  }
  return records;
}

// Inner quotes are doubled, so a"b becomes "a""b", which parseCsv reads back as a"b.
std::string csvField(const std::string& text, bool quote) {
  if (!quote && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace morvantis::presets
