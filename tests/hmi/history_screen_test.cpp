// Footer key 2: the timeline shows the bits the simulated PLC set at known
// moments, the cursor tells each bit's value, the axis zooms by wheel, pinch
// and keys and scrolls by dragging, the range shown exports as CSV and VCD
// with the same changes; in each language and width.
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/screens/history_screen.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "panel/names.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station_fixture.h"
#include "tests/support/history_readers.h"
#include "tests/support/manual_clock.h"

namespace morvantis::hmi::test {
namespace {

using namespace std::chrono_literals;

class HistoryScreenTest : public StationTest {
 protected:
  struct Seen {
    WallMicros time;
    std::array<ByteChange, kStatusBytes> bytes;
  };

  // One PLC cycle a second after the last; `down`: M1's link is down.
  void cycle(bool down = false) {
    clock_.advance(1s);
    station_->simulatedPlc()->setLinkDown(0, down);
    station_->simulatedPlc()->step();
    station_->pump();
    Seen s{station_->history().now(), {}};
    for (int b = 0; b < kStatusBytes; ++b) {
      auto value = [&](names::Glied g) {
        return station_->simulatedPlc()->plcValue(
            names::status("M1", kanalOf(b), g, byteNumberOf(b)));
      };
      s.bytes[static_cast<std::size_t>(b)] = {
          s.time, static_cast<std::uint8_t>(value(names::Glied::Ist).toInt32()),
          value(names::Glied::Kon).toBool()};
    }
    seen.push_back(s);
  }
  HistoryScreen& open() { return openScreen<HistoryScreen>(2); }
  static char bitOf(const ByteChange& c, int bit) {
    return c.missing ? 'x' : ((c.value >> bit) & 1 ? '1' : '0');
  }

  std::vector<Seen> seen;
};

TEST_F(HistoryScreenTest, ShowsTheBitsThePlcSetAndExportsThemAsShown) {
  start();
  for (int i = 0; i < 16; ++i) cycle(i == 6 || i == 7);
  HistoryScreen& screen = open();
  TimelineView& view = screen.timeline();
  EXPECT_TRUE(view.following());
  view.showRange(station_->history().now(), 20'000'000);
  QApplication::processEvents();

  const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect plot = view.plotArea(view.rect());
  const int h = view.rowHeight(view.rect());
  ASSERT_GE(h, 5);
  int ones = 0, zeros = 0, hatched = 0;
  // Each moment of the last 15 cycles, half a second in: what the cursor
  // tells and what is drawn in each bit's row.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
    const WallMicros t = seen[i].time + 500'000;
    const int x = TimelineView::xOf(t, view.begin(), view.span(), plot);
    for (int b = 0; b < kStatusBytes; ++b)
      for (int bit = 0; bit < 8; ++bit) {
        const char want = bitOf(seen[i].bytes[static_cast<std::size_t>(b)], bit);
        ASSERT_EQ(view.valueAt(0, b, bit, t), want) << i << " " << byteName(b) << "." << bit;
        const int top = view.rowTop(view.rect(), b * 8 + bit);
        const QColor mid = shot.pixelColor(x, top + h / 2);
        if (want == '1') {
          EXPECT_EQ(mid, QColor(0x2e, 0x9d, 0x4f)) << i << " " << byteName(b) << "." << bit;
          ++ones;
        } else if (want == '0') {
          EXPECT_NE(mid, QColor(0x2e, 0x9d, 0x4f)) << i << " " << byteName(b) << "." << bit;
          ++zeros;
        } else {
          bool hatch = false;
          for (int dx = -4; dx <= 4; ++dx)
            for (int y = top; y < top + h; ++y)
              hatch = hatch || shot.pixelColor(x + dx, y) == QColor(0xc0, 0x60, 0x20);
          EXPECT_TRUE(hatch) << i << " " << byteName(b) << "." << bit;
          ++hatched;
        }
      }
  }
  EXPECT_GT(ones, 50);
  EXPECT_GT(zeros, 50);
  EXPECT_EQ(hatched, 2 * kStatusBytes * 8);

  // A tap on the plot puts the cursor there; the line above says when.
  const WallMicros tapped = seen[10].time + 500'000;
  QTest::mouseClick(
      &view, Qt::LeftButton, {},
      QPoint(TimelineView::xOf(tapped, view.begin(), view.span(), plot) + 1, plot.center().y()));
  ASSERT_TRUE(view.cursor());
  EXPECT_NEAR(double(*view.cursor()), double(tapped), 2.0 * view.span() / plot.width());
  EXPECT_TRUE(screen.status().text().contains(
      QDateTime::fromMSecsSinceEpoch(*view.cursor() / 1000).toString(QStringLiteral("HH:mm:ss"))));

