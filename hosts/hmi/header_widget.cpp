#include "hosts/hmi/header_widget.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <chrono>

namespace morvantis::hmi {

int HeaderWidget::msToNextSecond(int msOfSecond) {
  // Just after the second turns, so that the clock never shows the one before.
  return 1000 - std::clamp(msOfSecond, 0, 999) + 5;
}

HeaderWidget::HeaderWidget(Element& element, QWidget* parent) : CompanionWidget(element, parent) {
  clock_.setSingleShot(true);
  clock_.setTimerType(Qt::PreciseTimer);
  connect(&clock_, &QTimer::timeout, this, [this] {
    update();
    clock_.start(msToNextSecond(QTime::currentTime().msec()));
  });
  clock_.start(msToNextSecond(QTime::currentTime().msec()));
}

QString HeaderWidget::linkText(const PlcLink& l, bool details) const {
  QString t = QStringLiteral("\u25CF ") + QString::fromStdString(l.plc) + QLatin1Char(' ') +
              (l.online ? onlineWord : offlineWord);
  auto since = QDateTime::fromSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::seconds>(l.since.time_since_epoch()).count());
  if (!l.online || details)
    t += QStringLiteral(" %1").arg(since.toString(QStringLiteral("HH:mm:ss")));
  if (details) t += QStringLiteral(" (%1)").arg(QString::fromStdString(l.address));
  return t;
}

QColor HeaderWidget::countColour(int alarms, bool wrongNow) {
  if (wrongNow) return QColor(0xff, 0x50, 0x40);
  if (alarms > 0) return QColor(0xff, 0xc8, 0x30);
  return QColor(0xa0, 0xc0, 0xe0);
}

void HeaderWidget::mousePressEvent(QMouseEvent*) {
  details_ = !details_;
  update();
}

void HeaderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRect r = rect();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(0x27, 0x3a, 0x52));
  g.setColorAt(1, QColor(0x14, 0x20, 0x30));
  p.fillRect(r, g);
  p.setPen(QColor(0x5f, 0x9e, 0xd8));
  p.drawLine(r.bottomLeft(), r.bottomRight());

  int h = r.height();
  bool rtl = layoutDirection() == Qt::RightToLeft;
  // Logo: a stylised cam disc and the name.
  int d = h * 6 / 10;
  QRect disc(rtl ? r.right() - h / 5 - d : h / 5, (h - d) / 2, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf0, 0xa0, 0x20));
  p.drawEllipse(disc);
  p.setBrush(QColor(0x14, 0x20, 0x30));
  p.drawEllipse(disc.adjusted(d / 3, d / 3, -d / 3, -d / 3));
  QPainterPath notch;
  notch.addRect(disc.center().x() - d / 12, disc.top(), d / 6, d / 4);
  p.drawPath(notch);

  QFont big = font();
  big.setPixelSize(std::max(10, h * 36 / 100));
  big.setBold(true);
  QFont small = font();
  small.setPixelSize(std::max(8, h * 24 / 100));
  int textStart = h / 5 + d + h / 6;
  QRect logoText = rtl ? QRect(r.left(), 0, r.width() - textStart, h)
                       : QRect(textStart, 0, r.width() - textStart, h);
  p.setFont(big);
  p.setPen(Qt::white);
  p.drawText(logoText, Qt::AlignVCenter | Qt::AlignLeading, QStringLiteral("MORVANTIS"));

  QString bez = designation ? designation() : QString();
  p.setFont(big);
  p.setPen(QColor(0xf0, 0xa0, 0x20));
  p.drawText(r, Qt::AlignCenter, bez);
  if (QString note = notice ? notice() : QString(); !note.isEmpty()) {
    QFont f = font();
    f.setPixelSize(std::max(8, h * 22 / 100));
    p.setFont(f);
    p.setPen(QColor(0xff, 0x90, 0x40));
    p.drawText(r.adjusted(0, 0, 0, -h / 12), Qt::AlignHCenter | Qt::AlignBottom, note);
  }

  const int n = alarms ? alarms() : 0;
  const bool wrong = wrongNow && wrongNow();
  QString right = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy  HH:mm:ss"));
  if (QString who = user ? user() : QString(); !who.isEmpty())
    right = QStringLiteral("\U0001F464 ") + who + QStringLiteral("    ") + right;
  p.setFont(small);
  QRect info = r.adjusted(h / 4, h / 8, -h / 4, -h / 8);
  p.setPen(Qt::white);
  p.drawText(info, Qt::AlignTop | Qt::AlignTrailing, right);
  p.setPen(countColour(n, wrong));
  p.drawText(info, Qt::AlignBottom | Qt::AlignTrailing, QStringLiteral("\u26A0 %1").arg(n));
  // Between clock and count: each PLC of the machine, a dot in its link's colour.
  std::vector<PlcLink> plcs = links ? links() : std::vector<PlcLink>{};
  if (!plcs.empty()) {
    QStringList parts;
    bool down = false;
    for (const PlcLink& l : plcs) {
      down = down || !l.online;
      parts << linkText(l, details_);
    }
    p.setPen(down ? QColor(0xff, 0x70, 0x60) : QColor(0x70, 0xd0, 0x80));
    p.drawText(info, Qt::AlignVCenter | Qt::AlignTrailing, parts.join(QStringLiteral("   ")));
  }
}

}  // namespace morvantis::hmi
