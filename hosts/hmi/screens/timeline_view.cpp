/*
 * Paints the history of status bits, one row per bit over a time axis, and keeps the range and the
 * cursor that choose what is seen. layout() splits an area into labels, values, plot and axis;
 * painting and gestures both take their geometry from it, so a touch lands on the time drawn
 * there. Gestures come back through callbacks into showRange(), zoom() and setCursor(), which end
 * in changed(). paint() reads the ring's changes pixel column by pixel column, joins equal columns
 * into runs and draws them kind by kind.
 */
#include "hosts/hmi/screens/timeline_view.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "hosts/hmi/screens/axis_label.h"

namespace morvantis::hmi {

namespace {

constexpr int kRowsPerMachine = kStatusBytes * 8;
const QColor kOne(0x2e, 0x9d, 0x4f);
const QColor kZero(0x50, 0x5a, 0x64);
const QColor kMissing(0xc0, 0x60, 0x20);
const QColor kCursor(0xd0, 0x20, 0x20);
const QColor kBand(0xee, 0xf1, 0xf4);
const QColor kGrid(0xd8, 0xdc, 0xe0);

// What the rows of a byte show over the plot: levels as filled rectangles
// (1), base lines (0) and hatched rectangles (not received), and dark ones
// where a bit changed within a pixel; collected for the whole view so that
// each kind is drawn in one call.
struct Marks {
  std::vector<QRect> ones, missing, busy;
  std::vector<QLine> zeros;
};

// A pixel column of a byte: its state at the column's end and what changed
// within it.
struct Column {
  // False before the first change the ring holds and for columns that begin after now; the other
  // fields count only when it is true, except `toggled`.
  bool known = false;
  bool missing = false;
  std::uint8_t value = 0;
  // One bit for each bit of the byte, and HistoryRing::kMissingToggled beside them, hence wider
  // than the byte.
  std::uint16_t toggled = 0;
};

}  // namespace

// The gestures get the plot as a callback, not a rectangle, so a resize or another choice of
// machines counts from the next event on. They hold range_ by reference and change it only through
// showRange() and zoom().
TimelineView::TimelineView(const HistoryRing& ring, std::function<WallMicros()> now,
                           QWidget* parent)
    : QWidget(parent),
      ring_(ring),
      now_(std::move(now)),
      gestures_(*this, {[this] { return layout(rect()).plot; }, range_,
                        [this](WallMicros end, WallMicros span) { showRange(end, span); },
                        [this](double factor, WallMicros around) { zoom(factor, around); },
                        [this](WallMicros t) { setCursor(t); }}) {
  range_.end = now_();
  // Qt then does not clear the background before painting; paint() has to cover the whole area,
  // which its white fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(200);
}

void TimelineView::setTexts(Texts texts) {
  texts_ = std::move(texts);
  update();
}

void TimelineView::setMachines(std::vector<int> machines) {
  machines_ = std::move(machines);
  update();
}

// Range and cursor changes pass through here. setTexts(), setMachines() and refresh() only
// repaint, without telling onChanged.
void TimelineView::changed() {
  update();
  if (onChanged) onChanged();
}

void TimelineView::showRange(WallMicros end, WallMicros span) {
  range_.show(end, span, now_());
  changed();
}

// zoomed() leaves range_ alone; showRange() then holds the result to now and to the span's limits.
void TimelineView::zoom(double factor, WallMicros around) {
  const TimeRange r = range_.zoomed(factor, around);
  showRange(r.end, r.span);
}

void TimelineView::scroll(WallMicros by) {
  showRange(range_.end + by, range_.span);
}

void TimelineView::follow() {
  showRange(now_(), range_.span);
}

// Only a following range moves on with the time; one scrolled into the past stays where the
// operator left it.
void TimelineView::refresh() {
  if (range_.following) range_.end = now_();
  update();
}

void TimelineView::setCursor(std::optional<WallMicros> t) {
  cursor_ = t;
  changed();
}

// One character for the values column: a blank after now or where the ring has no entry, 'x' for
// not received, else the bit. `missing` is asked before the value, as it holds for the whole byte.
char TimelineView::valueAt(int machine, int byte, int bit, WallMicros t) const {
  if (t > now_()) return ' ';
  const ByteChange* c = ring_.at(machine, byte, t);
  if (!c) return ' ';
  if (c->missing) return 'x';
  return (c->value >> bit) & 1 ? '1' : '0';
}

// An area 1000 by 460 gives an axis of 20, labels of 170, values of 30 and a plot of 800 pixels.
// Rows have a whole number of pixels, at least 1, so what the division leaves over stays empty
// under the last row. With no machines, one row is assumed, which keeps the divisor above 0.
TimelineView::Layout TimelineView::layout(const QRect& area) const {
  Layout l;
  const int rows = std::max<int>(1, static_cast<int>(machines_.size()) * kRowsPerMachine);
  const int axis = std::max(20, area.height() / 22);
  const int labels = std::max(110, area.width() * 17 / 100);
  const int values = std::max(22, area.width() * 3 / 100);
  l.rowHeight = std::max(1, (area.height() - axis) / rows);
  const int top = area.top() + axis, height = l.rowHeight * rows;
  const int plotWidth = std::max(1, area.width() - labels - values);
  // Right to left only the columns change sides; within the plot time still runs left to right, as
  // xOf() and the gestures reckon it.
  if (layoutDirection() == Qt::RightToLeft) {
    l.plot = QRect(area.left(), top, plotWidth, height);
    l.values = QRect(l.plot.right() + 1, top, values, height);
    l.labels = QRect(l.values.right() + 1, top, labels, height);
  } else {
    l.labels = QRect(area.left(), top, labels, height);
    l.values = QRect(l.labels.right() + 1, top, values, height);
    l.plot = QRect(l.values.right() + 1, top, plotWidth, height);
  }
  // Same left edge and width as the plot, so that an x from xOf() serves for both the tick and its
  // grid line.
  l.axis = QRect(l.plot.left(), area.top(), l.plot.width(), axis);
  return l;
}

QRect TimelineView::plotArea(const QRect& area) const {
  return layout(area).plot;
}
int TimelineView::rowHeight(const QRect& area) const {
  return layout(area).rowHeight;
}
int TimelineView::rowTop(const QRect& area, int row) const {
  const Layout l = layout(area);
  return l.plot.top() + row * l.rowHeight;
}

// The inverse of timeAt(), to the pixel. Floor, not a plain cast, puts a time just before begin
// left of the plot instead of in its first column. The span must not be 0.
int TimelineView::xOf(WallMicros t, WallMicros begin, WallMicros span, const QRect& plot) {
  return plot.left() +
         static_cast<int>(std::floor(double(t - begin) * plot.width() / double(span)));
}

WallMicros TimelineView::timeAt(double x) const {
  return gestures_.timeAt(x);
}

void TimelineView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, rect());
}

