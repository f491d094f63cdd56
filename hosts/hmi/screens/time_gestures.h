#pragma once

#include <QObject>
#include <QPointF>
#include <QRect>
#include <functional>
#include <optional>

#include "hosts/hmi/screens/time_range.h"

class QEvent;
class QWheelEvent;
class QWidget;

namespace morvantis::hmi {

// The gestures of a view along a time axis (the bit timeline, the trends),
// taken from the view's mouse, wheel and touch events: a tap sets the
// cursor, a drag moves the range, the wheel and two fingers zoom about the
// moment under them.
class TimeGestures : public QObject {
 public:
  struct Axis {
    std::function<QRect()> plot;  // where time runs, left to right
    const TimeRange& range;       // the view's
    std::function<void(WallMicros end, WallMicros span)> showRange;
    std::function<void(double factor, WallMicros around)> zoom;
    std::function<void(WallMicros)> setCursor;
  };

  TimeGestures(QWidget& view, Axis axis);

  WallMicros timeAt(double x) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void press(QPointF at);
  void move(QPointF at);
  void release(QPointF at);
  void wheel(QWheelEvent* e);
  void touch(QEvent* e);

  QWidget& view_;
  Axis axis_;
  std::optional<QPointF> pressedAt_;
  WallMicros pressedEnd_ = 0;
  bool dragging_ = false;
  // Two fingers: their distance and the span when the pinch began.
  double pinchDistance_ = 0;
  WallMicros pinchSpan_ = 0;
};

}  // namespace morvantis::hmi
