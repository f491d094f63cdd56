#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/audit/journal_anchor.h"
#include "station/audit/write_journal.h"

namespace morvantis {

// The rules of the journal's hash chain, one per version of the station
// that wrote a row, told apart by the stored hash:
//   0  no hash: rows from before the chain;
//   1  64 hex digits, SHA-256 of the previous row's hash and the fields;
//   2  "2:" and 64 hex digits, SHA-256 of the row's id, the previous row's
//      hash and the fields; where the rows before it are of version 0 or 1,
//      the first such row links to a seal over all of them (their ids,
//      fields and hashes), so those rows cannot change, nor the boundary
//      move, without breaking it.
// A version never goes down along the rows, ids run on without gaps, and a
// file the journal rotated to starts with the id and hash of the last row of
// the file before it.
class JournalChain {
 public:
  using File = WriteJournal::File;
  struct Report {
    std::int64_t rows = 0;      // rows checked
    std::int64_t lastId = 0;    // the head's id; 0 for none
    std::string head;           // the last row's hash
    std::int64_t anchored = 0;  // anchor lines that matched a row
    std::optional<WriteJournal::Break> broken;
    std::string brokenFile;          // the file of the break
    std::vector<std::string> notes;  // what holds only with a caveat
  };

  static int versionOf(const std::string& hash);
  // The hash a row of the current version gets after `previous`.
  static std::string link(std::int64_t id, const std::string& previous,
                          const WriteJournal::Entry& e);
  // What the first row of the current version links to after older rows.
  static std::string sealOf(const std::vector<WriteJournal::Row>& older);

  // Follows the series (oldest file first) and, with `anchor`, compares its
  // lines.
  static Report check(const std::vector<File>& files,
                      const std::vector<JournalAnchor::Line>* anchor);
};

}  // namespace morvantis
