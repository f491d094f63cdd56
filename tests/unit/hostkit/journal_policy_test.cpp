// A journal that cannot be written is never silent: the host says when it
// goes down and comes back, counts the rows lost, and a project that
// requires it gets no PLC write without its row. Faults are made in the real
// file with SQLite itself.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "hostkit/standard_host.h"
#include "platform/failure.h"
#include "station/audit/write_journal.h"

namespace morvantis {
namespace {

namespace fs = std::filesystem;

class JournalPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("morvantis-journal-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    file_ = (dir_ / "journal.db").string();
    host_.store().set(kVar, Value::integer(1));
    heard_ = host_.onJournalState.listen(
        [this](bool down, const std::string&) { states_.push_back(down); });
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs SQL on the journal file as another program would.
  void sql(const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    lastSqlError_ = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    lastSqlRc_ = rc;
  }
  void breakJournal() {
    sql("CREATE TRIGGER full BEFORE INSERT ON operator_writes "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    ASSERT_EQ(lastSqlRc_, SQLITE_OK) << lastSqlError_;
  }
  void healJournal() { sql("DROP TRIGGER full;"); }
  // Writes through the panel's seam; the failure's text, or "" when written.
  std::string write(int value) {
    try {
      access_->VariableSchreiben(kVar, Value::integer(static_cast<std::int16_t>(value)));
      return {};
    } catch (const Failure& f) {
      return f.description;
    }
  }
  std::size_t rows() {
    auto j = WriteJournal::openToRead(file_);
    EXPECT_TRUE(j) << j.error().text();
    return j ? (*j)->rows().value().size() : 0;
  }

  static constexpr const char* kVar = "Ch1.M1_T_status<.test>";
  fs::path dir_;
  std::string file_;
  StandardHost host_{StandardHost::Config{}, Clock::real()};
  std::unique_ptr<VariableAccess> access_ = host_.createVariableAccess();
  std::vector<bool> states_;
  Subscription heard_;
  int lastSqlRc_ = 0;
  std::string lastSqlError_;
};

TEST_F(JournalPolicy, NotRequiredWritesGoOutAndLostRowsAreCountedAndToldOnce) {
  ASSERT_TRUE(host_.openWriteJournal(file_));
  EXPECT_EQ(write(2), "");
  breakJournal();
  EXPECT_EQ(write(3), "");
  EXPECT_EQ(write(4), "");
  EXPECT_EQ(host_.store().held(kVar), Value::integer(4));
  EXPECT_TRUE(host_.journalDown());
  EXPECT_NE(host_.journalProblem().find("disk is full"), std::string::npos);
  EXPECT_EQ(host_.journalRowsLost(), 2);
  healJournal();
  EXPECT_EQ(write(5), "");
  EXPECT_FALSE(host_.journalDown());
  EXPECT_EQ(states_, (std::vector<bool>{true, false}));
  EXPECT_EQ(rows(), 2u);
}

TEST_F(JournalPolicy, RequiredRefusesPlcWritesWhileTheJournalTakesNoRows) {
  ASSERT_TRUE(host_.openWriteJournal(file_, true));
  breakJournal();
  std::string refused = write(3);
  EXPECT_NE(refused.find("journal"), std::string::npos) << refused;
  EXPECT_EQ(host_.store().held(kVar), Value::integer(1));
  EXPECT_TRUE(host_.journalDown());
  healJournal();
  EXPECT_EQ(write(6), "");
  EXPECT_EQ(host_.store().held(kVar), Value::integer(6));
  EXPECT_EQ(rows(), 1u);
}

// Committing on its worker, a required journal is judged without a wait on
// the disk: by what its last commit left, a journal found down probed on the
// worker for the next write.
TEST_F(JournalPolicy, RequiredOnTheWorkerGoesByTheLastCommitAndAProbeFindsItBack) {
  ASSERT_TRUE(host_.openWriteJournal(file_, true));
  host_.journal()->commitOnWorker();
  auto settle = [&] {
    host_.journal()->drain();
    host_.dispatcher().runPending();
  };
  EXPECT_EQ(write(2), "");
  settle();
  breakJournal();
  // Broken after its last commit: this write goes out, its row is lost and told.
  EXPECT_EQ(write(3), "");
  settle();
  EXPECT_TRUE(host_.journalDown());
  EXPECT_EQ(host_.journalRowsLost(), 1);
  EXPECT_NE(write(4).find("journal"), std::string::npos);
  settle();
  EXPECT_TRUE(host_.journalDown());
  healJournal();
  // Refused by the state known; its probe finds the journal back.
  EXPECT_NE(write(5).find("journal"), std::string::npos);
  settle();
  EXPECT_FALSE(host_.journalDown());
  EXPECT_EQ(write(6), "");
  settle();
  EXPECT_EQ(host_.store().held(kVar), Value::integer(6));
  // The refusal once the journal took rows again is on record too.
  auto j = WriteJournal::openToRead(file_);
  ASSERT_TRUE(j) << j.error().text();
  const auto all = (*j)->rows().value();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].entry.value, "2");
  EXPECT_EQ(all[1].entry.value, "5");
  EXPECT_NE(all[1].entry.result.find("journal"), std::string::npos) << all[1].entry.result;
  EXPECT_EQ(all[2].entry.value, "6");
  EXPECT_EQ(all[2].entry.result, "OK");
}

TEST_F(JournalPolicy, AJournalThatDoesNotOpenIsDownFromTheStart) {
  file_ = (dir_ / "no-such-folder" / "journal.db").string();
  for (bool required : {false, true}) {
    StandardHost host{StandardHost::Config{}, Clock::real()};
    host.store().set(kVar, Value::integer(1));
    auto access = host.createVariableAccess();
    EXPECT_FALSE(host.openWriteJournal(file_, required));
    EXPECT_TRUE(host.journalDown());
    bool written = true;
    try {
      access->VariableSchreiben(kVar, Value::integer(7));
    } catch (const Failure&) {
      written = false;
    }
    EXPECT_EQ(written, !required);
    EXPECT_EQ(host.journalRowsLost(), 1);  // the refused write has no row either
  }
}

TEST_F(JournalPolicy, ReplaceIntoCannotOverwriteARow) {
  ASSERT_TRUE(host_.openWriteJournal(file_));
  EXPECT_EQ(write(2), "");
  sql("REPLACE INTO operator_writes (id, time, machine, variable, value, password_level, result) "
      "VALUES (1, 't', 'm', 'v', '99', '0', 'OK');");
  EXPECT_NE(lastSqlRc_, SQLITE_OK);
  EXPECT_NE(lastSqlError_.find("append-only"), std::string::npos) << lastSqlError_;
  auto j = WriteJournal::openToRead(file_);
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)->rows().value().at(0).entry.value, "2");
  EXPECT_FALSE((*j)->verify().value().has_value());
}

