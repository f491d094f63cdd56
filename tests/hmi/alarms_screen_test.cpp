// The alarm list, the banner over every screen, the horn and the overview's
// first-out on the demo station: alarms raised through the runtime's store
// (as a poll delivers them), time moved by the test's clock, the record in
// the station's real state database.
#include <QApplication>
#include <QProcess>
#include <QPushButton>

#include "hosts/hmi/alarm_banner.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/screens/alarm_reason_dialog.h"
#include "hosts/hmi/screens/alarms_screen.h"
#include "hosts/hmi/screens/events_screen.h"
#include "hosts/hmi/screens/overview_screen.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/station_events.h"
#include "hosts/hmi/touch_size.h"
#include "panel/names.h"
#include "station/alarms/alarm_journal.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

using namespace std::chrono_literals;

// Rule k (1-based) is a bit of a status byte of its machine's PLC that the
// simulated line leaves alone: the test sets it.
struct RuleSpec {
  const char* machine;
  int bit, priority;
  bool trip;
};
constexpr RuleSpec kRules[] = {
    {"M1", 0, 3, true},  {"M2", 1, 1, true},  {"M3", 2, 2, true},
    {"M1", 3, 4, false}, {"M2", 4, 1, false},
};

class AlarmsScreenTest : public StationTest {
 protected:
  void startWith(const std::function<void(Project&)>& more = {}) {
    start([&](Project& p) {
      p.passwordLevel = 0;
      p.faultEvery = 0;
      p.outageEvery = 0;
      p.alarms.clear();
      for (const RuleSpec& r : kRules) {
        AlarmRule a;
        a.var = var(r.machine);
        a.bit = r.bit;
        a.priority = r.priority;
        a.trip = r.trip;
        a.group = r.trip ? "line" : "";
        a.texts = {{p.language, std::string(r.machine) + " fault " + std::to_string(r.bit)}};
        p.alarms.push_back(a);
      }
      p.alarmHandling.floodPer10Min = 4;
      if (more) more(p);
    });
    for (const char* m : {"M1", "M2", "M3"}) store().set(var(m), Value::integer(0));
    settle();
  }
  static std::string var(const char* machine) { return names::status(machine, "_st_test_alarms>"); }
  VariableStore& store() { return station_->host().store(); }
  StationEvents& events() { return *station_->events(); }
  const AlarmEngine& engine() { return *events().alarmEngine(); }
  void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Sets the bits of rules `rules` (1-based) in one turn, as one poll does.
  void raise(std::initializer_list<int> rules, bool on = true) {
    for (int r : rules) {
      const RuleSpec& s = kRules[r - 1];
      const Value held = store().held(var(s.machine));
      const int now = held.isNumeric() ? static_cast<int>(held.toDouble()) : 0;
      store().set(
          var(s.machine),
          Value::integer(static_cast<std::int16_t>(on ? now | (1 << s.bit) : now & ~(1 << s.bit))));
    }
    settle();
  }
  AlarmsScreen& openAlarms() {
    // From the events screen's key, as an operator without a banner would.
    auto& events = openScreen<EventsScreen>(7);
    click(events.alarmsKey());
    waitFor([&] { return station_->shownScreenId() == "alarms"; });
    return *dynamic_cast<AlarmsScreen*>(station_->shownScreen());
  }
  std::vector<int> shown(const AlarmsScreen& s) {
    std::vector<int> out;
    for (std::size_t r : s.list().rules) out.push_back(static_cast<int>(r) + 1);
    return out;
  }
};

