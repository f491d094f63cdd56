#include "hosts/hmi/header_widget.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStyle>
#include <algorithm>
#include <chrono>

namespace morvantis::hmi {

namespace {

// The header's fonts at its height.
struct Fonts {
  // Sizes follow the height, with a floor to stay readable: 50 pixels give 18, 12 and 11.
  Fonts(const QFont& base, int h) : big(base), small(base), note(base) {
    big.setPixelSize(std::max(10, h * 36 / 100));
    big.setBold(true);
    small.setPixelSize(std::max(8, h * 24 / 100));
    note.setPixelSize(std::max(8, h * 22 / 100));
  }
  QFont big, small, note;
};

}  // namespace

// At 250 ms into a second this gives 755. The clamp also takes the -1 of an invalid time, so the
// wait is never below 6 ms.
int HeaderWidget::msToNextSecond(int msOfSecond) {
  // Just after the second turns, so that the clock never shows the one before.
  return 1000 - std::clamp(msOfSecond, 0, 999) + 5;
}

HeaderWidget::HeaderWidget(Element& element, QWidget* parent) : CompanionWidget(element, parent) {
  // Its ground covers it: the panel under it need not be drawn first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Started anew after each tick from the time then current, so that delays do not add up.
  clock_.setSingleShot(true);
  // A coarse timer may fire early, before the second has turned.
  clock_.setTimerType(Qt::PreciseTimer);
  connect(&clock_, &QTimer::timeout, this, [this] {
    refresh();
    clock_.start(msToNextSecond(QTime::currentTime().msec()));
  });
  clock_.start(msToNextSecond(QTime::currentTime().msec()));
}

QString HeaderWidget::linkText(const PlcLink& l, bool details) const {
  QString t = QStringLiteral("\u25CF ") + QString::fromStdString(l.plc) + QLatin1Char(' ') +
              (l.online ? onlineWord : offlineWord);
  auto since = QDateTime::fromSecsSinceEpoch(l.since / 1'000'000);
  if (!l.online || details)
    t += QStringLiteral(" %1").arg(since.toString(QStringLiteral("HH:mm:ss")));
  if (details) t += QStringLiteral(" (%1)").arg(QString::fromStdString(l.address));
  return t;
}

QColor HeaderWidget::countColour(int alarms, bool wrongNow) {
  // Tested first, so that it wins over the colour for a mere count.
  if (wrongNow) return QColor(0xff, 0x50, 0x40);
  if (alarms > 0) return QColor(0xff, 0xc8, 0x30);
  return QColor(0xa0, 0xc0, 0xe0);
}

HeaderWidget::Shown HeaderWidget::shown() const {
  const QRect r = rect();
  const int h = r.height();
  const Fonts fonts(font(), h);
  const QRect info = r.adjusted(h / 4, h / 8, -h / 4, -h / 8);
  Shown s;
  s.size = r.size();
  s.direction = layoutDirection();
  s.font = font();
  // A text's place is worked out again only when it or the geometry changed.
  const bool sameGeometry =
      asked_.size == s.size && asked_.direction == s.direction && asked_.font == s.font;
  // Where drawText puts the text, with room for glyphs beyond their advance.
  auto part = [&](const Part& was, const QFont& f, const QRect& in, Qt::Alignment align,
                  QString text, QColor colour) {
    Part made{std::move(text), colour, QRect()};
    if (made.text.isEmpty()) return made;
    if (sameGeometry && was.text == made.text) {
      made.place = was.place;
      return made;
    }
    const int margin = f.pixelSize() / 2 + 2;
    made.place = QFontMetrics(f)
                     .boundingRect(in, int(QStyle::visualAlignment(s.direction, align)), made.text)
                     .adjusted(-margin, -margin, margin, margin);
    return made;
  };
  const int d = h * 6 / 10, textStart = h / 5 + d + h / 6;
  s.logo = part(asked_.logo, fonts.big,
                s.direction == Qt::RightToLeft ? QRect(r.left(), 0, r.width() - textStart, h)
                                               : QRect(textStart, 0, r.width() - textStart, h),
                Qt::AlignVCenter | Qt::AlignLeading, QStringLiteral("MORVANTIS"), Qt::white);
  s.designation = part(asked_.designation, fonts.big, r, Qt::AlignCenter,
                       designation ? designation() : QString(), QColor(0xf0, 0xa0, 0x20));
  s.note = part(asked_.note, fonts.note, r.adjusted(0, 0, 0, -h / 12),
                Qt::AlignHCenter | Qt::AlignBottom, notice ? notice() : QString(),
                QColor(0xff, 0x90, 0x40));
  QString right =
      (now ? now() : QDateTime::currentDateTime()).toString(QStringLiteral("dd.MM.yyyy  HH:mm:ss"));
  if (QString who = user ? user() : QString(); !who.isEmpty()) {
    // The figure only where the font draws it; a panel PC's fonts often lack it,
    // and a box before the name would say the name is wrong.
    static constexpr char32_t kFigure = 0x1F464;
    const bool drawn = QFontMetrics(fonts.small).inFontUcs4(kFigure);
    right = (drawn ? QString::fromUcs4(&kFigure, 1) + QLatin1Char(' ') : QString()) + who +
            QStringLiteral("    ") + right;
  }
  s.right =
      part(asked_.right, fonts.small, info, Qt::AlignTop | Qt::AlignTrailing, right, Qt::white);
  const int n = alarms ? alarms() : 0;
  const bool wrong = wrongNow && wrongNow();
  s.count = part(asked_.count, fonts.small, info, Qt::AlignBottom | Qt::AlignTrailing,
                 QStringLiteral("\u26A0 %1").arg(n), countColour(n, wrong));
  // Between clock and count: each PLC of the machine, a dot in its link's colour.
  std::vector<PlcLink> plcs = links ? links() : std::vector<PlcLink>{};
  if (!plcs.empty()) {
    QStringList parts;
    bool down = false;
    for (const PlcLink& l : plcs) {
      down = down || !l.online;
      parts << linkText(l, details_);
    }
    s.links = part(asked_.links, fonts.small, info, Qt::AlignVCenter | Qt::AlignTrailing,
                   parts.join(QStringLiteral("   ")),
                   down ? QColor(0xff, 0x70, 0x60) : QColor(0x70, 0xd0, 0x80));
  }
  return s;
}

void HeaderWidget::refresh() {
  const Shown now = shown();
  QRegion dirty;
  // A changed text is drawn anew where it was and where it goes.
  auto changed = [&dirty](const Part& was, const Part& is) {
    if (was == is) return;
    // A text that was or becomes empty has an empty place and adds nothing for that side.
    dirty += was.place;
    dirty += is.place;
  };
  changed(asked_.designation, now.designation);
  changed(asked_.note, now.note);
  changed(asked_.right, now.right);
  changed(asked_.count, now.count);
  changed(asked_.links, now.links);
  // Replaced only after the comparisons, and before the repaint that draws from it. The logo is
  // not compared, as its text and colour are fixed.
  asked_ = now;
  if (!dirty.isEmpty()) update(dirty);
}

void HeaderWidget::mousePressEvent(QMouseEvent*) {
  details_ = !details_;
  // Asks for the whole header, so that paintEvent gathers the texts again with the new details_.
  update();
}

void HeaderWidget::paintEvent(QPaintEvent* event) {
  // A part drawn anew shows what refresh saw, as the rest of the header
  // does; a whole one shows what is true now.
  if (asked_.size != size() || QRegion(rect()).subtracted(event->region()).isEmpty())
    asked_ = shown();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRect r = rect();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(0x27, 0x3a, 0x52));
  g.setColorAt(1, QColor(0x14, 0x20, 0x30));
  // Fills every pixel, as WA_OpaquePaintEvent promises; in a partial repaint Qt clips it to the
  // region.
  p.fillRect(r, g);
  p.setPen(QColor(0x5f, 0x9e, 0xd8));
  p.drawLine(r.bottomLeft(), r.bottomRight());