// Draws with any painter into any area, not just the widget's own. The order matters: bands and
// grid lie under the marks, the cursor over everything.
void TimelineView::paint(QPainter& p, const QRect& area) const {
  const Layout l = layout(area);
  p.fillRect(area, Qt::white);
  // A band behind every other byte, so that the eye finds a byte's rows.
  for (std::size_t m = 0; m < machines_.size(); ++m)
    for (int b = 1; b < kStatusBytes; b += 2)
      p.fillRect(QRect(area.left(),
                       l.plot.top() + (static_cast<int>(m) * kRowsPerMachine + b * 8) * l.rowHeight,
                       area.width(), 8 * l.rowHeight),
                 kBand);
  paintAxis(p, l);

  Marks marks;
  for (std::size_t m = 0; m < machines_.size(); ++m)
    for (int b = 0; b < kStatusBytes; ++b) {
      const int first = static_cast<int>(m) * kRowsPerMachine + b * 8;
      const int machine = machines_[m];
      // Columns of the byte: binary search for each pixel's last change,
      // what changed in between from the ring's blocks.
      const auto& changes = ring_.changes(machine, b);
      const int width = l.plot.width();
      std::vector<Column> columns(static_cast<std::size_t>(width));
      const WallMicros now = now_();
      // Index of the first change after the range's begin. The one before it, if there is one, is
      // the state the byte enters the plot with.
      std::size_t index =
          static_cast<std::size_t>(ring_.after(machine, b, begin()) - changes.begin());
      const ByteChange* state = index > 0 ? &changes[index - 1] : nullptr;
      for (int x = 0; x < width; ++x) {
        // Each column ends where the next begins, so no change falls between two. Multiplying
        // before dividing keeps the rounding from adding up: for 10 s on 800 pixels, column 3 runs
        // from 37,500 to 50,000 µs.
        const WallMicros from = begin() + range_.span * x / width;
        const WallMicros to = begin() + range_.span * (x + 1) / width;
        // The pixel's end is near its start: gallop from there, then halve.
        std::size_t lo = index, step = 1;
        // Say index is 10 and change 15 is the first after `to`. lo goes to 11 (step 2), then 13
        // (step 4), and stops as change 17 is too late; the search in [13, 17) finds 15. Quiet
        // columns cost one comparison or so, crowded ones a few more.
        while (lo + step < changes.size() && changes[lo + step].time <= to) {
          lo += step;
          step *= 2;
        }
        const auto next = std::upper_bound(
            changes.begin() + static_cast<std::ptrdiff_t>(lo),
            changes.begin() + static_cast<std::ptrdiff_t>(std::min(lo + step, changes.size())), to,
            [](WallMicros t, const ByteChange& c) { return t < c.time; });
        const std::size_t j = static_cast<std::size_t>(next - changes.begin());
        Column& c = columns[static_cast<std::size_t>(x)];
        // Changes index up to j - 1 fall into this column: together they give what toggled, the
        // last of them the state at its end. Without one, the state of the column before carries
        // on.
        if (j > index) {
          c.toggled = ring_.toggled(machine, b, index, j);
          state = &changes[j - 1];
          index = j;
        }
        c.known = state && from <= now;
        if (c.known) {
          c.missing = state->missing;
          c.value = state->value;
        }
      }
      for (int bit = 0; bit < 8; ++bit) {
        const int top = l.plot.top() + (first + bit) * l.rowHeight;
        // Rows of 5 pixels or more leave one free above and below, so that neighbouring ones do
        // not run together. At height 8 and top 100 the bar covers 101 to 106.
        const int pad = l.rowHeight >= 5 ? 1 : 0;
        const int high = top + pad, low = top + l.rowHeight - 1 - pad;
        // Runs of one look: 0 nothing known, 1 zero, 2 one, 3 not received,
        // 4 changed within the pixel (a stroke; a run of them one block).
        int level = -1, start = 0;
        // Closes the run from `start` up to but not including endX. It reads level and start by
        // reference, so call it before they are changed. Levels 0 and -1 draw nothing and leave
        // the background.
        auto flush = [&](int endX) {
          if (endX <= start) return;
          const int x0 = l.plot.left() + start, x1 = l.plot.left() + endX - 1;
          if (level == 1) marks.zeros.emplace_back(x0, low, x1, low);
          if (level == 2) marks.ones.emplace_back(x0, high, endX - start, low - high + 1);
          if (level == 3) marks.missing.emplace_back(x0, top, endX - start, l.rowHeight);
          if (level == 4) marks.busy.emplace_back(x0, high, endX - start, low - high + 1);
        };
        // A change between received and not received concerns all eight rows of the byte, so its
        // flag is added to each bit's mask.
        const std::uint16_t mine =
            static_cast<std::uint16_t>((1u << bit) | HistoryRing::kMissingToggled);
        for (int x = 0; x < width; ++x) {
          const Column& c = columns[static_cast<std::size_t>(x)];
          // The order decides: a change within the pixel comes first, or a short pulse would
          // vanish behind the state at the column's end. A missing byte comes before its value,
          // which is not to be shown then.
          const int shown = (c.toggled & mine)     ? 4
                            : !c.known             ? 0
                            : c.missing            ? 3
                            : (c.value >> bit) & 1 ? 2
                                                   : 1;
          // -1 equals no look, so column 0 always opens a run; the flush after the loop closes the
          // last one.
          if (shown != level) {
            flush(x);
            level = shown;
            start = x;
          }
        }
        flush(width);
      }
    }
  p.setPen(Qt::NoPen);
  p.setBrush(kOne);
  p.drawRects(marks.ones.data(), static_cast<int>(marks.ones.size()));
  p.setBrush(QBrush(kMissing, Qt::BDiagPattern));
  p.drawRects(marks.missing.data(), static_cast<int>(marks.missing.size()));
  p.setBrush(Qt::NoBrush);
  // The zeros are lines and need a pen; the rectangles around them are drawn without one, as an
  // outline would widen them.
  p.setPen(QPen(kZero, 1));
  p.drawLines(marks.zeros.data(), static_cast<int>(marks.zeros.size()));
  p.setPen(Qt::NoPen);
  p.setBrush(kOne.darker(140));
  p.drawRects(marks.busy.data(), static_cast<int>(marks.busy.size()));
  p.setBrush(Qt::NoBrush);

  paintLabels(p, l);
  // A cursor outside the range has no line, but paintLabels() still shows the bits at its time.
  if (cursor_ && *cursor_ >= begin() && *cursor_ <= range_.end) {
    const int x = xOf(*cursor_, begin(), range_.span, l.plot);
    p.setPen(QPen(kCursor, 2));
    p.drawLine(x, l.axis.top(), x, l.plot.bottom());
  }
}

