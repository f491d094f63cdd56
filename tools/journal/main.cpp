// morvantis-journal: checks and lists a station's journal.
#include <pwd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "station/audit/journal_anchor.h"
#include "station/audit/journal_chain.h"
#include "station/audit/write_journal.h"

namespace {

using namespace morvantis;

// Checks the hash chain of a journal, lists its rows, or makes the append-only anchor file that
// verify compares with. main parses one command and its path, refuses options that belong to
// another command, and hands over to verify or makeAnchor; show runs in main itself. The journal's
// text passes through clean before it is printed. Findings go to standard output, failures to
// standard error, and a broken chain returns 1 just as a failure does.
constexpr const char* kUsage =
    "usage: morvantis-journal verify FILE [--anchor ANCHOR]\n"
    "       morvantis-journal show FILE [--since TIME] [--user NAME] [--csv]\n"
    "       morvantis-journal anchor ANCHOR --owner USER   (as root)\n"
    "  verify checks FILE and the files it was rotated to; ANCHOR is FILE.anchor where it "
    "exists\n"
    "  TIME is UTC in the journal's form, as much of it as wanted: 2026-12-24 or "
    "2026-12-24T10:30\n";

// Text as valid UTF-8: a damaged file's bytes, in a field or in SQLite's
// message, become U+FFFD each, so that no reader of the output chokes.
std::string clean(const std::string& s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length of the sequence; 0 marks a byte that cannot start
    // one. For C3 A9, C3 >> 5 is 6, so n is 2, and A9 >> 6 is 2, so the pair is copied whole.
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
    // The length test comes first because the loop and the checks below read up to s[i + n - 1].
    // C0 and C1 could only start overlong forms, and bytes above F4 lie past U+10FFFF.
    bool ok = n > 0 && i + n <= s.size() && !(b == 0xC0 || b == 0xC1 || b > 0xF4);
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    if (ok && n == 3) {
      const auto c = static_cast<unsigned char>(s[i + 1]);
      ok = !(b == 0xE0 && c < 0xA0) && !(b == 0xED && c >= 0xA0);  // overlong, surrogates
    }
    if (ok && n == 4) {
      const auto c = static_cast<unsigned char>(s[i + 1]);
      // After F0 a second byte below 90 would be an overlong form; after F4 one from 90 up would
      // pass U+10FFFF.
      ok = !(b == 0xF0 && c < 0x90) && !(b == 0xF4 && c >= 0x90);
    }
    if (ok) {
      out.append(s, i, n);
      i += n;
    } else {
      // Just one byte is given up, so a valid character right behind it survives: C3 41 becomes
      // U+FFFD and then A.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

int fail(const std::string& why) {
  std::cerr << "morvantis-journal: " << clean(why) << "\n";
  return 1;
}

int makeAnchor(const std::string& anchor, const std::string& owner) {
  // getpwnam returns storage that a later call may overwrite, so the ids are taken from it at
  // once.
  const passwd* pw = getpwnam(owner.c_str());
  if (!pw) return fail("no user " + owner + " on this machine");
  auto made = JournalAnchor::make(anchor, pw->pw_uid, pw->pw_gid);
  if (!made) return fail(made.error().text());
  std::cout << clean(anchor) << ": append-only, written by " << clean(owner) << "\n";
  return 0;
}

// Gathers the chain data of all files in the series first, then the anchor's lines, and has
// JournalChain::check judge them together. A file that cannot be opened or read ends the command,
// so no verdict is given on part of the series. Returns 0 only when the chain holds.
int verify(const std::string& file, std::string anchorPath) {
  std::error_code ec;
  // With ec the call does not throw; a path that cannot be examined counts as missing.
  if (!std::filesystem::exists(file, ec)) return fail(file + ": no such file");
  const bool anchorNamed = !anchorPath.empty();
  // FILE.anchor is looked for only when no anchor was named. If it does not exist either,
  // anchorPath stays empty, which from here on means checking without an anchor.
  if (!anchorNamed && std::filesystem::exists(file + ".anchor", ec)) anchorPath = file + ".anchor";
  std::vector<WriteJournal::File> files;
  for (const std::string& path : WriteJournal::series(file)) {
    auto journal = WriteJournal::openToRead(path);
    if (!journal) return fail(journal.error().text());
    auto read = (*journal)->chainFile();
    if (!read) return fail(read.error().text());
    files.push_back(std::move(*read));
  }
  std::vector<JournalAnchor::Line> lines;
  if (!anchorPath.empty()) {
    auto appendOnly = JournalAnchor::appendOnly(anchorPath);
    if (!appendOnly) return fail(appendOnly.error().text());
    // Being append-only is a condition for using the anchor at all: without it verify stops here,
    // even if its lines would match the journal.
    if (!*appendOnly)
      return fail(anchorPath +
                  ": the anchor is not append-only (chattr +a, morvantis-journal anchor): the "
                  "station's user could rewrite it, so it proves nothing");
    auto read = JournalAnchor::read(anchorPath);
    if (!read) return fail(read.error().text());
    lines = std::move(*read);
  }
  // A null pointer says there is no anchor; an anchor file without lines is passed as an empty
  // list, which is a different case.
  const auto report = JournalChain::check(files, anchorPath.empty() ? nullptr : &lines);
  const std::string of = files.size() > 1 ? " in " + std::to_string(files.size()) + " files" : "";
  if (report.broken) {
    // Where the report names no file, the one given on the command line stands in.
    std::cout << clean(report.brokenFile.empty() ? file : report.brokenFile)
              << ": the chain breaks at row " << report.broken->id << ": "
              << clean(report.broken->why) << "\n"
              << "  " << report.rows << " rows" << of << " hold up to row " << report.lastId
              << ", head " << clean(report.head.empty() ? "none" : report.head) << "\n";
    return 1;
  }
  std::cout << clean(file) << ": the chain holds: " << report.rows << " rows" << of
            << ", up to row " << report.lastId << ", head "
            << clean(report.head.empty() ? "none" : report.head) << "\n";
  if (anchorPath.empty())
    std::cout << "  no anchor: rows removed from the end would not show (--anchor ANCHOR)\n";
  else
    std::cout << "  the anchor " << clean(anchorPath) << " holds " << report.anchored
              << " of them\n";
  for (const std::string& note : report.notes) std::cout << "  " << clean(note) << "\n";
  return 0;
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b", while plain text stays as it is.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The order must match cells below, since heads and values are paired by position alone.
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
  std::string command, file, since, user, anchor, owner;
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
                // showOnly records that an option of show was used, even one with an empty value,
                // which the string itself would not tell.
                csv = showOnly = true;
                return Result<void>();
              }});
  cli.option({"--anchor", {"ANCHOR"}, "", word(anchor)});
  cli.option({"--owner", {"USER"}, "", word(owner)});
  cli.operand({"COMMAND", word(command), false});
  cli.operand({"FILE", word(file), false});
  if (auto done = cli.parse(argc, argv)) return *done;
  if (file.empty()) return cli.mistake("a command and a journal file are needed");
  if (command != "verify" && command != "show" && command != "anchor")
    return cli.mistake("unknown command " + command);
  if (command != "show" && showOnly)
    return cli.mistake(command + " takes no --since, --user or --csv");
  // The anchor command takes its path as the operand, so --anchor would name a second one there.
  if (command != "verify" && !anchor.empty()) return cli.mistake("only verify takes --anchor");
  if (command != "anchor" && !owner.empty()) return cli.mistake("only anchor takes --owner");
  if (command == "verify") return verify(file, anchor);
  if (command == "anchor") {
    if (owner.empty()) return cli.mistake("anchor needs --owner USER, the station's user");
    // For this command the FILE operand is the anchor to make.
    return makeAnchor(file, owner);
  }

  // show reads FILE alone, without the files it was rotated to, which verify does include.
  auto journal = WriteJournal::openToRead(file);
  if (!journal) return fail(journal.error().text());
  auto rows = (*journal)->rows();
  if (!rows) return fail(rows.error().text());
  auto line = [&](const std::vector<std::string>& c) {
    // Quoting before clean is sound because clean copies ASCII bytes unchanged, so commas and
    // quotes stay where csvField put them.
    for (std::size_t i = 0; i < c.size(); ++i)
      std::cout << (i ? (csv ? "," : "\t") : "") << clean(csv ? csvField(c[i]) : c[i]);
    std::cout << "\n";
  };
  line(kHeads);
  // Only as many characters as since has are compared: 2026-12-24 equals the start of
  // 2026-12-24T10:30, so that row is listed, while one of 2026-12-23 sorts lower and is left out.
  // Both filters must let a row pass.
  for (const auto& r : *rows) {
    // ISO 8601 times of one form compare as text.
    if (!since.empty() && r.entry.time.compare(0, since.size(), since) < 0) continue;
    if (!user.empty() && r.entry.user != user) continue;
    line(cells(r));
  }
  return 0;
}
