#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "hosts/hmi/screens/time_gestures.h"
#include "hosts/hmi/screens/time_range.h"
#include "station/trends/trend_reader.h"

namespace morvantis::hmi {

// Up to eight pens of the trends over a range from a minute to a week: each
// with its unit and scale, a set value's Min/Max as a band, nothing drawn
// where its quality was bad. What it draws is the reader's frame, one
// min/max per pixel column, so a week costs what a minute costs. Dragging
// pans, pinching and the wheel zoom, a tap sets the cursor, beside which
// each pen's value and quality stand.
class TrendView : public QWidget {
 public:
  static constexpr WallMicros kMinSpan = 60'000'000;
  static constexpr WallMicros kMaxSpan = 7 * 86'400'000'000ll;
  static constexpr std::size_t kMaxPens = 8;

  struct Pen {
    TrendTag tag;
    QString label;
    QColor color;
  };

  TrendView(TrendReader& reader, std::function<WallMicros()> now, QWidget* parent);

  void setPens(std::vector<Pen> pens);
  const std::vector<Pen>& pens() const { return pens_; }

  WallMicros begin() const { return range_.end - range_.span; }
  WallMicros end() const { return range_.end; }
  WallMicros span() const { return range_.span; }
  void showRange(WallMicros end, WallMicros span);
  void zoom(double factor, WallMicros around);
  void follow();
  bool following() const { return range_.following; }
  // Moves a following view on to now and reads its frame anew.
  void refresh();

  std::optional<WallMicros> cursor() const { return cursor_; }
  void setCursor(std::optional<WallMicros> t);
  // A pen's column at the cursor: its value there (none: bad or not known).
  std::optional<TrendColumn> atCursor(std::size_t pen) const;

  // The frame drawn, and whether the one asked for last has come.
  const TrendReader::Frame& frame() const { return frame_; }
  bool current() const { return asked_ == answered_; }
  // Draws into `area` of `p` (the screen, a page, a benchmark) from the frame.
  void paint(QPainter& p, const QRect& area) const;
  QRect plotArea(const QRect& area) const;
  // Takes a frame as the reader gives it; for a benchmark that reads itself.
  void take(TrendReader::Frame f);

  std::function<void()> onChanged;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ask();
  void changed();
  WallMicros timeAt(double x) const;

  TrendReader& reader_;
  std::function<WallMicros()> now_;
  std::vector<Pen> pens_;
  TimeRange range_{0, 3'600'000'000ll, true, kMinSpan, kMaxSpan};
  std::optional<WallMicros> cursor_;
  TrendReader::Frame frame_;
  std::uint64_t asked_ = 0, answered_ = 0;
  // Lives as long as the view: a frame that comes after it is dropped.
  std::shared_ptr<TrendView*> alive_;
  TimeGestures gestures_;
};

}  // namespace morvantis::hmi