// Used both to measure the labels and to draw them, so that the boxes fit the text.
QFont TimelineView::axisFont(const QFont& base, const Layout& l) {
  QFont f = base;
  f.setPixelSize(std::max(10, l.axis.height() / 2));
  return f;
}

std::vector<TimelineView::AxisLabel> TimelineView::axisLabels(const Layout& l,
                                                              const QFont& base) const {
  // Labels at least ~90 px apart, on round local times.
  static constexpr WallMicros kSteps[] = {
      1'000'000,     2'000'000,     5'000'000,      10'000'000,     15'000'000,    30'000'000,
      60'000'000,    120'000'000,   300'000'000,    600'000'000,    900'000'000,   1'800'000'000,
      3'600'000'000, 7'200'000'000, 10'800'000'000, 21'600'000'000, 43'200'000'000};
  // The time 90 pixels stand for; the first step not below it is taken. 600 s on 800 pixels give
  // 67.5 s, so the step is 120 s and ticks lie 160 pixels apart. If even 12 hours is too short, 12
  // hours stays.
  const WallMicros least = range_.span * 90 / std::max(1, l.plot.width());
  WallMicros step = kSteps[std::size(kSteps) - 1];
  for (WallMicros s : kSteps)
    if (s >= least) {
      step = s;
      break;
    }
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(begin() / 1000);
  const WallMicros offset = WallMicros(at.offsetFromUtc()) * 1'000'000;
  // Rounds up in local time, then goes back to UTC. At UTC+2 with a step of 3 hours, a begin of
  // 05:10 UTC is 07:10 local; the next step is 09:00 local, which is 07:00 UTC. A begin right on a
  // step gets no tick.
  WallMicros t = ((begin() + offset) / step + 1) * step - offset;
  const QFontMetrics metrics(axisFont(base, l));
  const QString format = step < 60'000'000 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
  std::vector<AxisLabel> out;
  QRect placed;
  for (; t < range_.end; t += step) {
    AxisLabel a;
    a.x = xOf(t, begin(), range_.span, l.plot);
    a.text = QDateTime::fromMSecsSinceEpoch(t / 1000).toString(format);
    a.box = axisLabelBox(a.x, metrics.horizontalAdvance(a.text) + 4, l.axis.top(),
                         l.axis.height() - 4, l.axis.left(), l.axis.right(), placed);
    // `placed` moves on only with a label that got a box, so the next call is given the last text
    // really on the axis.
    if (a.box.isNull())
      a.text.clear();  // a tick without its label
    else
      placed = a.box;
    out.push_back(std::move(a));
  }
  return out;
}

void TimelineView::paintAxis(QPainter& p, const Layout& l) const {
  const std::vector<AxisLabel> labels = axisLabels(l, p.font());
  p.setFont(axisFont(p.font(), l));
  for (const AxisLabel& a : labels) {
    p.setPen(kGrid);
    p.drawLine(a.x, l.plot.top(), a.x, l.plot.bottom());
    p.setPen(Qt::black);
    p.drawLine(a.x, l.axis.bottom() - 4, a.x, l.axis.bottom());
    if (!a.text.isEmpty()) p.drawText(a.box, Qt::AlignCenter, a.text);
  }
}

// Boxes of the texts only, measured with the widget's own font; ticks without a label are left
// out.
std::vector<QRect> TimelineView::axisLabelBoxes(const QRect& area) const {
  std::vector<QRect> boxes;
  for (const AxisLabel& a : axisLabels(layout(area), font()))
    if (!a.text.isEmpty()) boxes.push_back(a.box);
  return boxes;
}

QFont TimelineView::bitNumbers(const QFont& base, int rowHeight) {
  // The largest size whose digits stand within a row with a pixel to spare.
  QFont f = base;
  f.setBold(false);
  // Measures the digits' own height, not the font's line height, which would count room for
  // descenders and give smaller numbers. If 7 pixels still do not fit, 6 is used regardless.
  for (int size = 16; size > 6; --size) {
    f.setPixelSize(size);
    if (QFontMetrics(f).tightBoundingRect(QStringLiteral("0123456789")).height() <= rowHeight - 1)
      return f;
  }
  f.setPixelSize(6);
  return f;
}

QFont TimelineView::bitNumberFont(const QRect& area) const {
  return bitNumbers(font(), layout(area).rowHeight);
}

void TimelineView::paintLabels(QPainter& p, const Layout& l) const {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Sides chosen here for the direction; the painter must not mirror them again.
  const Qt::Alignment outer =
      Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  const Qt::Alignment inner =
      Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
  QFont group = p.font(), small = p.font();
  group.setPixelSize(std::clamp(l.rowHeight * 2, 10, 16));
  group.setBold(true);
  small = bitNumbers(small, l.rowHeight);
  // Below 7 pixels a row is too low for readable numbers; the names then get their room.
  const bool numbers = l.rowHeight >= 7;
  for (std::size_t m = 0; m < machines_.size(); ++m)
    for (int b = 0; b < kStatusBytes; ++b) {
      const int first = static_cast<int>(m) * kRowsPerMachine + b * 8;
      const QRect rows(l.labels.left(), l.plot.top() + first * l.rowHeight, l.labels.width(),
                       8 * l.rowHeight);
      // Two bytes in a row share a channel: 0 and 1 the first, 2 and 3 the second. texts_.channels
      // needs an entry for each pair.
      QString name = texts_.channels[static_cast<std::size_t>(b / 2)] + QLatin1Char(' ') +
                     QString::number(byteNumberOf(b));
      // The machine is named only when several are shown. The entries of machines_ are positions
      // in the ring's list of machines.
      if (machines_.size() > 1)
        name = QString::fromStdString(ring_.machines()[static_cast<std::size_t>(machines_[m])]) +
               QLatin1Char(' ') + name;
      p.setFont(group);
      p.setPen(Qt::black);
      // 16 pixels on the side towards the plot are kept for the bit numbers, so that a long name
      // is cut short before it runs into them.
      const int room = numbers ? 16 : 0;
      const QRect text =
          rtl ? rows.adjusted(4 + room, 0, -4, 0) : rows.adjusted(4, 0, -4 - room, 0);
      p.drawText(text, outer, p.fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
      p.setPen(kGrid.darker(120));
      p.drawLine(l.labels.left(), rows.top(), l.plot.right(), rows.top());
      p.setFont(small);
      for (int bit = 0; bit < 8; ++bit) {
        const QRect row(rows.left(), rows.top() + bit * l.rowHeight, rows.width() - 3, l.rowHeight);
        if (numbers) {
          p.setPen(kZero);
          p.drawText(row.adjusted(3, 0, 0, 0), inner, QString::number(bit));
        }
        // Without a cursor the values column stays empty.
        if (!cursor_) continue;
        const char v = valueAt(machines_[m], b, bit, *cursor_);
        const QRect cell(l.values.left(), row.top(), l.values.width(), l.rowHeight);
        // The marks' colours again, so that a character matches the row beside it.
        p.setPen(v == '1' ? kOne : v == 'x' ? kMissing : kZero);
        p.drawText(cell, Qt::AlignCenter, QString(QLatin1Char(v)));
      }
    }
}

}  // namespace morvantis::hmi