  int h = r.height();
  bool rtl = layoutDirection() == Qt::RightToLeft;
  // Logo: a stylised cam disc and the name.
  int d = h * 6 / 10;
  // Mirrored for right to left: in a header 800 by 50 the disc starts at 10, or at 799 - 10 - 30 =
  // 759.
  QRect disc(rtl ? r.right() - h / 5 - d : h / 5, (h - d) / 2, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf0, 0xa0, 0x20));
  p.drawEllipse(disc);
  p.setBrush(QColor(0x14, 0x20, 0x30));
  // The hole and the notch are painted in a dark ground colour: for a disc of 30, a hole of 10 and
  // a notch 5 wide and 7 deep.
  p.drawEllipse(disc.adjusted(d / 3, d / 3, -d / 3, -d / 3));
  QPainterPath notch;
  notch.addRect(disc.center().x() - d / 12, disc.top(), d / 6, d / 4);
  p.drawPath(notch);

  // Only the texts the region reaches: each drawText lays its text out anew.
  const QRegion& region = event->region();
  auto text = [&](const Part& part, const QFont& f, const QRect& in, int flags) {
    // The ground has just been drawn over the whole region, so each text that reaches into it must
    // be drawn again, changed or not.
    if (part.text.isEmpty() || !region.intersects(part.place)) return;
    p.setFont(f);
    p.setPen(part.colour);
    p.drawText(in, flags, part.text);
  };
  const Fonts fonts(font(), h);
  int textStart = h / 5 + d + h / 6;
  QRect logoText = rtl ? QRect(r.left(), 0, r.width() - textStart, h)
                       : QRect(textStart, 0, r.width() - textStart, h);
  text(asked_.logo, fonts.big, logoText, Qt::AlignVCenter | Qt::AlignLeading);
  text(asked_.designation, fonts.big, r, Qt::AlignCenter);
  text(asked_.note, fonts.note, r.adjusted(0, 0, 0, -h / 12), Qt::AlignHCenter | Qt::AlignBottom);
  QRect info = r.adjusted(h / 4, h / 8, -h / 4, -h / 8);
  text(asked_.right, fonts.small, info, Qt::AlignTop | Qt::AlignTrailing);
  text(asked_.count, fonts.small, info, Qt::AlignBottom | Qt::AlignTrailing);
  text(asked_.links, fonts.small, info, Qt::AlignVCenter | Qt::AlignTrailing);
}

}  // namespace morvantis::hmi
