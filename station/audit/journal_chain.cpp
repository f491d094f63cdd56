/*
 * Computes the hashes that tie each journal row to those before it, and checks a series of files
 * against them. The check carries the last id, hash and version from row to row and across files,
 * and stops at the first break. If an anchor is given, its lines are then compared with the rows
 * collected on the way. Writing and checking must build the same bytes, so a change to the fields,
 * their order or the separators breaks every chain already stored.
 */
#include "station/audit/journal_chain.h"

#include "station/sodium/sodium.h"

namespace morvantis {

namespace {

using Row = WriteJournal::Row;
using Break = WriteJournal::Break;

constexpr const char* kPrefix2 = "2:";

bool isHex64(std::string_view h) {
  if (h.size() != 64) return false;
  for (char c : h)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Each field with its length, so that no two different rows give the same
// bytes.
std::string fieldBytes(const WriteJournal::Entry& e) {
  // Machine "ab" with variable "c" gives "2:ab;1:c;", while "a" with "bc" gives "1:a;2:bc;".
  std::string bytes;
  for (const std::string* f : {&e.time, &e.machine, &e.variable, &e.value, &e.passwordLevel,
                               &e.result, &e.action, &e.station, &e.user, &e.field, &e.oldValue})
    bytes += std::to_string(f->size()) + ":" + *f + ";";
  return bytes;
}

// The rule of version 1, kept for the rows it wrote.
std::string link1(const std::string& previous, const WriteJournal::Entry& e) {
  return sodium::sha256Hex(previous + fieldBytes(e));
}

// Folds one older row into the seal, with its id and stored hash, so a hash removed from such a
// row shows too. The leading "0;" keeps this input apart from that of link, which starts with
// "2;".
std::string sealStep(const std::string& seal, const Row& r) {
  return sodium::sha256Hex("0;" + seal + ";" + std::to_string(r.id) + ";" + fieldBytes(r.entry) +
                           std::to_string(r.hash.size()) + ":" + r.hash + ";");
}

std::string shortHash(const std::string& h) {
  return h.size() > 18 ? h.substr(0, 18) + "..." : h;
}

}  // namespace

// Goes by the form of the text alone; -1 marks a form none of the rules writes, such as one with
// capital hex digits.
int JournalChain::versionOf(const std::string& hash) {
  if (hash.empty()) return 0;
  if (isHex64(hash)) return 1;
  if (hash.rfind(kPrefix2, 0) == 0 && isHex64(std::string_view(hash).substr(2))) return 2;
  return -1;
}

// Unlike link1 it takes in the id, so renumbering a row breaks its hash.
std::string JournalChain::link(std::int64_t id, const std::string& previous,
                               const WriteJournal::Entry& e) {
  return kPrefix2 +
         sodium::sha256Hex("2;" + std::to_string(id) + ";" + std::to_string(previous.size()) + ":" +
                           previous + ";" + fieldBytes(e));
}

// Gives an empty string for no older rows, which is also what check uses for a first row of
// version 2.
std::string JournalChain::sealOf(const std::vector<Row>& older) {
  std::string seal;
  for (const Row& r : older) seal = sealStep(seal, r);
  return seal;
}

JournalChain::Report JournalChain::check(const std::vector<File>& files,
                                         const std::vector<JournalAnchor::Line>* anchor) {
  Report rep;
  std::optional<std::int64_t> prevId;
  std::string prevHash;
  int version = 0;
  std::string seal;
  bool anyOlder = false;
  std::int64_t firstId = 1;
  std::vector<const Row*> all;
  // Reports the last row that held as the head, not the broken one, because the state moves on
  // only after a row has passed.
  auto fail = [&](const std::string& path, std::int64_t id, std::string why) {
    rep.broken = Break{id, std::move(why)};
    rep.brokenFile = path;
    rep.lastId = prevId.value_or(0);
    rep.head = prevHash;
    return rep;
  };

  for (std::size_t k = 0; k < files.size(); ++k) {
    const File& f = files[k];
    const std::int64_t firstRow = f.rows.empty() ? 0 : f.rows.front().id;
    if (!f.hasHashColumn)
      return fail(f.path, firstRow,
                  "the file has no column hash: its rows carry no chain (the column was removed)");
    // Earlier files are not at hand, so the carried id and hash are taken as the start: after row
    // 500 the first row must be 501 and link to the carried hash. Version 2 is set, so older kinds
    // of row are refused from here on.
    if (f.carry && k == 0) {
      prevId = f.carry->id;
      prevHash = f.carry->hash;
      firstId = f.carry->id + 1;
      version = 2;
      rep.notes.push_back("the series starts after row " + std::to_string(f.carry->id) +
                          ", which is in an earlier file no longer checked");
    } else if (f.carry && (f.carry->id != prevId.value_or(0) || f.carry->hash != prevHash)) {
      return fail(f.path, firstRow,
                  "the file goes on from row " + std::to_string(f.carry->id) + " (" +
                      shortHash(f.carry->hash) + "), but the file before it ends at row " +
                      std::to_string(prevId.value_or(0)) + " (" + shortHash(prevHash) + ")");
    } else if (!f.carry && k > 0) {
      return fail(f.path, firstRow, "the file does not go on from the file before it");
    }
    for (const Row& r : f.rows) {
      const std::int64_t expected = prevId ? *prevId + 1 : 1;
      if (r.id != expected)
        return fail(f.path, r.id,
                    prevId ? "row " + std::to_string(r.id) + " follows row " +
                                 std::to_string(*prevId) +
                                 ": the rows between were removed, or ids changed"
                           : "the journal starts at row " + std::to_string(r.id) +
                                 ", not 1: its first rows were removed, or ids changed");
      const int v = versionOf(r.hash);
      if (v < 0) return fail(f.path, r.id, "its hash is not one the journal writes");
      // Without this, stripping a row's hash would turn it into a version 0 row, which has no hash
      // to check.
      if (v < version)
        return fail(f.path, r.id,
                    v == 0 ? "the row carries no hash, while the rows before it are chained: its "
                             "hash was removed"
                           : "the row is chained by an older rule than the rows before it: it "
                             "was rewritten");
      // Stays true for version 0, whose rows are held to their id order only, until the seal
      // covers them.
      bool holds = true;
      if (v == 1) holds = r.hash == link1(version == 1 ? prevHash : std::string(), r.entry);
      // With rows 1-3 of version 0, 4-5 of version 1 and 6-7 of version 2, row 4 links to nothing,
      // 5 to the hash of 4, 6 to the seal over 1-5, and 7 to the hash of 6.
      if (v == 2)
        holds = r.hash == link(r.id,
                               version == 2 ? prevHash
                               : anyOlder   ? seal
                                            : std::string(),
                               r.entry);
      if (!holds)
        return fail(f.path, r.id,
                    "its hash does not follow from the row before it and its own contents: this "
                    "row was changed, or rows before it changed or removed");
      // Comes after the row's own check, so the seal holds exactly the older rows before the first
      // of version 2.
      if (v < 2) {
        seal = sealStep(seal, r);
        anyOlder = true;
      }
      version = v;
      prevId = r.id;
      prevHash = r.hash;
      ++rep.rows;
      // Points into the caller's files, which stay unchanged for the whole call.
      all.push_back(&r);
    }
  }
  rep.lastId = prevId.value_or(0);
  rep.head = prevHash;
  if (anyOlder && version < 2)
    rep.notes.push_back(
        "its rows are chained by an older station's rule, without their ids; the "
        "next row written seals them");
  if (!anchor) return rep;

  std::int64_t before = 0, lastLine = 0;
  for (const JournalAnchor::Line& line : *anchor) {
    // Rows before a carried start are not loaded, so their lines are only counted.
    if (line.id < firstId) {
      ++before;
      continue;
    }
    if (line.id > rep.lastId)
      return fail(files.empty() ? std::string() : files.back().path, line.id,
                  "the anchor holds row " + std::to_string(line.id) + " (" + shortHash(line.hash) +
                      "), but the journal ends at row " + std::to_string(rep.lastId) +
                      ": the rows after it were removed");
    const Row& r = *all[static_cast<std::size_t>(line.id - firstId)];
    // Finds a journal rewritten with its chain recomputed, which passes the walk above.
    if (r.hash != line.hash)
      return fail({}, line.id,
                  "the row is not the one the anchor holds (" + shortHash(line.hash) +
                      "): it was rewritten, or rows were removed and others written in their "
                      "place");
    ++rep.anchored;
    lastLine = std::max(lastLine, line.id);
  }
  if (before > 0)
    rep.notes.push_back("the anchor holds " + std::to_string(before) +
                        " rows before the first file checked");
  // Only version 2 rows after the last matched line are reported: with lines up to 40 and rows up
  // to 42, the break is at 41. An earlier row needs no line of its own, since the chain binds it
  // into the later hash.
  for (const Row* r : all)
    if (r->id > lastLine && versionOf(r->hash) == 2)
      return fail({}, r->id,
                  "row " + std::to_string(r->id) +
                      (r->id < rep.lastId ? " and those after it are" : " is") +
                      " not in the anchor: written by another program, or just before a crash "
                      "(the station anchors such rows when it opens the journal again)");
  return rep;
}

}  // namespace morvantis
