// morvantis-journal: checks and lists a station's journal.
#include <iostream>
#include <string>
#include <vector>

#include "station/audit/write_journal.h"
#include "platform/command_line.h"

namespace {

using namespace morvantis;

constexpr const char* kUsage =
    "usage: morvantis-journal verify FILE\n"
    "       morvantis-journal show FILE [--since TIME] [--user NAME] [--csv]\n"
    "  TIME is UTC in the journal's form, as much of it as wanted: 2026-12-24 or "
    "2026-12-24T10:30\n";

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
  std::string command, file, since, user;
  bool csv = false, showOnly = false;
  // Options that only show takes; verify refuses them.
  auto shown = [&](std::string& into) {
    return [&](const std::vector<std::string>& v) {
      into = v[0];
      showOnly = true;
      return Result<void>();
    };
  };
  auto word = [](std::string& into) {
    return [&into](const std::vector<std::string>& v) {
      into = v[0];
      return Result<void>();
    };
  };
  CommandLine cli("morvantis-journal", kUsage);
  cli.option({"--since", {"TIME"}, "", shown(since)});
  cli.option({"--user", {"NAME"}, "", shown(user)});
  cli.option({"--csv", {}, "", [&](const std::vector<std::string>&) {
                csv = showOnly = true;
                return Result<void>();
              }});
  cli.operand({"COMMAND", word(command), false});
  cli.operand({"FILE", word(file), false});
  if (auto done = cli.parse(argc, argv)) return *done;
  if (file.empty()) return cli.mistake("a command and a journal file are needed");
  if (command != "verify" && command != "show") return cli.mistake("unknown command " + command);
  if (command == "verify" && showOnly) return cli.mistake("verify takes only the file");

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