TEST_F(AlarmsScreenTest, TheListSortsByPriorityThenNewestAndFilters) {
  startWith();
  raise({1});
  clock_.advance(1s);
  raise({4});
  clock_.advance(1s);
  raise({3, 5});
  clock_.advance(1s);
  raise({2});
  raise({4}, false);  // returned, not acknowledged
  AlarmsScreen& s = openAlarms();
  // Priority 1 first, the newer of the two first; then 2, 3, 4.
  EXPECT_EQ(shown(s), (std::vector{2, 5, 3, 1, 4}));
  struct Case {
    const char* what;
    QPushButton* key;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"priority 1", s.priorityKey(1), {2, 5}},
      {"and M2", s.machineKey("M2"), {2, 5}},
      {"all priorities", s.priorityKey(std::nullopt), {2, 5}},
      {"all machines", s.machineKey(""), {2, 5, 3, 1, 4}},
      {"returned", s.stateKey(AlarmState::ReturnedUnacked), {4}},
      {"shelved", &s.shelvedKey(), {}},
      {"all", s.stateKey(std::nullopt), {2, 5, 3, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    click(c.key);
    EXPECT_EQ(shown(s), c.expected);
    for (std::size_t i = 0; i < s.rows().size() && i < c.expected.size(); ++i)
      EXPECT_EQ(s.rows()[i]->rule(), static_cast<std::size_t>(c.expected[i] - 1));
  }
  // The row tells when, the state, the first-out (rule 1 came first in the trip group).
  const QString first = s.rows()[3]->text();
  EXPECT_NE(first.indexOf(station_->text("alarm_first_out", "")), -1) << first.toStdString();
  EXPECT_EQ(s.rows()[0]->text().indexOf(station_->text("alarm_first_out", "")), -1);
  // Colour for what is abnormal, in the priority's colour.
  EXPECT_EQ(s.rows()[0]->mark(), AlarmWords::colour(1));
  EXPECT_EQ(s.rows()[3]->mark(), AlarmWords::colour(3));
  // On paper: every alarm the filter shows, in the list's order.
  Result<std::string> file = station_->print();
  ASSERT_TRUE(file) << file.error().text();
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return;
  QProcess text;
  text.start("pdftotext", {QString::fromStdString(*file), "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString all = QString::fromUtf8(text.readAllStandardOutput());
  qsizetype at = -1;
  for (const char* t : {"M2 fault 1", "M2 fault 4", "M3 fault 2", "M1 fault 0", "M1 fault 3"}) {
    const qsizetype next = all.indexOf(QString::fromLatin1(t));
    EXPECT_GT(next, at) << t << " in " << all.toStdString();
    at = next;
  }
}

TEST_F(AlarmsScreenTest, AlarmsOfOnePollAreFirstOutTogetherAndTheOverviewSaysSo) {
  startWith();
  raise({2, 3});  // one poll: M2 and M3
  clock_.advance(1s);
  raise({1});
  AlarmsScreen& s = openAlarms();
  const QString simultaneous = station_->text("alarm_first_out_simultaneous", "");
  for (std::size_t i = 0; i < s.list().rules.size(); ++i) {
    const bool first = s.list().rules[i] == 1 || s.list().rules[i] == 2;
    EXPECT_EQ(s.rows()[i]->text().indexOf(simultaneous) != -1, first)
        << s.rows()[i]->text().toStdString();
  }
  ASSERT_TRUE(station_->showScreen("overview"));
  auto* overview = dynamic_cast<OverviewScreen*>(station_->shownScreen());
  ASSERT_TRUE(overview);
  // The group's first alarms are M2's and M3's; each card names them.
  EXPECT_NE(overview->card(2).alarmLine().indexOf(QStringLiteral("M2 fault 1 + M3 fault 2")), -1)
      << overview->card(2).alarmLine().toStdString();
  EXPECT_EQ(overview->card(1).alarmLine().indexOf(station_->text("first_out_of", "").left(5)), -1);
}

TEST_F(AlarmsScreenTest, EachActionNeedsItsSignInAndIsRecordedWithWhoAndWhy) {
  startWith();
  raise({1, 2});
  AlarmsScreen* s = &openAlarms();
  click(s->rows()[0]);  // rule 2, priority 1
  // Nobody signed in: no key acts, the screen says why.
  for (QPushButton* k :
       {&s->acknowledgeKey(), &s->acknowledgeShownKey(), &s->shelveKey(), &s->serviceKey()})
    EXPECT_FALSE(k->isEnabled()) << k->text().toStdString();
  EXPECT_NE(s->status().indexOf(station_->text("events_sign_in", "")), -1);

  signIn("operator", "2468");
  s = &openAlarms();
  ASSERT_EQ(s->selected(), 1u);               // still selected
  EXPECT_FALSE(s->serviceKey().isEnabled());  // level 1: not out of service
  click(&s->acknowledgeKey());
  EXPECT_EQ(engine().state(1), AlarmState::Acknowledged);
  EXPECT_EQ(engine().status(1).ackedBy, "operator");
  EXPECT_NE(s->rows()[0]->text().indexOf(QStringLiteral("\u2713 operator")), -1);

  // Shelved for 15 minutes for a reason from the list; back when it runs out.
  click(s->rows()[1]);
  ASSERT_EQ(s->selected(), 0u);
  click(&s->shelveKey());
  ASSERT_TRUE(s->dialog());
  AlarmReasonDialog& d = *s->dialog();
  EXPECT_FALSE(d.ready());
  click(d.reasonKey(0));
  for (const char* k : {"1", "5"}) click(d.keypad().button(QString::fromLatin1(k)));
  EXPECT_EQ(d.duration(), 15min);
  click(d.keypad().button(QStringLiteral("ok")));
  EXPECT_EQ(engine().state(0), AlarmState::Shelved);
  clock_.advance(15min);
  events().tick();
  // Its bit still set: announced anew.
  EXPECT_EQ(engine().state(0), AlarmState::Unacknowledged);

  station_->signIn()->signOut();
  settle();
  signIn("engineer", "2468");
  s = &openAlarms();
  click(s->rows()[0]);
  click(&s->serviceKey());
  ASSERT_TRUE(s->dialog());
  click(s->dialog()->reasonKey(2));
  click(s->dialog()->keypad().button(QStringLiteral("ok")));
  EXPECT_EQ(engine().state(1), AlarmState::OutOfService);

  // Every change is a row with who and why, in the state database.
  station_.reset();
  auto rows = AlarmJournal::read((dir_ / "state" / "state.db").string(), INT64_MIN, INT64_MAX);
  if (!rows) rows = AlarmJournal::read((dir_ / "state.db").string(), INT64_MIN, INT64_MAX);
  ASSERT_TRUE(rows) << rows.error().text();
  struct Expected {
    int rule;
    AlarmState to;
    std::string who, why;
  };
  const Expected expected[] = {
      {1, AlarmState::Unacknowledged, "", "activated"},
      {2, AlarmState::Unacknowledged, "", "activated"},
      {2, AlarmState::Acknowledged, "operator", "acknowledged"},
      {1, AlarmState::Shelved, "operator",
       "shelved: Wartung"},  // as chosen, in the station's language
      {1, AlarmState::Unacknowledged, "", "shelve ran out"},
      {2, AlarmState::OutOfService, "engineer", "out of service: Maschine im Umbau"},
  };
  ASSERT_EQ(rows->size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*rows)[i].rule, expected[i].rule);
    EXPECT_EQ((*rows)[i].to, expected[i].to);
    EXPECT_EQ((*rows)[i].who, expected[i].who);
    EXPECT_EQ((*rows)[i].why, expected[i].why);
  }
}

TEST_F(AlarmsScreenTest, TheBannerShowsTheMostUrgentAndTheFloodOnEveryScreen) {
  startWith();
  AlarmBanner* banner = station_->banner();
  ASSERT_TRUE(banner);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool visible;
    const char* says;  // a part of its text
    int colourOf;      // the priority whose colour it has; 0: none
  };
  const Step steps[] = {
      {"calm", [] {}, false, "", 0},
      {"a priority 4", [&] { raise({4}); }, true, "M1 fault 3", 4},
      {"a priority 2 comes", [&] { raise({3}); }, true, "M3 fault 2", 2},
      {"it returns, unacknowledged", [&] { raise({3}, false); }, true, "M3 fault 2", 2},
      {"a priority 1 and a flood",
       [&] {
         raise({2, 5, 1});
       },
       true, "10", 1},
      // Nothing waits, the flood stays.
      {"all acknowledged",
       [&] {
         signIn("operator", "2468");
         EXPECT_TRUE(events().acknowledgeAlarms({0, 1, 2, 3, 4}));
       },
       true, "", 1},
      // Unknown is not normal: the banner does not clear as if it were.
      {"M1's link lost",
       [&] {
         station_->simulatedPlc()->setLinkDown(0, true);
         station_->pump();
         settle();
       },
       true, "", 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    banner = station_->banner();
    EXPECT_EQ(!banner->isHidden(), s.visible);
    EXPECT_NE(banner->text().indexOf(QString::fromUtf8(s.says)), -1)
        << banner->text().toStdString();
    EXPECT_EQ(banner->ground(), s.colourOf ? AlarmWords::colour(s.colourOf) : QColor());
  }
  EXPECT_NE(banner->text().indexOf(station_->text("alarm_banner_unknown", "").arg(2)), -1)
      << banner->text().toStdString();
  EXPECT_TRUE(engine().flood());
  EXPECT_NE(banner->text().indexOf(station_->text("alarm_flood", "").left(8)), -1);
  // A touch target over the panel, under the header.
  EXPECT_GE(banner->height(), touchTarget(station_.get()));
  EXPECT_GE(banner->y(), station_->view()->header()->geometry().bottom());
  // On a screen too; a touch there opens the list.
  ASSERT_TRUE(station_->showScreen("history"));
  banner = station_->banner();
  ASSERT_TRUE(banner && banner->isVisible());
  QTest::mouseClick(banner, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return station_->shownScreenId() == "alarms"; }));
}

