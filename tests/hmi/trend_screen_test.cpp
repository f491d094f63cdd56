// Beside the bit timeline: the trend screen draws the simulated line's cams
// with a gap where its link was down, its cursor tells each pen's value and
// quality, the range keys reach a week, and what is shown exports as CSV
// with the values as recorded and prints.
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/screens/history_screen.h"
#include "hosts/hmi/screens/trend_screen.h"
#include "panel/names.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

using namespace std::chrono_literals;

class TrendScreenTest : public StationTest {
 protected:
  void cycle(bool down) {
    clock_.advance(1s);
    station_->simulatedPlc()->setLinkDown(0, down);
    station_->simulatedPlc()->step();
    station_->pump();
  }
  TrendScreen& open() {
    auto& history = openScreen<HistoryScreen>(2);
    history.key("trends").click();
    waitFor([&] { return dynamic_cast<TrendScreen*>(station_->shownScreen()) != nullptr; });
    auto* s = dynamic_cast<TrendScreen*>(station_->shownScreen());
    if (!s) throw std::runtime_error("no trend screen");
    return *s;
  }
  bool drawn(TrendScreen& s) {
    return waitFor([&] {
      station_->pump();
      return s.view().current() && !s.view().frame().pens.empty();
    });
  }
};

TEST_F(TrendScreenTest, DrawsAGapWhereTheLinkWasDownAndExportsWhatItShows) {
  start();
  const WallMicros t0 = station_->trends().recorder().now();
  for (int i = 0; i < 30; ++i) cycle(i >= 10 && i < 20);
  // Written on the recorder's worker, its outcome posted back.
  TrendRecorder& recorder = station_->trends().recorder();
  ASSERT_TRUE(waitFor([&] {
    EXPECT_TRUE(recorder.flush());
    recorder.drain();
    return recorder.waiting() == 0;
  }));
  TrendScreen& screen = open();
  TrendView& view = screen.view();
  // The shown machine's six set values and its first two cams.
  ASSERT_EQ(view.pens().size(), 8u);
  const std::string cam = names::kurvStell("M1", 1);
  ASSERT_EQ(view.pens()[6].tag.name, cam);
  screen.key("range_1m").click();
  ASSERT_TRUE(drawn(screen));
  EXPECT_EQ(view.span(), 60'000'000);

  // A second in the outage: cursor and columns say bad; before it, a value.
  view.setCursor(t0 + 15'000'000);
  ASSERT_TRUE(view.atCursor(6));
  EXPECT_FALSE(view.atCursor(6)->last);
  EXPECT_FALSE(view.atCursor(6)->min);
  view.setCursor(t0 + 5'500'000);
  ASSERT_TRUE(view.atCursor(6) && view.atCursor(6)->last);
  const auto before = station_->trends().recorder().store()->before(cam, t0 + 5'500'000);
  ASSERT_TRUE(before && *before);
  EXPECT_EQ(*view.atCursor(6)->last, (*before)->value);

  bool exported = false;
  Result<std::string> file = Error::of("none yet");
  screen.exportShown([&](Result<std::string> r) {
    file = std::move(r);
    exported = true;
  });
  ASSERT_TRUE(waitFor([&] {
    station_->pump();
    return exported;
  }));
  ASSERT_TRUE(file) << file.error().text();
  std::ifstream in(*file);
  std::string line;
  int bad = 0, good = 0;
  while (std::getline(in, line))
    if (line.find("," + cam + ",") != std::string::npos) (line.ends_with(",bad") ? bad : good)++;
  EXPECT_EQ(bad, 1);
  EXPECT_GE(good, 15);
  EXPECT_TRUE(screen.status().text().contains(QString::fromStdString(*file)));

  // A week is one key away and draws from the levels.
  screen.key("range_1w").click();
  ASSERT_TRUE(drawn(screen));
  EXPECT_EQ(view.span(), TrendView::kMaxSpan);
  auto printed = station_->print();
  ASSERT_TRUE(printed) << printed.error().text();
  EXPECT_GT(std::filesystem::file_size(*printed), 1000u);
  screen.key("bits").click();
  EXPECT_TRUE(dynamic_cast<HistoryScreen*>(station_->shownScreen()));
}

}  // namespace
}  // namespace morvantis::hmi::test
