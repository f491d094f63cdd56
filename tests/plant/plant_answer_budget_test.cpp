// The panel's engine on the screen's thread waits for the plant server only
// its answer budget: a server that accepts and never answers, or a statement
// answered late, costs an activation and a save that budget, the outcome
// being the offline one; what was given up never commits, and once the
// server answers the next call reaches it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "plant/postgresql/postgresql_engine.h"
#include "preset_store.h"
#include "tests/support/silent_server.h"

namespace morvantis::test {
namespace {

using Steady = std::chrono::steady_clock;
constexpr const char* kQuery = "SELECT PRESET_DEFS.* FROM PRESET_DEFS";
const std::vector<PresetRow> kRows = {row("M1", "Ch1.M1_a", 0, 255, 10, 200, 1),
                                      row("M1", "Ch1.M1_b", 0, 255, 20, 100, 1)};
// Well under the connect timeout (3 s) and a statement's (5 s + 2 s): those
// were not waited for.
constexpr auto kNotWaited = std::chrono::milliseconds(1500);

struct Station {
  PlantStatus status;
  std::vector<std::string> messages;
  std::unique_ptr<DatabaseEngine> engine;

  Station(const std::string& conninfo, const std::string& stateFolder) {
    PlantOptions o(Clock::real());
    o.conninfo = conninfo;
    o.stateFolder = stateFolder;
    o.answerBudget = kScreenAnswerBudget;
    o.onStatus = [this](const PlantStatus& s) { status = s; };
    o.onSaveRefused = [this](const std::string& m) { messages.push_back(m); };
    engine = makePostgresqlEngine(std::move(o));
  }
  int activate() {
    auto db = engine->OpenDatabase("");
    int n = 0;
    for (auto rs = db->OpenRecordset(kQuery); !rs->EOF_(); rs->MoveNext()) ++n;
    return n;
  }
  // Sets Max of the first row as the panel's save does; the failures it
  // met. `beforeCommit` runs between the row's update and the commit.
  std::vector<std::string> save(double max, const std::function<void()>& beforeCommit = {}) {
    std::vector<std::string> failed;
    auto step = [&](auto f) {
      try {
        f();
        return true;
      } catch (const Failure& e) {
        failed.push_back(e.what());
        return false;
      }
    };
    auto db = engine->OpenDatabase("");
    std::unique_ptr<Recordset> rs;
    if (!step([&] {
          db->BeginTrans();
          rs = db->OpenRecordset(kQuery);
        }))
      return failed;
    const Bookmark first = rs->bookmark();
    step([&] { rs->moveToBookmark(first); });
    step([&] { rs->Edit(); });
    step([&] { rs->setField("Max", Value::number(max)); });
    step([&] { rs->Update(); });
    rs.reset();
    if (beforeCommit) beforeCommit();
    step([&] { db->CommitTrans(); });
    step([&] { db->Close(); });
    return failed;
  }
};

template <class F>
auto timed(F f) {
  const auto from = Steady::now();
  auto out = f();
  return std::make_pair(std::move(out), Steady::now() - from);
}

TEST(PlantAnswerBudget, AServerThatNeverAnswersCostsAnActivationAndASaveOnlyTheBudget) {
  PlantStore store;
  store.make(kRows);
  TempTree tree;
  const std::string state = tree.path("state");
  std::filesystem::create_directories(state);
  ASSERT_EQ(Station(store.conninfo(), state).activate(), 2);  // the copy

  SilentServer silent;
  Station s(silent.conninfo(), state);
  for (int i = 0; i < 2; ++i) {
    const auto [rows, took] = timed([&] { return s.activate(); });
    EXPECT_EQ(rows, 2) << "activation " << i;
    EXPECT_LT(took, kNotWaited) << "activation " << i;
    EXPECT_TRUE(s.status.offline);
    EXPECT_EQ(s.status.headerText().rfind("presets from ", 0), 0u) << s.status.headerText();
  }
  const auto [failed, took] = timed([&] { return s.save(7); });
  EXPECT_LT(took, kNotWaited);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("Saving refused: the plant database is offline"), std::string::npos)
      << failed[0];
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].find("Limits not saved: the plant database is offline"), 0u)
      << s.messages[0];
  EXPECT_EQ(store.dump()[0], "M1|Ch1.M1_a|0|0|255|10|200|1");
}

