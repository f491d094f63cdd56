#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hook.h"
#include "platform/result.h"
#include "platform/value.h"

namespace morvantis {

class SerialWorker;
class SqliteFile;
class VariableStore;
class JournalAnchor;

// How a journal keeps its bound and its second record.
struct WriteJournalOptions {
  // The anchor (JournalAnchor), made beforehand by root; empty for none.
  std::string anchor;
  // Past this size the file is renamed to "<stem>.<first id>-<last id><ext>"
  // and a new one goes on from its last row; 0 for no bound.
  std::uintmax_t maxBytes = 4u << 20;
  // Rotated files kept beside the journal; the oldest go beyond it.
  int keep = 16;
};

// The append-only journal of what operators did, so that service staff can
// tell who wrote what when: one SQLite file of the host's state, one table,
// one row per write (failed writes included), limit change and sign-in
// event. Each row carries the SHA-256 of its id, the row before it and its
// own contents (JournalChain), so a row changed or removed with another tool
// breaks the chain; the anchor shows rows removed from the end.
class WriteJournal {
 public:
  using Options = WriteJournalOptions;
  // What a row records: a write to the PLC, a limit change, or a sign-in
  // event (kSignIn and the rest, with `user` and `result`).
  struct Entry {
    std::string time;  // UTC, ISO 8601 with milliseconds
    std::string machine;
    std::string variable;
    std::string value;
    std::string passwordLevel;
    std::string result;  // "OK" or why the write failed
    std::string action = kWrite;
    std::string station{};
    std::string user{};
    std::string field{};     // which part of the variable changed (Min, Max, Pass)
    std::string oldValue{};  // as read before the change
  };
  // Each row's `action`; rows of older journals read as writes.
  static constexpr const char* kWrite = "write";
  static constexpr const char* kSignIn = "sign-in";
  static constexpr const char* kFailedSignIn = "failed sign-in";
  static constexpr const char* kSignOut = "sign-out";
  static constexpr const char* kIdleSignOut = "idle sign-out";
  static constexpr const char* kLockOut = "lock-out";
  static constexpr const char* kLockOutEnded = "lock-out ended";
  static constexpr const char* kLimitChange = "limit change";
  static constexpr const char* kLinkLost = "link lost";
  static constexpr const char* kLinkBack = "link back";
  // An alarm acknowledged from elsewhere than the station's own list (the
  // web view): `variable` the alarm's, `value` where it came from.
  static constexpr const char* kAcknowledge = "acknowledge";

  // A row as stored, with its place and its link in the chain.
  struct Row {
    std::int64_t id = 0;
    Entry entry;
    std::string hash;  // empty in rows written before rows were chained
  };
  // Where the chain breaks: the first row whose hash is not that of the row
  // before it and its own contents, and why; nothing when all holds.
  struct Break {
    std::int64_t id = 0;
    std::string why;
  };
  // Where a file's chain goes on from: the last row of the file before it.
  struct Carry {
    std::int64_t id = 0;
    std::string hash;
  };
  // One file of a series as read for the chain's check.
  struct File {
    std::string path;
    bool hasHashColumn = true;
    std::optional<Carry> carry;
    std::vector<Row> rows;
  };

  // Opens the journal, creating the file if there is none; a journal of an
  // earlier version gets the new columns, its rows stay as they were. The
  // error names the file and the cause. Rows are stamped with `clock`'s wall
  // time. With an anchor, rows it lacks (a crash between the commit and its
  // line) are anchored now; an anchor holding rows the journal lacks refuses
  // it.
  static Result<std::unique_ptr<WriteJournal>> open(const std::string& path, Clock& clock,
                                                    Options options = {});
  // An existing journal, to read and verify only: nothing in it changes,
  // and a read-only file will do. It stamps no rows (record, recordWrite and
  // probe fail).
  static Result<std::unique_ptr<WriteJournal>> openToRead(const std::string& path);
  ~WriteJournal();
  WriteJournal(const WriteJournal&) = delete;
  WriteJournal& operator=(const WriteJournal&) = delete;

