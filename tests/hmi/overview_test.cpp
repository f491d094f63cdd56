// The line overview: every machine with its links, the status bytes not
// received, its set values with the limits the panel loads, and a touch that
// selects the machine.
#include <QProcess>
#include <cstdlib>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/screens/overview_screen.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "panel/names.h"
#include "platform/runtime_elements.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station/events/event_log.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

namespace fs = std::filesystem;

// Drives the overview screen of a running station and holds what it shows against the panel's
// fields, the host's store, the simulated PLC and the event log. Machine summaries and cards are
// asked for by machine number, counted from 1. A change at the PLC reaches the screen in a fixed
// order: the link is set, the PLC stepped, the station pumped, the screen refreshed, and only then
// is a new summary taken, because a summary is a copy. The last test instead runs the program as a
// process of its own and looks at its screenshot.
class OverviewTest : public StationTest {
 protected:
  // Opened, its limits read back from the host's reader.
  OverviewScreen& openOverview() {
    OverviewScreen& o = openScreen<OverviewScreen>(1);
    // A timeout is recorded but does not stop the test: ASSERT_TRUE returns without a value, which
    // a function returning a reference cannot do.
    EXPECT_TRUE(waitFor([&] { return !o.limitsPending(); }));
    return o;
  }
  QString limitText(const std::optional<double>& v) {
    // Up to ten significant digits without trailing zeros, so 200.0 gives "200". A limit that is
    // absent gives an empty text, which then has to match an empty limit of the field.
    return v ? QString::number(*v, 'g', 10) : QString();
  }
};

TEST_F(OverviewTest, ATouchOnAMachineSelectsItAndReturnsToThePanel) {
  start();
  OverviewScreen& overview = openOverview();
  EXPECT_EQ(station_->shownScreenId(), "overview");
  // Counted before the touch, so that the wait below ends on a panel made because of it and not on
  // one that already existed.
  int panels = station_->panelsCreated();
  click(&overview.card(3));
  EXPECT_EQ(station_->shownScreen(), nullptr);
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() > panels; }));
  EXPECT_EQ(station_->shownMachine(), 3);
  EXPECT_TRUE(station_->view()->isVisible());
}

TEST_F(OverviewTest, EachMachineShowsItsSetValuesWithTheLimitsThePanelLoads) {
  start();
  for (int m : {1, 2, 3}) {
    SCOPED_TRACE("machine " + std::to_string(m));
    // The designation and the set value fields compared below are those of the machine shown, so
    // it has to be selected and shown first.
    station_->selectMachine(m);
    ASSERT_TRUE(waitFor([&] { return station_->shownMachine() == m; }));
    OverviewScreen& overview = openOverview();
    EXPECT_TRUE(overview.limitsProblem().isEmpty()) << overview.limitsProblem().toStdString();
    MachineSummary s = overview.summary(m);
    EXPECT_EQ(s.designation.toStdString(), station_->designation());
    for (int k = 1; k <= 6; ++k) {
      auto& field = static_cast<VarIn&>(element("Sollwert", k));
      // Fields count from 1, the summary's arrays from 0: Sollwert 6 is compared with index 5.
      const auto i = static_cast<std::size_t>(k - 1);
      EXPECT_EQ(limitText(s.limits[i].min).toStdString(), field.Untergrenze()) << k;
      EXPECT_EQ(limitText(s.limits[i].max).toStdString(), field.Obergrenze()) << k;
      Value plc = station_->host().store().held(names::sollwert(station_->designation(), k));
      EXPECT_EQ(s.setValues[i].toStdString(), plc.toString()) << k;
    }
    station_->showPanel();
  }
}

TEST_F(OverviewTest, AMachineWhoseLinkIsDownIsOfflineWithItsBytesNotReceived) {
  start();
  OverviewScreen& overview = openOverview();
  SimulatedPlc& plc = *station_->simulatedPlc();
  struct Case {
    bool down;
    bool online;
    int notReceived;
  };
  // The order matters: the second case starts from the lost link of the first and so checks that
  // the machine recovers.
  for (const Case c : {Case{true, false, 6}, Case{false, true, 0}}) {
    SCOPED_TRACE(c.down ? "down" : "back");
    // Links count from 0 and machines from 1, so link 1 is the one of machine 2.
    plc.setLinkDown(1, c.down);
    plc.step();
    station_->pump();
    overview.refresh();
    MachineSummary s = overview.summary(2);
    // Stops here on any other count, since links[0] is read next.
    ASSERT_EQ(s.links.size(), 1u);
    EXPECT_EQ(s.links[0].online, c.online);
    EXPECT_EQ(s.notReceived, c.notReceived);
    // Both sides are truth values: the 6 must stand in the line while the link is down and be gone
    // once it is back.
    EXPECT_EQ(overview.card(2).receivedLine().contains(QStringLiteral("6")), c.down);
    // The other machines are not touched.
    EXPECT_TRUE(overview.summary(1).links.at(0).online);
    EXPECT_EQ(overview.summary(1).notReceived, 0);
  }
}

