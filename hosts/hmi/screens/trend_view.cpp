/*
 * Keeps a time range, a set of pens and a cursor, and draws them from the last frame the reader
 * delivered. Gestures and callers change the range through showRange(), which requests a frame
 * with ask() and schedules a repaint at once; the answer comes in through take(), which schedules
 * another. Painting thus never waits for a read, and frame_ may lag behind range_. For that reason
 * paint() and atCursor() place columns by the frame's own times, not by the range now shown.
 */
#include "hosts/hmi/screens/trend_view.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "hosts/hmi/screens/axis_label.h"

namespace morvantis::hmi {

namespace {

const QColor kBackground(0xFA, 0xFA, 0xF7);
const QColor kGrid(0xDD, 0xDD, 0xD6);

// Tick steps of the time axis, the first that leaves a tick every ~120 px.
constexpr WallMicros kSteps[] = {1'000'000,     5'000'000,      10'000'000,     30'000'000,
                                 60'000'000,    300'000'000,    600'000'000,    1'800'000'000,
                                 3'600'000'000, 10'800'000'000, 21'600'000'000, 43'200'000'000,
                                 86'400'000'000};

// Six significant digits, with an exponent where that is shorter: 1234567 becomes 1.23457e+06.
QString number(double v) {
  return QString::number(v, 'g', 6);
}

}  // namespace

// The gestures get the plot as a function, since it changes with the widget's size, and act
// through the same public methods as other callers. The view starts out ending at now, but no
// frame is asked for until there are pens.
TrendView::TrendView(TrendReader& reader, std::function<WallMicros()> now, QWidget* parent)
    : QWidget(parent),
      reader_(reader),
      now_(std::move(now)),
      alive_(std::make_shared<TrendView*>(this)),
      gestures_(*this, {[this] { return plotArea(rect()); }, range_,
                        [this](WallMicros end, WallMicros span) { showRange(end, span); },
                        [this](double factor, WallMicros around) { zoom(factor, around); },
                        [this](WallMicros t) { setCursor(t); }}) {
  range_.end = now_();
  // Qt then skips clearing the background, which holds because paint() fills the whole area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(200);
}

// Pens beyond the eighth are dropped. Their order matters: ask() sends the tags in it, and the
// frame's columns are matched to pens by index.
void TrendView::setPens(std::vector<Pen> pens) {
  if (pens.size() > kMaxPens) pens.resize(kMaxPens);
  pens_ = std::move(pens);
  ask();
  changed();
}

void TrendView::changed() {
  update();
  if (onChanged) onChanged();
}

// The one way the range is changed from outside, also for zoom(), follow() and the gestures, so
// limits and the following state are settled in range_.show() alone.
void TrendView::showRange(WallMicros end, WallMicros span) {
  range_.show(end, span, now_());
  ask();
  changed();
}

void TrendView::zoom(double factor, WallMicros around) {
  const TimeRange r = range_.zoomed(factor, around);
  showRange(r.end, r.span);
}

void TrendView::follow() {
  showRange(now_(), range_.span);
}

// Moves the end directly and leaves the span and the following state alone. onChanged is not
// called here; listeners hear of the move when the frame arrives and take() calls changed().
void TrendView::refresh() {
  if (range_.following) range_.end = now_();
  ask();
  update();
}

void TrendView::setCursor(std::optional<WallMicros> t) {
  cursor_ = t;
  changed();
}

// Requests one column per pixel of the plot's width for the range now shown. Without pens or width
// nothing is asked and asked_ stays, so current() does not wait for an answer that will not come.
// An overtaken answer is still drawn: if frame 5 arrives after 6 was asked for, it is shown, but
// current() stays false until 6 is in.
void TrendView::ask() {
  const QRect plot = plotArea(rect());
  if (pens_.empty() || plot.width() <= 0) return;
  TrendReader::View v;
  for (const Pen& p : pens_) v.tags.push_back(p.tag.name);
  v.from = begin();
  v.to = range_.end;
  v.pixels = plot.width();
  const std::uint64_t n = ++asked_;
  std::weak_ptr<TrendView*> alive = alive_;
  // Captures a weak pointer and the request's number, not `this`, since the view may be deleted
  // before the answer comes.
  reader_.read(std::move(v), [alive, n](TrendReader::Frame f) {
    if (auto self = alive.lock()) {
      (*self)->answered_ = n;
      (*self)->take(std::move(f));
    }
  });
}

void TrendView::take(TrendReader::Frame f) {
  frame_ = std::move(f);
  changed();
}

// Finds the column by the cursor's share of the frame's range: in a frame of 60 s with 600
// columns, a cursor 15 s in gives 15 / 60 * 600 = column 150. The result is empty without a
// cursor, for a pen the frame lacks, and for a cursor outside the frame, which can happen while a
// newer one is on its way.
std::optional<TrendColumn> TrendView::atCursor(std::size_t pen) const {
  if (!cursor_ || pen >= frame_.pens.size() || frame_.view.to <= frame_.view.from) return {};
  const auto& cols = frame_.pens[pen];
  const double at = double(*cursor_ - frame_.view.from) /
                    double(frame_.view.to - frame_.view.from) * double(cols.size());
  // Also catches a pen without columns, where `at` is 0 and so is the size.
  if (at < 0 || at >= double(cols.size())) return {};
  return cols[static_cast<std::size_t>(at)];
}

// Leaves a label column beside the plot and the axis below it. An area of 1000 by 540 gives labels
// of 220 and an axis of 30, so a plot of 780 by 510. The labels never get less than 150 pixels, so
// a narrow area can yield a width of zero or less; ask() and paint() check for that.
QRect TrendView::plotArea(const QRect& area) const {
  const int labels = std::max(150, area.width() * 22 / 100);
  const int axis = std::max(22, area.height() / 18);
  if (layoutDirection() == Qt::RightToLeft)
    return QRect(area.left(), area.top(), area.width() - labels, area.height() - axis);
  return QRect(area.left() + labels, area.top(), area.width() - labels, area.height() - axis);
}

void TrendView::paint(QPainter& p, const QRect& area) const {
  p.fillRect(area, kBackground);
  const QRect plot = plotArea(area);
  if (plot.width() <= 0 || plot.height() <= 0) return;
  const WallMicros from = begin(), span = range_.span;
  // Rounds down, not toward zero: a time half a pixel before the range lands at -1, outside the
  // plot, where a plain cast would pull it into the first column.
  auto xOf = [&](WallMicros t) {
    return plot.left() +
           static_cast<int>(std::floor(double(t - from) / double(span) * plot.width()));
  };

  // The time axis and its grid.
  QFont small = p.font();
  small.setPixelSize(std::max(11, area.height() / 40));
  p.setFont(small);
  // Takes the finest step whose ticks stand at least 120 pixels apart. For an hour on 780 pixels,
  // 5 minutes would need 12 * 120 = 1440, while 10 minutes need 720 and fit. If none fits, the day
  // step remains.
  WallMicros step = kSteps[std::size(kSteps) - 1];
  for (WallMicros s : kSteps)
    if (double(span) / double(s) * 120.0 <= plot.width()) {
      step = s;
      break;
    }
  const char* format = step < 60'000'000 ? "HH:mm:ss" : step < 86'400'000'000 ? "HH:mm" : "dd.MM.";
  // Ticks are counted in local time and shifted back, so that day ticks fall on local midnight and
  // not on midnight UTC.
  const qint64 offset = QDateTime::currentDateTime().offsetFromUtc() * 1'000'000ll;
  QRect placed;
  // Starts at the first tick after `from`. With no offset, a step of 600 s and a start at 1000 s,
  // 1000 / 600 + 1 = 2 gives 1200 s.
  for (WallMicros t = ((from + offset) / step + 1) * step - offset; t < range_.end; t += step) {
    const int x = xOf(t);
    p.setPen(kGrid);
    p.drawLine(x, plot.top(), x, plot.bottom());
    p.setPen(Qt::black);
    const QString text =
        QDateTime::fromMSecsSinceEpoch(t / 1000).toString(QString::fromLatin1(format));
    const QRect box =
        axisLabelBox(x, p.fontMetrics().horizontalAdvance(text) + 4, plot.bottom() + 2,
                     area.bottom() - plot.bottom(), plot.left(), plot.right(), placed);
    // A tick without room for its label keeps its grid line. `placed` stays at the last label
    // drawn, against which the next one is measured.
    if (box.isNull()) continue;
    placed = box;
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
  }

  const QRect labels =
      layoutDirection() == Qt::RightToLeft
          ? QRect(plot.right() + 1, area.top(), area.right() - plot.right(), plot.height())
          : QRect(area.left(), area.top(), plot.left() - area.left(), plot.height());
  // The pens share the height evenly. The inner max avoids a division by zero when there are no
  // pens.
  const int row = std::max(1, labels.height() / std::max<int>(1, int(pens_.size())));
  const auto& frame = frame_;
  // The frame may be of an earlier range (a pan not yet read): its columns
  // go where their times are in this one.
  const double frameSpan = double(frame.view.to - frame.view.from);
  for (std::size_t i = 0; i < pens_.size(); ++i) {
    // A pen the frame does not cover yet has no columns but still gets its scale and label.
    const Pen& pen = pens_[i];
    const std::vector<TrendColumn>* cols =
        i < frame.pens.size() && frameSpan > 0 ? &frame.pens[i] : nullptr;
    // The scale: the project's, else the values' (and the band's).
    double low = pen.tag.low.value_or(INFINITY), high = pen.tag.high.value_or(-INFINITY);
    // An end of the scale set by the project is kept; only a missing one is taken from the values
    // and the band. With neither to go by, it becomes 0 below and 1 above.
    if (!pen.tag.low || !pen.tag.high) {
      double lo = INFINITY, hi = -INFINITY;
      if (cols)
        for (const TrendColumn& c : *cols)
          if (c.min) {
            lo = std::min(lo, *c.min);
            hi = std::max(hi, *c.max);
          }
      for (const auto& b : {pen.tag.bandLow, pen.tag.bandHigh})
        if (b) {
          lo = std::min(lo, *b);
          hi = std::max(hi, *b);
        }
      if (!pen.tag.low) low = std::isfinite(lo) ? lo : 0;
      if (!pen.tag.high) high = std::isfinite(hi) ? hi : 1;
      // A flat value would leave a scale of no height and a division by zero in yOf: a constant 5
      // is shown on 4.5 to 5.5.
      if (high <= low) {
        low -= 0.5;
        high += 0.5;
      }
    }
    // Maps `low` to the bottom pixel and `high` to the top one. Values off the scale are held 2 %
    // beyond its edge, so they stay near the plot however large they are.
    auto yOf = [&](double v) {
      const double f = std::clamp((v - low) / (high - low), -0.02, 1.02);
      return plot.bottom() - static_cast<int>(f * (plot.height() - 1));
    };
    if (pen.tag.bandLow && pen.tag.bandHigh) {
      QColor band = pen.color;
      band.setAlpha(40);
      const int top = yOf(*pen.tag.bandHigh), bottom = yOf(*pen.tag.bandLow);
      p.fillRect(QRect(plot.left(), top, plot.width(), bottom - top + 1), band);
    }
    if (cols && !cols->empty()) {
      // Gathered and drawn in one call per pen: a call per column costs
      // more than its pixels.
      std::vector<QRect> lines, marks;
      lines.reserve(cols->size());
      const double per = frameSpan / double(cols->size());
      // Where the last column ended, for joining the next one to it: after an end at 3, a column
      // spanning 5 to 6 is drawn from 3 to 6, so a jump shows as an upright line.
      std::optional<double> before;
      for (std::size_t c = 0; c < cols->size(); ++c) {
        const TrendColumn& col = (*cols)[c];
        const int x = xOf(frame.view.from + static_cast<WallMicros>(per * double(c)));
        if (x >= plot.left() && x <= plot.right()) {
          // Relies on max being present whenever min is. A column without values draws no line.
          if (col.min) {
            // One line per column: its span, joined to where the last one ended.
            double lo = *col.min, hi = *col.max;
            if (before) {
              lo = std::min(lo, *before);
              hi = std::max(hi, *before);
            }
            // Pixels count downward, so the high value gives the top. The + 1 keeps a flat column
            // one pixel tall.
            const int top = yOf(hi);
            lines.emplace_back(x, top, 1, yOf(lo) - top + 1);
          }
          // Bad quality: a mark of the pen's colour along the bottom.
          if (col.bad)
            marks.emplace_back(x, plot.bottom() - 3 - int(i) * 3, x,
                               plot.bottom() - 2 - int(i) * 3);
        }
        // Set for columns outside the plot too, so the first visible one still joins its
        // predecessor. An empty `last` breaks the join and leaves a gap in the curve.
        before = col.last;
      }
      // Filled one pixel wide: a span filled costs less than a line stroked.
      p.setPen(Qt::NoPen);
      p.setBrush(pen.color);
      p.drawRects(lines.data(), int(lines.size()));
      p.drawRects(marks.data(), int(marks.size()));
      p.setBrush(Qt::NoBrush);
    }
    // The pen's label: name, unit, scale and the value at the cursor.
    const QRect r(labels.left() + 4, labels.top() + int(i) * row, labels.width() - 8, row);
    p.fillRect(QRect(r.left(), r.top() + 4, 6, std::min(row - 8, 24)), pen.color);
    QString text = pen.label;
    if (!pen.tag.unit.empty())
      text += QStringLiteral(" [") + QString::fromStdString(pen.tag.unit) + "]";
    text += QStringLiteral("\n") + number(low) + QStringLiteral(" \u2026 ") + number(high);
    // The value comes from the frame, not from the pixels. A pen with no column at the cursor, or
    // no last value in it, reads "bad"; a value whose column is flagged bad is shown with "(bad)"
    // behind it.
    if (cursor_) {
      const auto at = atCursor(i);
      text += QStringLiteral("\n\u25B6 ") +
              (at && at->last ? number(*at->last) + (at->bad ? QStringLiteral(" (bad)") : QString())
                              : QStringLiteral("bad"));
    }
    p.setPen(Qt::black);
    p.drawText(r.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  }
  // The range is half open: a cursor exactly at the end is not drawn. Drawn after the pens, the
  // line lies over their curves.
  if (cursor_ && *cursor_ >= from && *cursor_ < range_.end) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    const int x = xOf(*cursor_);
    p.drawLine(x, plot.top(), x, plot.bottom());
  }
  p.setPen(kGrid.darker(130));
  // drawRect() strokes one pixel beyond the rectangle's width and height, so both are reduced to
  // keep the frame inside the plot.
  p.drawRect(plot.adjusted(0, 0, -1, -1));
}

void TrendView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, rect());
}

// The number of columns follows the plot's width, so a new size needs a new frame. Until it comes,
// the old columns are placed by their times in the new plot.
void TrendView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ask();
}

WallMicros TrendView::timeAt(double x) const {
  return gestures_.timeAt(x);
}

}  // namespace morvantis::hmi