  // Appends one entry, chained to the last row; the error says why it could
  // not.
  Result<void> append(const Entry& entry);
  // What a queued row's commit came to; on the committing thread.
  using Committed = std::function<void(const Result<void>&)>;
  // Appends `entry` as append does, on the journal's worker once
  // commitOnWorker was called (in the order given, `committed` told on the
  // worker), else now. onAppend hears it here, on the caller's thread.
  void queue(const Entry& entry, Committed committed);
  // From now on queued rows are committed on a thread of the journal's own,
  // so that a synced commit holds up nobody; rows queued before the journal
  // goes are committed before it does.
  void commitOnWorker();
  bool committingOnWorker() const { return worker_ != nullptr; }
  // Waits until every row queued so far is committed.
  void drain();
  // Whether a row could be appended now (lock, read-only file, refusing
  // triggers): a row is inserted and rolled back. A full disk may still
  // show only when a row is committed.
  Result<void> probe();
  // The same on the journal's worker, after the rows queued before it,
  // `probed` told there; now where commits are not on a worker.
  void probeQueued(Committed probed);

  // Queues a write the runtime made, if it went to a PLC variable
  // ("Ch1."), with the machine and the password level the HMI holds now and
  // the user signed in (empty for none); `error` is empty for a write that
  // succeeded; `before` is what the store held before the write, and the
  // row's field the variable's field name. `committed` hears how its commit
  // went.
  void recordWrite(const VariableStore& store, const std::string& name, const Value& value,
                   const std::string& error, const Value& before, Committed committed);
  // Queues `e` with the time, the password level, the station and the user
  // filled in, and the machine the HMI shows where `e` names none.
  void record(const VariableStore& store, Entry e, Committed committed);
  // The field of a variable's name: "Ch1.M1_T_status<.mM1_st_ein_soll_1>"
  // has "mM1_st_ein_soll_1"; a name without one is its own field.
  static std::string fieldOf(const std::string& name);
  // Who is signed in, for the rows that follow.
  // Any thread may set and read them.
  void setUser(std::string user);
  void setStation(std::string station);
  std::string user() const;
  std::string station() const;
  // Hears every entry given to append, stored or not (the event list).
  Hook<const Entry&> onAppend;

  // Every row in id order, queued rows committed first.
  Result<std::vector<Row>> rows();
  // Follows this file's chain (JournalChain), without an anchor or the
  // files before it.
  Result<std::optional<Break>> verify();
  // The file as the chain's check reads it.
  Result<File> chainFile();
  // The files of the journal at `path`, oldest first: those it was rotated
  // to, then `path` itself where it exists.
  static std::vector<std::string> series(const std::string& path);

  // A value as the journal shows it.
  static std::string text(const Value& value);
  // A wall time in the journal's form: UTC, ISO 8601 with milliseconds.
  static std::string timeText(WallMicros t);
  // Now in that form, on the journal's clock; fails for a journal opened to
  // read.
  Result<std::string> now() const;

 private:
  WriteJournal(std::string path, std::unique_ptr<SqliteFile> file, Clock* clock);
  // The file's columns of kColumns; older journals lack some.
  static Result<std::vector<std::string>> checkColumns(SqliteFile& file);
  // Opens or makes the file at path_ for appending, going on from the file
  // it was last rotated to.
  Result<void> openFile();
  Result<std::optional<Carry>> readCarry();
  // The id and hash of the last row, or of the carried row.
  std::optional<Carry> head();
  Result<void> rotateIfFull();
  Result<void> anchorRows();

  // The row itself, without onAppend.
  Result<void> commit(const Entry& entry);
  // rows() for a caller holding mutex_.
  Result<std::vector<Row>> readRows();

  std::string path_;
  Options options_;
  // The file and who is signed in, for the worker and every caller.
  mutable std::mutex mutex_;
  std::unique_ptr<SqliteFile> file_;
  Clock* clock_;  // none: opened to read
  std::unique_ptr<JournalAnchor> anchor_;
  std::optional<Carry> carry_;
  std::vector<std::string> columns_;
  std::string user_;
  std::string station_;
  // Last: it commits what is queued before the file goes.
  std::unique_ptr<SerialWorker> worker_;
};

}  // namespace morvantis