  // The range shown, exported: the same states at the same moments.
  const auto csvFile = screen.exportShown(HistoryScreen::Format::Csv);
  const auto vcdFile = screen.exportShown(HistoryScreen::Format::Vcd);
  ASSERT_TRUE(csvFile && vcdFile);
  EXPECT_NE(*csvFile, *vcdFile);
  auto read = [](const std::string& f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const auto vcd = morvantis::testing::readVcd(read(*vcdFile));
  const auto csv = morvantis::testing::readCsv(read(*csvFile));
  for (std::size_t i = 1; i < seen.size(); ++i)
    for (int b = 0; b < kStatusBytes; ++b) {
      const ByteChange& want = seen[i].bytes[static_cast<std::size_t>(b)];
      for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(
            vcd.at("M1." + byteName(b) + ".bit" + std::to_string(bit), seen[i].time - view.begin()),
            bitOf(want, bit));
      const morvantis::testing::CsvRow* row = nullptr;
      for (const auto& r : csv.at("M1." + byteName(b)))
        if (r.time <= seen[i].time) row = &r;
      ASSERT_TRUE(row);
      EXPECT_EQ(row->received, !want.missing);
      if (!want.missing) {
        EXPECT_EQ(row->value, want.value);
      }
    }
  EXPECT_TRUE(screen.status().text().contains(QString::fromStdString(*vcdFile)));

  // Printed: the range shown goes to a PDF.
  auto printed = station_->print();
  ASSERT_TRUE(printed) << printed.error().text();
  EXPECT_GT(std::filesystem::file_size(*printed), 1000u);
}

TEST_F(HistoryScreenTest, ZoomsFromTenSecondsToADayAndScrollsByDragging) {
  start();
  for (int i = 0; i < 3; ++i) cycle();
  HistoryScreen& screen = open();
  TimelineView& view = screen.timeline();
  const QRect plot = view.plotArea(view.rect());
  const WallMicros start = view.span();

  // The wheel: a notch in zooms in about the pointer.
  QWheelEvent in(QPointF(plot.center()), view.mapToGlobal(QPointF(plot.center())), {},
                 QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &in);
  EXPECT_LT(view.span(), start);
  // The keys, as far as they go: 10 s and a day.
  for (int k = 0; k < 20; ++k) click(&screen.key("zoom_in"));
  EXPECT_EQ(view.span(), TimelineView::kMinSpan);
  for (int k = 0; k < 20; ++k) click(&screen.key("zoom_out"));
  EXPECT_EQ(view.span(), TimelineView::kMaxSpan);

  // Two fingers moving apart zoom in by the ratio of their distances.
  view.showRange(station_->history().now(), 600'000'000);
  QPointingDevice* touch = QTest::createTouchDevice();
  const int y = plot.center().y(), c = plot.center().x();
  QTest::touchEvent(&view, touch).press(0, QPoint(c - 50, y)).press(1, QPoint(c + 50, y));
  QTest::touchEvent(&view, touch).move(0, QPoint(c - 100, y)).move(1, QPoint(c + 100, y));
  QTest::touchEvent(&view, touch).release(0, QPoint(c - 100, y)).release(1, QPoint(c + 100, y));
  EXPECT_NEAR(double(view.span()), 300'000'000.0, 1'000'000.0);

  // A drag to the right goes back in time and stops following now.
  ASSERT_TRUE(view.following());
  const WallMicros end = view.end();
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(c, y));
  QTest::mouseMove(&view, QPoint(c + plot.width() / 4, y));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(c + plot.width() / 4, y));
  EXPECT_NEAR(double(end - view.end()), double(view.span()) / 4, double(view.span()) / 50);
  EXPECT_FALSE(view.following());
  EXPECT_FALSE(view.cursor());  // a drag is no tap
  // "Now" follows again; the time goes on and the view with it.
  click(&screen.key("now"));
  EXPECT_TRUE(view.following());
  cycle();
  view.refresh();
  EXPECT_EQ(view.end(), station_->history().now());
}

struct LookCase {
  const char* language;
  int width;
  const char* title;
  const char* inputs;
};

// One station per process: the panel module's shared state is one per process.
class HistoryScreenLook : public HistoryScreenTest,
                          public ::testing::WithParamInterface<LookCase> {};

TEST_P(HistoryScreenLook, LabelsLikeThePanelWithKeysForAFinger) {
  const LookCase& c = GetParam();
  start([&](Project& p) {
    p.language = c.language;
    p.screenWidth = c.width;
  });
  cycle();
  HistoryScreen& screen = open();
  EXPECT_EQ(screen.title(), QString::fromUtf8(c.title));
  TimelineView& view = screen.timeline();
  const QRect plot = view.plotArea(view.rect());
  EXPECT_GT(plot.width(), view.width() / 2);
  // Labels beside the rows: on the left, on the right in Arabic.
  const bool rtl = std::string(c.language) == "ar";
  EXPECT_EQ(plot.left() == 0, rtl);
  EXPECT_LE(screen.mapTo(station_.get(), QPoint(screen.width(), 0)).x(), station_->width());
  for (const char* k : {"zoom_in", "zoom_out", "now", "csv", "vcd"})
    EXPECT_GE(screen.key(k).height(), ScreenFrame::pixelsOf(screen, 9)) << k;
  // The groups are labelled with the panel's captions.
  EXPECT_EQ(view.texts().channels[0], QString::fromUtf8(c.inputs));
}

INSTANTIATE_TEST_SUITE_P(Languages, HistoryScreenLook,
                         ::testing::Values(LookCase{"de", 800, "Bit-Verlauf", "Eingänge"},
                                           LookCase{"en", 1024, "Bit history", "Inputs"},
                                           LookCase{"ar", 1280, "سجل البتات", "المدخلات"},
                                           LookCase{"de", 1280, "Bit-Verlauf", "Eingänge"},
                                           LookCase{"en", 800, "Bit history", "Inputs"},
                                           LookCase{"ar", 800, "سجل البتات", "المدخلات"}));

}  // namespace
}  // namespace morvantis::hmi::test
