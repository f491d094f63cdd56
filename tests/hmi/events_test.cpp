// The events screen behind footer key 7 and the header's count: entries the
// simulated line makes (an alarm rule, a link lost), filtered by kind and
// machine, acknowledged by who signed in, kept across a restart of the
// station; touch targets and right to left at each width.
#include <QApplication>
#include <QPushButton>
#include <fstream>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/screens/alarms_screen.h"
#include "hosts/hmi/screens/events_screen.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/sign_in_dialog.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station_fixture.h"
#include "tests/support/manual_clock.h"

namespace morvantis::hmi::test {
namespace {

using namespace std::chrono_literals;
using Kind = Event::Kind;

class EventsTest : public StationTest {
 protected:
  // The demo station on the test's clock with M1's alarm rule only; M1's
  // motor overload is on for three of every six cycles.
  void startOnClock(const std::function<void(Project&)>& adjust = {}) {
    Station::Options o;
    o.modulePath = MORVANTIS_MODULE;
    o.errorLogPath = (dir_ / "errors.log").string();
    o.signInDelay = [this](Clock::Duration d) { clock_.advance(d); };
    auto load = loadProject((dir_ / "line.json").string());
    ASSERT_TRUE(load) << load.error().text();
    Project p = *load;
    p.pace = 0ms;
    p.linkDropEvery = 0;
    p.outageEvery = 0;
    p.faultEvery = 6;
    p.faultCycles = 3;
    p.alarms.resize(1);
    if (adjust) adjust(p);
    auto created = Station::create(p, clock_, o);
    ASSERT_TRUE(created) << created.error().text();
    station_ = std::move(*created);
    station_->show();
    QApplication::processEvents();
    ASSERT_TRUE(station_->events());
  }
  void cycle(int n = 1) {
    for (int i = 0; i < n; ++i) station_->simulatedPlc()->step();
    station_->pump();
    QApplication::processEvents();
  }
  // The link's change reaches the station without a PLC cycle, which could
  // turn the overload on again.
  void link(std::size_t machine, bool down) {
    station_->simulatedPlc()->setLinkDown(machine, down);
    station_->pump();
    QApplication::processEvents();
  }
  // PLC cycles until M1's overload is `on` (a few at most).
  void overload(bool on) {
    for (int i = 0; i < 12 && station_->events()->wrongNow() != on; ++i) cycle();
    ASSERT_EQ(station_->events()->wrongNow(), on);
  }
  EventsScreen* openEvents() { return &openScreen<EventsScreen>(7); }
  std::vector<std::pair<Kind, std::string>> shown(const EventsScreen& s) {
    std::vector<std::pair<Kind, std::string>> out;
    for (const Event* e : s.shown()) out.emplace_back(e->kind, e->machine);
    return out;
  }
  HeaderWidget& header() { return *station_->view()->header(); }

  testing::ManualClock clock_;
};

// A state database that is not one: the station runs without the list and
// its log names the file and what was found in place of a database.
TEST_F(StationTest, AStateDatabaseThatIsNoneLeavesTheListOutNamingFileAndWhy) {
  struct Case {
    const char* content;
    const char* found;
  };
  const Case cases[] = {{"", "is empty: no SQLite database in it"},
                        {"state of the line\n", "is not an SQLite database (it begins with"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    station_.reset();
    std::filesystem::remove(dir_ / "errors.log");
    std::ofstream(dir_ / "state.db", std::ios::trunc) << c.content;
    start();
    EXPECT_EQ(station_->events(), nullptr);
    std::ifstream log(dir_ / "errors.log");
    const std::string all((std::istreambuf_iterator<char>(log)), {});
    const std::string said =
        "The event list cannot be kept: Database '" + (dir_ / "state.db").string() + "' " + c.found;
    EXPECT_NE(all.find(said), std::string::npos) << all;
  }
}

TEST_F(EventsTest, TheScreenShowsNewestFirstAndFiltersByKindAndMachine) {
  startOnClock();
  overload(true);
  overload(false);
  clock_.advance(5s);
  link(1, true);  // M2
  EventsScreen* s = openEvents();
  ASSERT_TRUE(s);
  // The alarm's changes of state: it came, it returned.
  const std::pair<Kind, std::string> link{Kind::Link, "M2"}, alarm{Kind::Alarm, "M1"};
  EXPECT_EQ(shown(*s), (std::vector{link, alarm, alarm}));
  ASSERT_FALSE(s->rows().empty());
  EXPECT_NE(s->rows()[0]->text().indexOf("M2"), -1) << s->rows()[0]->text().toStdString();
  for (int row : {1, 2})
    EXPECT_NE(s->rows()[row]->text().indexOf(QString::fromUtf8("Motor \u00fcberlastet")), -1)
        << s->rows()[row]->text().toStdString();
  EXPECT_NE(s->rows()[1]->text().indexOf(station_->text("alarm_state_returned", "")), -1)
      << s->rows()[1]->text().toStdString();

  struct Case {
    std::optional<Kind> kind;
    std::string machine;
    std::vector<std::pair<Kind, std::string>> expected;
  };
  const Case cases[] = {{Kind::Link, "", {link}},
                        {std::nullopt, "M1", {alarm, alarm}},
                        {Kind::Link, "M1", {}},
                        {Kind::Write, "", {}},
                        {std::nullopt, "", {link, alarm, alarm}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind ? Event::word(*c.kind) : "all") + " " + c.machine);
    click(s->kindKey(c.kind));
    click(s->machineKey(c.machine));
    EXPECT_EQ(shown(*s), c.expected);
    EXPECT_EQ(s->rows()[0]->event() != nullptr, !c.expected.empty());
  }
  // Back to the panel with one key.
  click(&station_->screenFrame()->backKey());
  EXPECT_TRUE(station_->view()->isVisible());
}

TEST_F(EventsTest, AcknowledgingNeedsASignInKeepsWhoAndWhenAndSurvivesARestart) {
  startOnClock();
  link(1, true);  // M2
  EventsScreen* s = openEvents();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->shown().size(), 1u);  // the link lost
  const std::int64_t id = s->shown()[0]->id;
  click(s->rows()[0]);
  EXPECT_EQ(s->selected().count(id), 1u);
  click(&s->acknowledgeKey());
  // Nobody signed in: nothing acknowledged, and the screen says why.
  EXPECT_FALSE(s->shown()[0]->acknowledged());
  EXPECT_NE(s->status().indexOf(station_->text("events_sign_in", "")), -1);

