#pragma once

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "hosts/hmi/screens/time_gestures.h"
#include "hosts/hmi/screens/time_range.h"
#include "station/history/history_ring.h"

namespace morvantis::hmi {

// The bit history as a timeline: a row per bit, eight per status byte,
// grouped by channel and byte as the panel groups them; a time axis from 10 s
// to a day, moved by dragging and zoomed by pinching, the wheel or zoom(); a
// cursor, set by a tap, beside which every bit's value at that moment stands;
// spans not received hatched. Time runs left to right in every language; the
// labels change sides right to left.
class TimelineView : public QWidget {
 public:
  static constexpr WallMicros kMinSpan = 10'000'000;
  static constexpr WallMicros kMaxSpan = 86'400'000'000;

  struct Texts {
    std::array<QString, 3> channels{QStringLiteral("Inputs"), QStringLiteral("Outputs"),
                                    QStringLiteral("Flags")};
  };

  TimelineView(const HistoryRing& ring, std::function<WallMicros()> now, QWidget* parent);

  void setTexts(Texts texts);
  const Texts& texts() const { return texts_; }
  // The ring's machines shown, top to bottom.
  void setMachines(std::vector<int> machines);
  const std::vector<int>& machines() const { return machines_; }

  WallMicros begin() const { return range_.end - range_.span; }
  WallMicros end() const { return range_.end; }
  WallMicros span() const { return range_.span; }
  // Shows [end - span, end), the span kept within 10 s and a day and the end
  // not after now; at now the view follows the time.
  void showRange(WallMicros end, WallMicros span);
  // Zooms by `factor` (below 1: in) about the moment `around`, which stays
  // where it is on the screen; a view that follows now zooms about now.
  void zoom(double factor, WallMicros around);
  void scroll(WallMicros by);
  // Brings the end to now and keeps it there as time goes on.
  void follow();
  bool following() const { return range_.following; }
  // Moves a following view on to now; repaints.
  void refresh();

  std::optional<WallMicros> cursor() const { return cursor_; }
  void setCursor(std::optional<WallMicros> t);
  // A bit's value at `t` as the timeline shows it: '0', '1', 'x' not
  // received, ' ' not known.
  char valueAt(int machine, int byte, int bit, WallMicros t) const;

  // Draws the timeline into `area` of `p`: the screen, a page, a benchmark.
  void paint(QPainter& p, const QRect& area) const;
  // The rows' area and each row's height in `area`, for a test that looks
  // at a row's pixels.
  QRect plotArea(const QRect& area) const;
  int rowTop(const QRect& area, int row) const;
  int rowHeight(const QRect& area) const;
  // Where the time axis's labels stand in `area` (each within the axis, none
  // over another) and the font of the bit numbers beside the rows (its
  // digits as tall as a row allows), in the widget's font.
  std::vector<QRect> axisLabelBoxes(const QRect& area) const;
  QFont bitNumberFont(const QRect& area) const;
  // The x of moment `t` in a plot area and back.
  static int xOf(WallMicros t, WallMicros begin, WallMicros span, const QRect& plot);

  // Hears the range or the cursor change.
  std::function<void()> onChanged;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  struct Layout {
    QRect labels, values, plot, axis;
    int rowHeight = 1;
  };
  Layout layout(const QRect& area) const;
  struct AxisLabel {
    int x;  // its tick
    QRect box;
    QString text;
  };
  std::vector<AxisLabel> axisLabels(const Layout& l, const QFont& base) const;
  static QFont axisFont(const QFont& base, const Layout& l);
  static QFont bitNumbers(const QFont& base, int rowHeight);
  WallMicros timeAt(double x) const;
  void paintByte(QPainter& p, const Layout& l, int machine, int byte, int firstRow) const;
  void paintAxis(QPainter& p, const Layout& l) const;
  void paintLabels(QPainter& p, const Layout& l) const;
  void changed();

  const HistoryRing& ring_;
  std::function<WallMicros()> now_;
  Texts texts_;
  std::vector<int> machines_;
  TimeRange range_{0, 60'000'000, true, kMinSpan, kMaxSpan};
  std::optional<WallMicros> cursor_;
  // A finger or the mouse on the plot: where it went down and the end then.
  TimeGestures gestures_;
};

}  // namespace morvantis::hmi