TEST_F(OverviewTest, LimitsThatCannotBeReadAreToldAndTheValuesStillShown) {
  start();
  // Removed after the start but before the screen opens, so the station comes up with the file and
  // the overview has to do without it.
  fs::remove(dir_ / "tree" / "Morvantis" / "Morvantis.mdb");
  OverviewScreen& overview = openOverview();
  EXPECT_TRUE(overview.limitsProblem().contains(QStringLiteral("Morvantis.mdb")))
      << overview.limitsProblem().toStdString();
  MachineSummary s = overview.summary(1);
  EXPECT_FALSE(s.limits[0].min);
  EXPECT_FALSE(s.setValues[0].isEmpty());
}

TEST_F(OverviewTest, TheLastAlarmComesFromItsHook) {
  start();
  OverviewScreen& overview = openOverview();
  EXPECT_TRUE(overview.summary(1).lastAlarm.isEmpty());
  overview.lastAlarm = [](int m) { return m == 2 ? QStringLiteral("oil low") : QString(); };
  overview.refresh();
  EXPECT_TRUE(overview.card(2).alarmLine().contains(QStringLiteral("oil low")));
  EXPECT_FALSE(overview.card(1).alarmLine().contains(QStringLiteral("oil low")));
}

TEST_F(OverviewTest, TheLastAlarmIsTheMachinesNewestInTheEventList) {
  start();
  // Opened before the link is cut, so that the loss finds a list to be recorded in.
  ASSERT_TRUE(station_->host().openEventLog((dir_ / "state.db").string(), {}));
  OverviewScreen& overview = openOverview();
  SimulatedPlc& plc = *station_->simulatedPlc();
  plc.setLinkDown(1, true);
  plc.step();
  station_->pump();
  overview.refresh();
  const EventLog& log = *station_->host().events();
  // An empty list gives null, which the assertion below catches before the event is used.
  const Event* lost = log.newestFirst().empty() ? nullptr : log.newestFirst().front();
  // The link lost, or the alarms on it going unknown.
  ASSERT_TRUE(lost && (lost->alarm || lost->kind == Event::Kind::Alarm))
      << "the link lost is no alarm in the list";
  // Worded as the event list's row is, in the station's language.
  const QString row = station_->eventWords().line(*lost, lost->text);
  // Compared at the end only, which leaves room for other text in front of the row.
  EXPECT_TRUE(overview.summary(2).lastAlarm.endsWith(row))
      << overview.summary(2).lastAlarm.toStdString();
  EXPECT_TRUE(overview.summary(1).lastAlarm.isEmpty());
  EXPECT_TRUE(overview.card(2).alarmLine().contains(row));
}

TEST_F(OverviewTest, PrintPutsEveryMachineOnPaper) {
  // The shell's lookup returns non-zero when the tool is missing, and the test is then skipped,
  // not failed.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  start();
  openOverview();
  Result<std::string> file = station_->print();
  ASSERT_TRUE(file) << file.error().text();
  QProcess text;
  // The "-" sends the text to standard output, where it is read once the process has ended.
  text.start("pdftotext", {QString::fromStdString(*file), "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString all = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* m : {"M1", "M2", "M3"}) EXPECT_TRUE(all.contains(m)) << m;
  // The header: what, where and who.
  EXPECT_TRUE(all.contains(QString::fromUtf8("Linienübersicht")));
  EXPECT_TRUE(all.contains(QStringLiteral("Station:")));
  // Set value 1 of M1 with its limits, as on the screen.
  EXPECT_TRUE(all.contains(QString::fromUtf8("1: 100 (10…200)"))) << all.toStdString();
}

TEST_F(OverviewTest, TheStationStartsOnTheScreenNamedAtStart) {
  const fs::path shot = dir_ / "overview.png";
  const Run hmi = runHmi({"--width", "800", "--screen", "overview", "--screenshot",
                          QString::fromStdString(shot.string())});
  ASSERT_TRUE(hmi.finished);
  ASSERT_EQ(hmi.exitCode, 0) << hmi.errors.toStdString();
  QImage img(QString::fromStdString(shot.string()));
  // A file that could not be loaded gives an empty image and fails here; the size also guarantees
  // that the pixel read below, in row 590 of 0 to 599, exists.
  ASSERT_EQ(img.size(), QSize(800, 600));
  // The screen's light ground where the panel has its footer.
  EXPECT_EQ(QColor(img.pixel(400, 590)), QColor(0xf0, 0xf0, 0xf0));
}

}  // namespace
}  // namespace morvantis::hmi::test
