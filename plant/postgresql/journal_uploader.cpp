/*
 * Presents a journal file as a spool that a PlantSender can ask for its newest row id and tell to
 * send over a connection. The spool keeps only the path and opens the file afresh on each call, so
 * no file handle is held between calls.
 */
#include "plant/postgresql/journal_uploader.h"

#include "plant/postgresql/journal_upload.h"
#include "plant/postgresql/pg_connection.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// The journal's last row id, without reading its rows; 0 for none.
std::int64_t lastLocalRow(const std::string& journalFile) {
  auto file = SqliteFile::open(journalFile);
  if (!file) return 0;
  auto last = (*file)->lastRow("operator_writes", {});
  // A file that cannot be opened or read counts as having no rows; the real error surfaces when
  // `uploadJournal` opens it.
  return last && *last ? (*last)->rowid : 0;
}

class JournalSpool : public PlantSpool {
 public:
  explicit JournalSpool(std::string journalFile) : journalFile_(std::move(journalFile)) {}
  std::int64_t lastLocal() override { return lastLocalRow(journalFile_); }
  Result<SpoolSent> send(PgConnection& db) override { return uploadJournal(db, journalFile_); }

 private:
  const std::string journalFile_;
};

}  // namespace

std::unique_ptr<PlantSender> startJournalUploader(
    std::string conninfo, std::string journalFile,
    std::function<void(const PlantJournalReport&)> report, std::chrono::milliseconds every) {
  return std::make_unique<PlantSender>(std::move(conninfo),
                                       std::make_unique<JournalSpool>(std::move(journalFile)),
                                       std::move(report), every);
}

}  // namespace morvantis
