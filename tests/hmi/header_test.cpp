// The header draws anew only the parts whose text or colour changed, and
// what it shows then is what a whole repaint of it would show.
#include <QGuiApplication>
#include <QScreen>

#include "hosts/hmi/header_widget.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

// Counts the paints of a widget and the area they covered.
class Paints : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++count;
      area += static_cast<QPaintEvent*>(e)->region();
    }
    return QObject::eventFilter(o, e);
  }
  void reset() {
    count = 0;
    area = {};
  }
  int count = 0;
  QRegion area;
};

struct HeaderState {
  int alarms = 0;
  bool wrong = false;
  QString user, notice;
  QDateTime time{QDate(2026, 12, 24), QTime(10, 30, 0)};
};

struct Change {
  const char* what;
  void (*apply)(HeaderState&);
};

class HeaderTest : public StationTest {
 protected:
  void startHeader() {
    start();
    header_ = station_->view()->header();
    ASSERT_TRUE(header_);
    header_->alarms = [this] { return state_.alarms; };
    header_->wrongNow = [this] { return state_.wrong; };
    header_->user = [this] { return state_.user; };
    header_->notice = [this] { return state_.notice; };
    header_->now = [this] { return state_.time; };
    header_->update();
    QApplication::processEvents();
    header_->installEventFilter(&headerPaints_);
    station_->view()->installEventFilter(&viewPaints_);
  }
  // The header as painted part by part, and as one whole paint draws it.
  QImage onScreen() {
    QWidget* window = station_->window();
    return QGuiApplication::primaryScreen()
        ->grabWindow(window->winId())
        .toImage()
        .copy(QRect(header_->mapTo(window, QPoint(0, 0)), header_->size()))
        .convertToFormat(QImage::Format_RGB32);
  }
  QImage whole() { return header_->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  HeaderWidget* header_ = nullptr;
  HeaderState state_;
  Paints headerPaints_, viewPaints_;
};

TEST_F(HeaderTest, OnlyWhatChangedIsDrawnAndItAddsUpToAWholePaint) {
  const Change changes[] = {
      {"an alarm", [](HeaderState& s) { s.alarms = 1; }},
      {"wrong now", [](HeaderState& s) { s.wrong = true; }},
      {"more alarms", [](HeaderState& s) { s.alarms = 12; }},
      {"the next second", [](HeaderState& s) { s.time = s.time.addSecs(1); }},
      {"a user", [](HeaderState& s) { s.user = QStringLiteral("setter"); }},
      {"a notice", [](HeaderState& s) { s.notice = QStringLiteral("Plant database offline"); }},
      {"fewer alarms", [](HeaderState& s) { s.alarms = 3; }},
      {"nobody", [](HeaderState& s) { s.user.clear(); }},
      {"no notice", [](HeaderState& s) { s.notice.clear(); }},
  };
  startHeader();
  const QRect all = header_->rect();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(state_);
    headerPaints_.reset();
    viewPaints_.reset();
    header_->refresh();
    QApplication::processEvents();
    EXPECT_EQ(headerPaints_.count, 1);
    EXPECT_NE(headerPaints_.area, QRegion(all));
    // The header covers its place: the panel under it is not drawn.
    EXPECT_EQ(viewPaints_.count, 0);
    EXPECT_EQ(onScreen(), whole());
  }
}

TEST_F(HeaderTest, NothingIsDrawnWhenNothingItShowsChanged) {
  startHeader();
  headerPaints_.reset();
  viewPaints_.reset();
  for (int i = 0; i < 3; ++i) header_->refresh();
  QApplication::processEvents();
  EXPECT_EQ(headerPaints_.count, 0);
  EXPECT_EQ(viewPaints_.count, 0);
}

}  // namespace
}  // namespace morvantis::hmi::test