TEST(PlantAnswerBudget, AStatementAnsweredLateNeverCommitsAndTheNextCallReachesTheServerAgain) {
  PlantStore store;
  store.make(kRows);
  TempTree tree;
  const std::string state = tree.path("state");
  std::filesystem::create_directories(state);
  Station s(store.conninfo(), state);
  ASSERT_EQ(s.activate(), 2);
  EXPECT_FALSE(s.status.offline);

  // Another session holds the row: the station's UPDATE is answered only
  // once it lets go, long after the budget.
  auto holder = must(PgConnection::connect(store.conninfo()));
  must(holder->begin());
  must(holder->query("SELECT id FROM preset_defs WHERE var_name = 'Ch1.M1_a' FOR UPDATE"));
  const auto [failed, took] = timed([&] { return s.save(7); });
  EXPECT_LT(took, kNotWaited);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("Saving refused: the plant database is offline"), std::string::npos)
      << failed[0];
  EXPECT_NE(failed[0].find("did not answer within 200 ms"), std::string::npos) << failed[0];
  // While the link is silent, an activation answers from the copy at once.
  const auto [rows, activationTook] = timed([&] { return s.activate(); });
  EXPECT_EQ(rows, 2);
  EXPECT_LT(activationTook, kNotWaited);
  EXPECT_TRUE(s.status.offline);

  must(holder->rollback());
  // The server answers again: an activation reaches it, after the given-up
  // save was rolled back on the link.
  for (int i = 0; i < 500 && s.status.offline; ++i) {
    s.activate();
    if (s.status.offline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(s.status.offline);
  EXPECT_EQ(store.dump()[0], "M1|Ch1.M1_a|0|0|255|10|200|1");
  // Nothing of it waits to commit: the station's next save is its own.
  EXPECT_TRUE(s.save(8).empty());
  EXPECT_EQ(store.dump()[0], "M1|Ch1.M1_a|0|0|255|10|8|1");
}

// The commit is the one statement the server may still carry out after the
// station stopped waiting: it is told as neither saved nor refused.
TEST(PlantAnswerBudget, ACommitAnsweredLateIsToldAsNotConfirmedAndWhatTheServerDidShows) {
  PlantStore store;
  store.make(kRows);
  TempTree tree;
  const std::string state = tree.path("state");
  std::filesystem::create_directories(state);
  Station s(store.conninfo(), state);
  ASSERT_EQ(s.activate(), 2);
  auto admin = must(PgConnection::connect(store.conninfo()));
  pid_t backend = 0;
  const auto failed = s.save(9, [&] {
    // The station's backend, in its save's transaction, stops answering.
    auto r = must(admin->query(
        "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND state = "
        "'idle in transaction' AND pid <> pg_backend_pid()"));
    ASSERT_EQ(r.rows.size(), 1u);
    backend = static_cast<pid_t>(r.rows[0][0].toDouble());
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
  });
  ASSERT_GT(backend, 0);
  ::kill(backend, SIGCONT);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].find("Saving not confirmed: "), 0u) << failed[0];
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0], failed[0]);
  // The server carried it out: the next activation that reaches it shows it.
  for (int i = 0; i < 500 && (s.status.offline || i == 0); ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.activate();
  }
  EXPECT_FALSE(s.status.offline);
  EXPECT_EQ(store.dump()[0], "M1|Ch1.M1_a|0|0|255|10|9|1");
}

}  // namespace
}  // namespace morvantis::test
