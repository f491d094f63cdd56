// What the panel view draws of its own: marks over elements, grounds of
// captions, and changed areas that add up to the whole frame.
#include <QGuiApplication>
#include <QScreen>
#include <set>

#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/qt_pictures.h"
#include "platform/runtime_elements.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

using Mark = PanelView::Mark;

int differing(const QImage& a, const QImage& b, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// How many colours one row of r shows.
std::size_t colours(const QImage& img, int y, const QRect& r) {
  std::set<QRgb> seen;
  for (int x = r.left() + 2; x < r.right() - 2; ++x) seen.insert(img.pixel(x, y));
  return seen.size();
}

bool reddish(QRgb c) {
  return qRed(c) > 0xA0 && qGreen(c) < 0x60 && qBlue(c) < 0x60;
}
bool amber(QRgb c) {
  return qRed(c) > 0xC0 && qGreen(c) > 0x70 && qGreen(c) < 0xB0 && qBlue(c) < 0x40;
}

struct MarkCase {
  const char* element;
  int index;
  Mark mark;
};

TEST_F(StationTest, MarksAreDrawnOverTheElementAndLeaveItsModelAlone) {
  const MarkCase cases[] = {
      {"Sollwert", 1, Mark::Stale},
      {"Sollwert", 4, Mark::NotWritten},
      {"Sollwert", 5, Mark::NotConfirmed},
      {"MaPosition", 2, Mark::Stale},
  };
  start();
  PanelView& view = *station_->view();
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(std::string(c.element) + "(" + std::to_string(c.index) + ")");
    Element& e = element(c.element, c.index);
    ASSERT_TRUE(e.visible());
    const QRect r = PanelView::pixels(e);
    const std::uint64_t revision = e.revision();
    QImage before = shot();

    view.setMark(e, c.mark, true);
    EXPECT_TRUE(view.marked(e, c.mark));
    QImage marked = shot();
    EXPECT_GT(differing(before, marked, r), r.width() * r.height() / 8);
    // Nothing outside the element's margin changes.
    EXPECT_EQ(differing(before, marked, QRect(0, r.bottom() + 4, marked.width(), 20)), 0);
    if (c.mark == Mark::NotWritten || c.mark == Mark::NotConfirmed) {
      // A frame of its own colour, never the not-written red for a value
      // the PLC may hold.
      auto frame = c.mark == Mark::NotWritten ? reddish : amber;
      int framed = 0;
      for (int y = r.top(); y <= r.bottom(); ++y) framed += frame(marked.pixel(r.left() + 1, y));
      EXPECT_GT(framed, r.height() / 3);
      EXPECT_EQ(c.mark == Mark::NotWritten, reddish(marked.pixel(r.left() + 1, r.center().y())));
      EXPECT_EQ(marked.pixel(r.center()), before.pixel(r.center()));  // the value stays readable
    } else {
      // Hatched: the dimming is not one flat colour.
      EXPECT_GT(colours(marked, r.top() + 3, r), colours(before, r.top() + 3, r));
    }
    EXPECT_EQ(e.revision(), revision);

    view.setMark(e, c.mark, false);
    EXPECT_FALSE(view.marked(e, c.mark));
    EXPECT_EQ(differing(before, shot(), r.adjusted(-3, -3, 3, 3)), 0);
  }
}

TEST_F(StationTest, TheHelpTextStandsOnItsOwnGround) {
  start();
  click(element("PosBeschrLab", 3));
  auto& help = static_cast<LanguageCaption&>(element("HilfeText"));
  ASSERT_TRUE(help.visible());
  ASSERT_EQ(help.BackStyle(), 1);
  const QRect r = PanelView::pixels(help);
  const QImage img = shot();
  // The text starts at the left; the right half is ground only, in the
  // caption's colour, over the row above.
  const QRgb ground = qtColour(help.BackColor()).rgb();
  for (int x = r.center().x(); x < r.right(); x += 7)
    for (int y : {r.top(), r.center().y(), r.bottom()})
      ASSERT_EQ(img.pixel(x, y), ground) << x << "," << y;
}

TEST_F(StationTest, ChangedAreasAddUpToWhatAWholeFrameShows) {
  start();
  QWidget* window = station_->window();
  PanelView* view = station_->view();
  const QRect inWindow(view->mapTo(window, QPoint(0, 0)), view->size());
  // The header's clock shows one time: a second turning between the two
  // pictures is no fault of the changed areas.
  ASSERT_TRUE(view->header());
  view->header()->now = [] { return QDateTime(QDate(2026, 12, 24), QTime(10, 0)); };
  view->header()->update();
  for (int cycle = 0; cycle < 30; ++cycle) {
    station_->simulatedPlc()->step();
    station_->pump();
    QApplication::processEvents();
  }
  click(element("MaPosition", 5));
  // What the screen holds was painted change by change; a grab paints the
  // view anew in one go.
  QImage screen = QGuiApplication::primaryScreen()
                      ->grabWindow(window->winId())
                      .toImage()
                      .copy(inWindow)
                      .convertToFormat(QImage::Format_RGB32);
  QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(screen.size(), whole.size());
  EXPECT_EQ(differing(screen, whole, whole.rect()), 0);
}

}  // namespace
}  // namespace morvantis::hmi::test
