// The rows the host adds to the journal around the panel: set-value writes
// with the value held before, limit changes stored by the ini input field,
// PLC links lost and back. Real SQLite files; the chain still verifies.
#include <gtest/gtest.h>

#include "panel/morvantis.h"
#include "persistence/persistence_fixture.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station/audit/write_journal.h"

namespace morvantis::test {
namespace {

using Entry = WriteJournal::Entry;

// Each test gets its own folder, host and panel, with the journal already open before the body
// starts. The tests act through the host or the panel and then read the result through rows(),
// which also verifies the chain.
class JournalRows : public ::testing::Test {
 protected:
  JournalRows() : t(tree.root.string()), panel(t.host) {
    panel.ocxName = "Morvantis";
    panel.maschinenBez = "M1";
    EXPECT_TRUE(t.host.openWriteJournal(tree.path("journal.db")));
    // expectWho looks for exactly these two names, and for the 3 set below as the password level
    // "3", so they change together.
    journal().setUser("anna");
    journal().setStation("S1");
    t.host.store().set("Ch-1.intern<.aktuelle_maschine>", Value::integer(1));
    t.host.store().set("Ch-1.intern<.passwort>", Value::integer(3));
    t.host.store().set(names::kMaschinenanzahl, Value::integer(1));
  }
  WriteJournal& journal() { return *t.host.journal(); }
  // Returns the entries in journal order without the rest of each row. verify() yields a result
  // around an optional: the outer one must hold a value and the inner one must be empty, which
  // means no broken row was found.
  std::vector<Entry> rows() {
    auto all = journal().rows();
    EXPECT_TRUE(all);
    std::vector<Entry> out;
    for (auto& r : *all) out.push_back(r.entry);
    auto broken = journal().verify();
    EXPECT_TRUE(broken && !*broken);
    return out;
  }
  static void expectWho(const Entry& e) {
    EXPECT_EQ(e.user, "anna");
    EXPECT_EQ(e.station, "S1");
    EXPECT_EQ(e.passwordLevel, "3");
    EXPECT_FALSE(e.time.empty());
  }

  // The order matters: t is built from the folder of tree and panel from the host in t, and they
  // are destroyed in reverse.
  TempTree tree;
  TestHost t;
  Morvantis panel;
};

TEST_F(JournalRows, ASetValueWriteRecordsTheValueHeldBeforeAndItsField) {
  const std::string name = names::sollwert("M1", 3);
  t.host.store().set(name, Value::integer(7));
  // Only the second variable refuses writes; its value 8 is put in the store directly, so there is
  // still an old value to record.
  t.faults->failWrites(names::sollwert("M1", 4), true);
  t.host.store().set(names::sollwert("M1", 4), Value::integer(8));
  auto access = t.host.createVariableAccess();
  access->VariableSchreiben(name, Value::integer(20));
  // A write that throws must leave a row as well, with the attempted 30 as its value and a result
  // other than OK.
  EXPECT_ANY_THROW(access->VariableSchreiben(names::sollwert("M1", 4), Value::integer(30)));

  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  struct Case {
    std::string variable, field, oldValue, value;
    bool ok;
  };
  // The field number runs two behind the set-value number here: 3 gives soll_1 and 4 gives soll_2.
  const Case cases[] = {{name, "mM1_st_aus_soll_1", "7", "20", true},
                        {names::sollwert("M1", 4), "mM1_st_aus_soll_2", "8", "30", false}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r[i].action, WriteJournal::kWrite);
    EXPECT_EQ(r[i].variable, cases[i].variable);
    EXPECT_EQ(r[i].field, cases[i].field);
    EXPECT_EQ(r[i].oldValue, cases[i].oldValue);
    EXPECT_EQ(r[i].value, cases[i].value);
    EXPECT_EQ(r[i].result == "OK", cases[i].ok);
    EXPECT_EQ(r[i].machine, "1");
    expectWho(r[i]);
  }
}

TEST_F(JournalRows, EachLimitTheIniInputFieldStoresIsOneRowWithOldAndNew) {
  std::vector<PresetRow> presets;
  // All six presets start alike, so the old values expected below are 0 for Min and 1 for Pass;
  // only the variable name shows that the right preset was changed.
  for (int k = 1; k <= 6; ++k)
    presets.push_back(row("M1", names::sollwert("M1", k), 0, 255, 0, 255, 1));
  makePresets(tree.path("Morvantis/Morvantis.mdb"), presets);
  panel.IniLesen();
  panel.aktuellesSoll = 4;
  panel.IniEingabe().setMin(10);
  panel.IniEingabe().setMax(255);  // unchanged: no row
  panel.IniEingabe().setPass(5);
  panel.IniEingabe_EingabeFertig();
  // Turns each recorded report into a test failure with its text, so a store that went wrong shows
  // its reason beside the row count.
  for (const auto& rep : t.rec.reports) ADD_FAILURE() << rep.description << " " << rep.text;

  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  // Min comes before Pass in the journal, and the unchanged Max leaves no gap between them.
  const std::string expected[][3] = {{"Min", "0", "10"}, {"Pass", "1", "5"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r[i].action, WriteJournal::kLimitChange);
    EXPECT_EQ(r[i].machine, "M1");
    EXPECT_EQ(r[i].variable, names::sollwert("M1", 4));
    EXPECT_EQ(r[i].field, expected[i][0]);
    EXPECT_EQ(r[i].oldValue, expected[i][1]);
    EXPECT_EQ(r[i].value, expected[i][2]);
    expectWho(r[i]);
  }
  // Stored again unchanged: nothing more.
  panel.IniSchreiben();
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(JournalRows, ALinkLostAndBackIsARowEachWithThePlcAndTheCause) {
  SimulatedPlcConfig config;
  SimulatedMachine m1;
  m1.designation = "M1";
  config.machines = {m1};
  config.pace = std::chrono::milliseconds(0);
  config.linkDropEvery = 0;
  auto plc = std::make_shared<SimulatedPlc>(config, t.host.dispatcher());
  t.host.connect(plc);
  plc->setLinkDown(0, true);
  // Run after each change, so the loss is handled before the link comes back.
  t.host.dispatcher().runPending();
  plc->setLinkDown(0, false);
  t.host.dispatcher().runPending();
  // Disconnecting comes before the rows are read, so the count of two also shows that it adds no
  // row of its own.
  t.host.disconnect();

  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  const PlcLink link = plc->links().at(0);
  EXPECT_EQ(r[0].action, WriteJournal::kLinkLost);
  EXPECT_EQ(r[1].action, WriteJournal::kLinkBack);
  for (const Entry& e : r) {
    EXPECT_EQ(e.variable, link.plc);
    EXPECT_EQ(e.value, link.address);
    expectWho(e);
  }
  // A lost link keeps its cause in the result, so the text must be there and must differ from the
  // OK of the row for its return.
  EXPECT_FALSE(r[0].result.empty());
  EXPECT_NE(r[0].result, "OK");
  EXPECT_EQ(r[1].result, "OK");
}

}  // namespace
}  // namespace morvantis::test
