// Fuzzes the ini reader. Input: a section name line, an entry name line, then
// the file's bytes. The reader's store is checked against a plain splitting
// of the same bytes, and every answer must be the rest of a stored line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostkit/standard_host.h"
#include "panel/module_state.h"

namespace {

using morvantis::IniReader;

std::string nextLine(std::string& rest) {
  const auto nl = rest.find('\n');
  std::string line = rest.substr(0, nl);
  rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
  return line;
}

// Lines end at CR, CR LF or LF; the last line needs no end.
std::vector<std::string> split(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      cur += c;
      open = true;
    }
  }
  if (open) lines.push_back(cur);
  return lines;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "ini reader fuzz: %s\n", what);
    std::abort();
  }
}

morvantis::StandardHost& host() {
  static morvantis::StandardHost h(morvantis::StandardHost::Config{"/", 1, 15, 15});
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The file every run writes, removed when the fuzzer ends.
  static const struct Scratch {
    std::string path = "/tmp/morvantis-fuzz-ini-" + std::to_string(::getpid());
    ~Scratch() { std::remove(path.c_str()); }
  } scratch;
  const std::string& file = scratch.path;
  std::string rest(reinterpret_cast<const char*>(data), size);
  const std::string section = nextLine(rest);
  const std::string entry = nextLine(rest);

  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(rest.data(), 1, rest.size(), f);
    std::fclose(f);
  } else {
    return 0;
  }

  morvantis::ModuleState& m = morvantis::modul();
  m.host = &host();
  int messages = 0;
  morvantis::Subscription heard =
      host().onMessageBox.listen([&](const std::string&, const std::string&) { ++messages; });

  IniReader& ini = m.ini;
  const bool read = ini.OpenIni(file, false, true);
  const std::vector<std::string> lines = split(rest);
  check(ini.iniAnzahlZeilen >= 0 && ini.iniAnzahlZeilen <= IniReader::kMaxZeilen, "count");
  check(read == (lines.size() <= static_cast<std::size_t>(IniReader::kMaxZeilen)), "result");
  if (read) {
    check(static_cast<std::size_t>(ini.iniAnzahlZeilen) == lines.size(), "line count");
    for (std::size_t k = 0; k < lines.size(); ++k)
      check(ini.iniZeilen[k + 1] == lines[k], "stored line");
  }

  const std::string value = ini.InputIniString(section, entry, true);
  bool found = false;
  for (int k = 1; k <= ini.iniAnzahlZeilen && !found; ++k) {
    const std::string& z = ini.iniZeilen[static_cast<std::size_t>(k)];
    found = z.size() == entry.size() + 1 + value.size() &&
            z.compare(entry.size() + 1, std::string::npos, value) == 0;
  }
  check(found || (value.empty() && messages <= 1), "answer is no line's value");
  const bool yes = ini.InputIniBoolean(section, entry, false);
  check(!yes || value.size() == 4, "boolean");
  ini.CloseIni();
  check(!ini.iniOffen, "closed");
  return 0;
}
