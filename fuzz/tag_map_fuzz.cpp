// Fuzzes the tag map reader (and through it the positioned JSON reader).
// Input: the map's text. What the reader accepts must be JSON to
// nlohmann-json too and a map the channel can poll; what it refuses must
// come back as an error that points into the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "runtime/channels/modbus/tag_map.h"

namespace {

using namespace morvantis::modbus;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "tag map fuzz: %s\n", what);
    std::abort();
  }
}

int lines(const std::string& text) {
  int n = 1;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto map = parseTagMap(text, "fuzz.json");
  if (!map) {
    const morvantis::Error& e = map.error();
    check(e.file == "fuzz.json", "error names another file");
    check(e.line >= 1 && e.line <= lines(text), "error line outside the text");
    check(e.column >= 1 && static_cast<std::size_t>(e.column) <= size + 1,
          "error column outside the text");
    check(!e.message.empty(), "error without a message");
    return 0;
  }
  check(nlohmann::json::accept(text), "accepted what is no JSON");
  check(!map->plcs.empty() || map->tags.empty(), "tags without a PLC");
  for (const TagConfig& t : map->tags) {
    if (t.qualityOf) {
      check(*t.qualityOf < map->tags.size(), "quality of no tag");
      check(!map->tags[*t.qualityOf].qualityOf, "quality of a quality tag");
      continue;
    }
    check(t.plc < map->plcs.size(), "tag of no PLC");
    check(t.address + t.width() <= 65536, "tag past the last address");
    check(isRegisterTable(t.table) || t.type == TagType::Bool, "bits read as registers");
  }
  return 0;
}
