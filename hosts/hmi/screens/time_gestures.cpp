/*
 * Turns a view's mouse, wheel and touch events into moves of a time range, zooms and cursor
 * settings. Mouse and single-finger input share the path press(), move(), release(); a second
 * finger ends that path and starts a pinch. Nothing here changes the range itself: results go out
 * through the callbacks of Axis, and the current range is read back through its reference.
 */
#include "hosts/hmi/screens/time_gestures.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace morvantis::hmi {

// The filter sits on this one view, so eventFilter() need not look at the watched object. Without
// the touch attribute Qt would not deliver touch events to the view.
TimeGestures::TimeGestures(QWidget& view, Axis axis) : view_(view), axis_(std::move(axis)) {
  view.setAttribute(Qt::WA_AcceptTouchEvents);
  view.installEventFilter(this);
}

bool TimeGestures::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      press(static_cast<QMouseEvent*>(e)->position());
      return true;
    case QEvent::MouseMove:
      move(static_cast<QMouseEvent*>(e)->position());
      return true;
    case QEvent::MouseButtonRelease:
      release(static_cast<QMouseEvent*>(e)->position());
      return true;
    case QEvent::Wheel:
      wheel(static_cast<QWheelEvent*>(e));
      return true;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      touch(e);
      return true;
    default:
      return false;
  }
}

// Linear over the plot's width: with the plot at 200, 800 wide, and a span of 10 s, x = 400 is
// begin + 2.5 s. Positions outside the plot give times outside the range; a width of 0 counts as
// 1.
WallMicros TimeGestures::timeAt(double x) const {
  const QRect plot = axis_.plot();
  const WallMicros span = axis_.range.span;
  return axis_.range.begin() +
         static_cast<WallMicros>((x - plot.left()) * double(span) / std::max(1, plot.width()));
}

// Keeps the range's end as it is now, because move() measures the whole drag from it.
void TimeGestures::press(QPointF at) {
  pressedAt_ = at;
  pressedEnd_ = axis_.range.end;
  dragging_ = false;
}

// Once past the threshold (12 pixels in a view 1200 wide) the press is a drag to its end, even if
// the finger comes back.
void TimeGestures::move(QPointF at) {
  if (!pressedAt_) return;
  const double dx = at.x() - pressedAt_->x();
  // A finger trembles: a move of a few pixels is still a tap.
  if (!dragging_ && std::abs(dx) < std::max(6, view_.width() / 100)) return;
  dragging_ = true;
  const WallMicros span = axis_.range.span;
  // Dragging right brings earlier times into view, so the end goes down: 80 pixels of 800 at a
  // span of 10 s take off 1 s. Starting from pressedEnd_ rather than the last move keeps rounding
  // from adding up.
  axis_.showRange(
      pressedEnd_ - static_cast<WallMicros>(dx * double(span) / std::max(1, axis_.plot().width())),
      span);
}

void TimeGestures::release(QPointF at) {
  if (!pressedAt_) return;
  const bool tap = !dragging_;
  pressedAt_.reset();
  dragging_ = false;
  if (tap && axis_.plot().contains(at.toPoint())) axis_.setCursor(timeAt(at.x()));
}

// A wheel notch is 120 units: one up multiplies the span by 0.8, one down by 1.25. Finer wheels
// give fractions of a step.
void TimeGestures::wheel(QWheelEvent* e) {
  const double steps = e->angleDelta().y() / 120.0;
  if (steps != 0) axis_.zoom(std::pow(0.8, steps), timeAt(e->position().x()));
  e->accept();
}

void TimeGestures::touch(QEvent* e) {
  const auto& points = static_cast<QTouchEvent*>(e)->points();
  if (points.size() >= 2) {
    // Two fingers: the span follows their distance across the time axis,
    // about the moment between them.
    const QPointF a = points[0].position(), b = points[1].position();
    const double distance = std::max(1.0, std::abs(a.x() - b.x()));
    // 0 means no pinch yet. Dropping the press here keeps the first finger from ending as a tap.
    if (pinchDistance_ == 0) {
      pinchDistance_ = distance;
      pinchSpan_ = axis_.range.span;
      pressedAt_.reset();
    } else {
      // zoom() multiplies the current span, while the pinch is measured from its start, hence the
      // division. Begun at 200 pixels with 60 s, a distance of 400 wants 30 s; if the view is at
      // 40 s by now, the factor is 0.75.
      const double wanted = double(pinchSpan_) * pinchDistance_ / distance;
      axis_.zoom(wanted / double(axis_.range.span), timeAt((a.x() + b.x()) / 2));
    }
  } else if (points.size() == 1 && pinchDistance_ == 0) {
    const QPointF at = points[0].position();
    if (e->type() == QEvent::TouchBegin) press(at);
    if (e->type() == QEvent::TouchUpdate) move(at);
    if (e->type() == QEvent::TouchEnd) release(at);
  }
  // Comes after release(), which still needs the press to tell a tap. A cancelled touch ends here
  // without setting the cursor.
  if (e->type() == QEvent::TouchEnd || e->type() == QEvent::TouchCancel) {
    pinchDistance_ = 0;
    pressedAt_.reset();
  }
  e->accept();
}

}  // namespace morvantis::hmi
