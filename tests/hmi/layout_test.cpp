// The station's layout measured as rectangles: the help text of a selected
// cam covers no value, the timeline's axis labels stand within the axis and
// its bit numbers are readable, the panel prints on a landscape page.
#include <QFontMetrics>
#include <QPdfWriter>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "hosts/hmi/screens/history_screen.h"
#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/timeline_view.h"
#include "platform/runtime_elements.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

// Tests here call startAt() once per case, so one test can measure several window widths in turn.
// Geometry is read from the running station after each start, since widths and fonts differ
// between cases.
class LayoutTest : public StationTest {
 protected:
  void startAt(int width, const char* language = "de") {
    // The previous case's station is destroyed before start() sets up the next, so two never live
    // side by side; on the first call there may be nothing to release.
    station_.reset();
    start([&](Project& p) {
      p.screenWidth = width;
      p.language = language;
    });
  }
};

// A hidden element covers nothing that matters, so it doesn't count, and kinds outside these four
// may lie under the help text.
bool showsValue(const Element& e) {
  const ElementKind k = e.kind();
  return e.visible() && (k == ElementKind::Label || k == ElementKind::VarIn ||
                         k == ElementKind::VarOut || k == ElementKind::Image);
}

TEST_F(LayoutTest, TheHelpTextOfASelectedCamCoversNoValueAndItsTextFits) {
  struct Case {
    int width;
    const char* language;
  } cases[] = {{800, "de"}, {1024, "en"}, {1280, "de"}, {1280, "ar"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + c.language);
    startAt(c.width, c.language);
    click(element("PosBeschrIma", 1));
    auto& help = static_cast<LanguageCaption&>(element("HilfeText"));
    ASSERT_TRUE(help.visible());
    shot();
    const QRect drawn = station_->view()->drawnPlace(help);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(PanelView::pixels(help).contains(drawn));  // never elsewhere than the panel put it
    // This relies on elements() running in drawing order: the loop ends at the help text itself,
    // so whatever comes later is not compared.
    for (Element* e : station_->panel()->elements()) {
      if (e == &help) break;  // those drawn before it
      if (!showsValue(*e)) continue;
      EXPECT_FALSE(drawn.intersects(PanelView::pixels(*e))) << e->displayName();
    }
    PaintResources resources;
    // The look is worked out for the rectangle really drawn, so the font measured is the one used
    // there. horizontalAdvance() takes the text as a single line.
    const CaptionLook look = captionLook(help, resources, drawn);
    EXPECT_LE(QFontMetrics(look.font).horizontalAdvance(look.text), look.rect.width())
        << help.text();
  }
}

TEST_F(LayoutTest, TheTimelinesAxisLabelsStandWithinItAndItsBitNumbersAreReadable) {
  struct Case {
    int width;
    int leastDigits;  // pixels
  } cases[] = {{800, 7}, {1024, 9}, {1280, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    startAt(c.width);
    auto& screen = openScreen<HistoryScreen>(2);
    TimelineView& view = screen.timeline();
    // Microseconds: one minute, then one hour. The end stays put and the scale changes, giving the
    // labels different times to fit.
    for (WallMicros span : {WallMicros(60'000'000), WallMicros(3'600'000'000)}) {
      view.showRange(view.end(), span);
      const QRect area = view.rect();
      const QRect plot = view.plotArea(area);
      const std::vector<QRect> labels = view.axisLabelBoxes(area);
      // Without this an empty list would pass the loop unchecked; three labels give at least two
      // neighbouring pairs.
      ASSERT_GE(labels.size(), 3u);
      for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_GE(labels[i].left(), plot.left()) << i;
        EXPECT_LE(labels[i].right(), std::min(plot.right(), area.right())) << i;
        if (i == 0) continue;
        // QRect::right() is the last pixel column inside, so a label at 10 that is 20 wide ends at
        // 29 and the next may start at 30.
        EXPECT_GT(labels[i].left(), labels[i - 1].right()) << i;
      }
    }
    const QFontMetrics digits(view.bitNumberFont(view.rect()));
    // The height of the digits' ink, not the font's line height, which would count empty space
    // above and below.
    const int tall = digits.tightBoundingRect(QStringLiteral("0123456789")).height();
    std::cout << "width " << c.width << ": rows " << view.rowHeight(view.rect())
              << " px, bit numbers " << tall << " px tall\n";
    EXPECT_GE(tall, c.leastDigits);
    EXPECT_LT(tall, view.rowHeight(view.rect()));
    station_->showPanel();
  }
}

// The panel, wider than high, fills a landscape page; the file says so.
TEST_F(LayoutTest, ThePanelPrintsOnALandscapePage) {
  startAt(1280);
  Result<std::string> file = station_->print();
  ASSERT_TRUE(file) << file.error().text();
  std::ifstream in(*file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::smatch box;
  // The match keeps iterators into this string, so it needs a name and must outlive the reads of
  // `box`.
  const std::string pdf = bytes.str();
  // The first page box found gives width and height: [0 0 842 595] would pass as landscape.
  ASSERT_TRUE(std::regex_search(pdf, box, std::regex(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")));
  EXPECT_GT(std::stod(box[1]), std::stod(box[2]));

  // The share of the page's body the picture takes, on either page.
  auto share = [&](QPageLayout::Orientation orientation) {
    PdfPages::Header h;
    h.orientation = orientation;
    auto pages = PdfPages::create((dir_ / "page.pdf").string(), h);
    EXPECT_TRUE(pages) << pages.error().text();
    // ASSERT_TRUE can't be used in a lambda that returns a value; 0.0 makes the landscape check
    // below fail as well.
    if (!pages) return 0.0;
    const QRect body = (*pages)->body();
    const QRect drawn = (*pages)->drawPicture(station_->grabPanel());
    EXPECT_TRUE(body.contains(drawn));
    EXPECT_TRUE((*pages)->finish());
    // Dividing as double keeps the fraction, which integers would cut to 0.
    return double(drawn.width()) * drawn.height() / (double(body.width()) * body.height());
  };
  const double landscape = share(QPageLayout::Landscape), portrait = share(QPageLayout::Portrait);
  std::cout << "the panel takes " << landscape << " of a landscape page's body, " << portrait
            << " of a portrait one's\n";
  EXPECT_GE(landscape, 0.75);
  // With landscape at 0.78, portrait must stay below 0.6.
  EXPECT_GT(landscape, portrait * 1.3);
}

}  // namespace
}  // namespace morvantis::hmi::test