TEST_F(AlarmsScreenTest, TheHornSetsItsOutputUntilSilencedAndTheSilenceIsAnEvent) {
  // A set value of M3 stands for the PLC's horn output: the simulated line takes writes there.
  const std::string output = names::sollwert("M3", 6);
  startWith([&](Project& p) {
    p.alarmHandling.horn.priority = 2;
    p.alarmHandling.horn.var = output;
    p.alarmHandling.horn.bit = 0;
  });
  ASSERT_TRUE(events().horn());
  raise({4});  // priority 4: silent
  EXPECT_FALSE(events().horn()->sounding());
  raise({3});  // priority 2
  EXPECT_TRUE(events().horn()->sounding());
  ASSERT_TRUE(waitFor([&] {
    const Value v = store().held(output);
    return v.isNumeric() && (static_cast<int>(v.toDouble()) & 1) == 1;
  }));
  signIn("operator", "2468");
  AlarmsScreen& s = openAlarms();
  ASSERT_TRUE(s.silenceKey().isEnabled());
  click(&s.silenceKey());
  EXPECT_FALSE(events().horn()->sounding());
  ASSERT_TRUE(waitFor([&] {
    const Value v = store().held(output);
    return v.isNumeric() && (static_cast<int>(v.toDouble()) & 1) == 0;
  }));
  const Event& last = events().log().events().back();
  EXPECT_EQ(last.kind, Event::Kind::Report);
  EXPECT_EQ(last.source, "operator");
  EXPECT_EQ(QString::fromStdString(last.text), station_->text("horn_silenced", ""));
  // The writes went through the channel and its journal.
  auto rows = station_->host().journal()->rows();
  ASSERT_TRUE(rows);
  int horn = 0;
  for (const auto& r : *rows)
    if (r.entry.variable == output) ++horn;
  EXPECT_EQ(horn, 2);
}

TEST_F(AlarmsScreenTest, EveryKeyIsATouchTarget) {
  startWith();
  raise({1, 2});
  signIn("engineer", "2468");
  AlarmsScreen& s = openAlarms();
  const int least = touchTarget(station_.get()) * 3 / 4;
  for (QPushButton* k : s.findChildren<QPushButton*>()) {
    if (!k->isVisible()) continue;
    EXPECT_GE(k->height(), least) << k->text().toStdString() << " min " << k->minimumHeight();
    EXPECT_GE(k->width(), least) << k->text().toStdString();
  }
  click(s.rows()[0]);
  click(&s.shelveKey());
  ASSERT_TRUE(s.dialog());
  for (QPushButton* k : s.dialog()->findChildren<QPushButton*>()) {
    if (!k->isVisible()) continue;
    EXPECT_GE(k->height(), least) << k->text().toStdString();
  }
}

}  // namespace
}  // namespace morvantis::hmi::test