  signIn("setter", "2468");
  clock_.advance(90s);
  const WallMicros when = station_->events()->log().clock().wallNow();
  s = openEvents();
  click(&s->acknowledgeAllKey());
  ASSERT_TRUE(s->shown()[0]->acknowledged());

  // The station ends; what the next one opens in its state folder holds it.
  station_.reset();
  auto reopened = EventLog::open((dir_ / "state.db").string(), clock_);
  ASSERT_TRUE(reopened) << reopened.error().text();
  const Event* kept = (*reopened)->find(id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->ackedBy, "setter");
  EXPECT_EQ(*kept->ackedAt / 1000, when / 1000);  // stored to the millisecond
  // It was on when the station stopped: it ends where nobody watched further.
  EXPECT_TRUE(kept->until.has_value());
}

TEST_F(EventsTest, TheHeaderCountsUnacknowledgedAlarmsInTheColourOfNowOrBefore) {
  startOnClock();
  struct Expected {
    int alarms;
    bool wrongNow;
  };
  auto expect = [&](Expected e) {
    EXPECT_EQ(header().alarms(), e.alarms);
    EXPECT_EQ(header().wrongNow(), e.wrongNow);
  };
  expect({0, false});  // a line starts healthy
  overload(true);
  expect({1, true});  // the overload is on
  overload(false);
  expect({1, false});  // it was, and nobody acknowledged it
  link(1, true);
  expect({2, true});  // M2 offline
  link(1, false);
  expect({2, false});
  signIn("operator", "2468");
  click(&openEvents()->acknowledgeAllKey());
  expect({1, false});  // the alarm is acknowledged in the alarm list
  click(openEvents()->alarmsKey());
  ASSERT_TRUE(waitFor([&] { return station_->shownScreenId() == "alarms"; }));
  click(&dynamic_cast<AlarmsScreen*>(station_->shownScreen())->acknowledgeShownKey());
  expect({0, false});
  // Each state has a colour of its own.
  const QColor now = HeaderWidget::countColour(1, true),
               before = HeaderWidget::countColour(1, false),
               calm = HeaderWidget::countColour(0, false);
  EXPECT_NE(now, before);
  EXPECT_NE(before, calm);
  EXPECT_NE(now, calm);
}

struct Look {
  int width;
  const char* language;
};

// One station per process: the panel module's state is the process's.
class EventsLook : public EventsTest, public ::testing::WithParamInterface<Look> {};

TEST_P(EventsLook, EveryKeyIsATouchTargetAndArabicRunsRightToLeft) {
  const Look c = GetParam();
  startOnClock([&](Project& p) {
    p.screenWidth = c.width;
    p.language = c.language;
  });
  EventsScreen* s = openEvents();
  ASSERT_TRUE(s);
  EXPECT_EQ(station_->width(), c.width);
  const int nineMm = ScreenFrame::pixelsOf(*s, 9);
  for (QPushButton* k : s->findChildren<QPushButton*>()) {
    SCOPED_TRACE(k->text().toStdString());
    EXPECT_TRUE(k->isVisible());
    EXPECT_GE(k->height(), nineMm);
    EXPECT_GE(k->width(), nineMm);
    const QRect on(k->mapTo(s, QPoint(0, 0)), k->size());
    EXPECT_TRUE(s->rect().contains(on)) << on.x() << "," << on.y();
  }
  ASSERT_FALSE(s->rows().empty());
  EXPECT_GE(s->rows()[0]->height(), nineMm);
  // "All" leads: left in German and English, right in Arabic.
  const bool rtl = std::string(c.language) == "ar";
  EXPECT_EQ(s->kindKey(std::nullopt)->x() > s->kindKey(Kind::Link)->x(), rtl);
  EXPECT_EQ(s->title(), station_->text("events", "?"));
  EXPECT_NE(s->title(), QStringLiteral("?"));
}

INSTANTIATE_TEST_SUITE_P(WidthsAndLanguages, EventsLook,
                         ::testing::Values(Look{800, "de"}, Look{1024, "en"}, Look{1280, "ar"},
                                           Look{800, "ar"}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + info.param.language;
                         });

TEST_F(EventsTest, PrintGivesTheWholeShownListOnAsManyPagesAsItNeeds) {
  startOnClock();
  // More entries than a page holds.
  for (int i = 0; i < 150; ++i) {
    Event e;
    e.kind = Kind::Message;
    e.text = "message " + std::to_string(i);
    ASSERT_TRUE(station_->events()->log().add(e));
  }
  EventsScreen* s = openEvents();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->shown().size(), 150u);
  auto file = station_->print();
  ASSERT_TRUE(file) << file.error().text();
  std::ifstream in(*file, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int pages = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  EXPECT_GE(pages, 2);
  EXPECT_LE(pages, 4);
}

}  // namespace
}  // namespace morvantis::hmi::test