// A row the file refuses is an error with SQLite's reason; nothing of it
// stays half written, and the chain goes on from the last row taken.
TEST_F(JournalPolicy, ARefusedRowIsAnErrorAndTheChainGoesOn) {
  auto j = WriteJournal::open(file_, Clock::real());
  ASSERT_TRUE(j) << j.error().text();
  const WriteJournal::Entry e{(*j)->now().value(), "M1", kVar, "2", "3", "OK"};
  ASSERT_TRUE((*j)->append(e));
  breakJournal();
  auto refused = (*j)->append(e);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("disk is full"), std::string::npos)
      << refused.error().text();
  healJournal();
  EXPECT_TRUE((*j)->append(e));
  EXPECT_EQ(rows(), 2u);
  EXPECT_FALSE((*j)->verify().value().has_value());
}

// Committed on the journal's worker, every write's row is there after a
// restart, in the order of the writes, the chain whole; how each commit went
// reaches the host on the runtime's thread, through its dispatcher.
TEST_F(JournalPolicy, RowsCommittedOnTheWorkerAreAllThereInOrderAfterARestart) {
  constexpr int kWrites = 40;
  {
    StandardHost host{StandardHost::Config{}, Clock::real()};
    host.store().set(kVar, Value::integer(0));
    auto access = host.createVariableAccess();
    ASSERT_TRUE(host.openWriteJournal(file_));
    host.journal()->commitOnWorker();
    for (int i = 1; i <= kWrites; ++i) access->VariableSchreiben(kVar, Value::integer(i));
    EXPECT_EQ(host.store().held(kVar), Value::integer(kWrites));
  }  // the host ends with rows still queued: they are committed before it goes
  auto j = WriteJournal::openToRead(file_);
  ASSERT_TRUE(j) << j.error().text();
  const auto all = (*j)->rows().value();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kWrites));
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_EQ(all[static_cast<std::size_t>(i)].entry.value, std::to_string(i + 1));
    EXPECT_EQ(all[static_cast<std::size_t>(i)].entry.oldValue, std::to_string(i));
  }
  EXPECT_FALSE((*j)->verify().value().has_value());
}

TEST_F(JournalPolicy, ACommitThatFailsOnTheWorkerIsToldThroughTheDispatcher) {
  ASSERT_TRUE(host_.openWriteJournal(file_));
  host_.journal()->commitOnWorker();
  breakJournal();
  EXPECT_EQ(write(3), "");
  EXPECT_EQ(write(4), "");
  host_.journal()->drain();
  // Nothing of the worker's reaches the host outside the runtime's thread.
  EXPECT_FALSE(host_.journalDown());
  EXPECT_EQ(host_.journalRowsLost(), 0);
  host_.dispatcher().runPending();
  EXPECT_TRUE(host_.journalDown());
  EXPECT_NE(host_.journalProblem().find("disk is full"), std::string::npos);
  EXPECT_EQ(host_.journalRowsLost(), 2);
  healJournal();
  EXPECT_EQ(write(5), "");
  host_.journal()->drain();
  host_.dispatcher().runPending();
  EXPECT_FALSE(host_.journalDown());
  EXPECT_EQ(states_, (std::vector<bool>{true, false}));
  EXPECT_EQ(rows(), 1u);
}

}  // namespace
}  // namespace morvantis
