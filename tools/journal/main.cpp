// morvantis-journal: checks and lists a station's journal.
#include <iostream>
#include <string>
#include <vector>

#include "station/audit/write_journal.h"

namespace {

using namespace morvantis;

constexpr const char* kUsage =
    "usage: morvantis-journal verify FILE\n"
    "       morvantis-journal show FILE [--since TIME] [--user NAME] [--csv]\n"
    "  TIME is UTC in the journal's form, as much of it as wanted: 2026-12-24 or "
    "2026-12-24T10:30\n";

int usage(const std::string& why) {
  std::cerr << "morvantis-journal: " << why << "\n" << kUsage;
  return 2;
}

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

const std::vector<std::string> kHeads = {"id",        "time",    "action",   "station",
                                         "user",      "machine", "variable", "field",
                                         "old value", "value",   "level",    "result"};

std::vector<std::string> cells(const WriteJournal::Row& r) {
  const auto& e = r.entry;
  return {std::to_string(r.id), e.time,  e.action,   e.station, e.user,          e.machine,
          e.variable,           e.field, e.oldValue, e.value,   e.passwordLevel, e.result};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage("a command and a journal file are needed");
  const std::string command = args[0];
  const std::string file = args[1];
  std::string since, user;
  bool csv = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (command != "show") return usage("verify takes only the file");
    if (args[i] == "--csv") {
      csv = true;
    } else if ((args[i] == "--since" || args[i] == "--user") && i + 1 < args.size()) {
      (args[i] == "--since" ? since : user) = args[i + 1];
      ++i;
    } else {
      return usage("unknown or incomplete option " + args[i]);
    }
  }
  if (command != "verify" && command != "show") return usage("unknown command " + command);

  auto journal = WriteJournal::openToRead(file);
  if (!journal) {
    std::cerr << "morvantis-journal: " << journal.error().text() << "\n";
    return 1;
  }
  if (command == "verify") {
    auto broken = (*journal)->verify();
    if (!broken) {
      std::cerr << "morvantis-journal: " << broken.error().text() << "\n";
      return 1;
    }
    if (*broken) {
      std::cout << file << ": the chain breaks at row " << (*broken)->id << ": " << (*broken)->why
                << "\n";
      return 1;
    }
    std::cout << file << ": the chain holds\n";
    return 0;
  }
  auto rows = (*journal)->rows();
  if (!rows) {
    std::cerr << "morvantis-journal: " << rows.error().text() << "\n";
    return 1;
  }
  auto line = [&](const std::vector<std::string>& c) {
    for (std::size_t i = 0; i < c.size(); ++i)
      std::cout << (i ? (csv ? "," : "\t") : "") << (csv ? csvField(c[i]) : c[i]);
    std::cout << "\n";
  };
  line(kHeads);
  for (const auto& r : *rows) {
    // ISO 8601 times of one form compare as text.
    if (!since.empty() && r.entry.time.compare(0, since.size(), since) < 0) continue;
    if (!user.empty() && r.entry.user != user) continue;
    line(cells(r));
  }
  return 0;
}
