/*
 * Sums up the alarm engine's state in one line of text on a coloured strip. refresh() works out
 * text and colours and stores them, at construction and whenever the station's events report a
 * change; paintEvent only draws what was stored. An empty text hides the strip.
 */
#include "hosts/hmi/alarm_banner.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>

#include "hosts/hmi/station_events.h"
#include "hosts/hmi/touch_size.h"

namespace morvantis::hmi {

AlarmBanner::AlarmBanner(StationEvents& events, AlarmWords words, QWidget* parent)
    : QWidget(parent), events_(events), words_(std::move(words)) {
  // Qt then does not clear the background, so paintEvent has to fill the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // An explicit hide keeps the strip from appearing with its parent while there is nothing to say.
  hide();
  changed_ = events_.listen([this] { refresh(); });
  // Picks up alarms that were already waiting before the listener was added.
  refresh();
}

void AlarmBanner::refresh() {
  const AlarmEngine* engine = events_.alarmEngine();
  QString said;
  QColor ground, ink;
  if (engine) {
    if (const auto rule = engine->mostUrgent()) {
      const AlarmRule& r = engine->rules()[*rule];
      const auto& st = engine->status(*rule);
      // activatedAt is in microseconds and Qt takes milliseconds, hence the division. The format
      // ends in a blank to part the time from the alarm's text.
      const QString time = st.activatedAt ? QDateTime::fromMSecsSinceEpoch(*st.activatedAt / 1000)
                                                .toString(QStringLiteral("HH:mm:ss "))
                                          : QString();
      said = words_.priority(r.priority) + QStringLiteral("  ") + time +
             QString::fromStdString(events_.alarmText(*rule));
      // The alarm shown is itself counted: with 3 unacknowledged the banner adds "+2 more".
      if (const int more = engine->unacknowledged() - 1; more > 0)
        said += QStringLiteral("   ") + words_.text("alarm_banner_more", "+%1 more").arg(more);
      ground = AlarmWords::colour(r.priority);
      ink = AlarmWords::textColour(r.priority);
    } else {
      // Alarms whose PLC cannot be heard wait for nobody, but are not normal:
      // the banner does not clear as if they were.
      int unknown = 0, priority = 5;
      // Priority 1 is the most urgent, so the smallest number gives the colour: unknown alarms of
      // priority 3 and 2 show in that of 2. The start value 5 lies above the four coloured
      // priorities.
      for (std::size_t i = 0; i < engine->rules().size(); ++i)
        if (engine->state(i) == AlarmState::Unknown) {
          ++unknown;
          priority = std::min(priority, engine->rules()[i].priority);
        }
      if (unknown > 0) {
        said = words_.text("alarm_banner_unknown", "%1 alarms unknown: link lost").arg(unknown);
        ground = AlarmWords::colour(priority);
        ink = AlarmWords::textColour(priority);
      }
    }
    if (engine->flood()) {
      const QString flood =
          words_.text("alarm_flood", "Alarm flood: %1 in 10 min").arg(engine->perTenMinutes());
      said = said.isEmpty() ? flood : flood + QStringLiteral("   \u2022   ") + said;
      // An alarm keeps its own colour during a flood; a flood alone takes that of priority 1.
      if (!ground.isValid()) {
        ground = AlarmWords::colour(1);
        ink = AlarmWords::textColour(1);
      }
    }
  }
  // Skips the repaint when nothing changed. The last test also compares visibility, so a strip
  // hidden or shown from elsewhere is put right even if its text is the same.
  if (said == text_ && ground == ground_ && isHidden() == said.isEmpty()) return;
  text_ = said;
  ground_ = ground;
  ink_ = ink;
  setVisible(!said.isEmpty());
  // Sibling widgets created later would otherwise cover it.
  if (!said.isEmpty()) raise();
  update();
}

void AlarmBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ground_.isValid() ? ground_ : QColor(0xf0, 0xf0, 0xf0));
  QFont f = font();
  // The text scales with the strip: 40 pixels high gives 18, while 20 would give 9 and is held at
  // 12.
  f.setPixelSize(std::max(12, height() * 45 / 100));
  f.setBold(true);
  p.setFont(f);
  p.setPen(ink_.isValid() ? ink_ : QColor(Qt::black));
  const QRect inner = rect().adjusted(8, 0, -8, 0);
  const int align =
      Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  // Cutting at the end keeps the flood notice, or the priority and time, readable on a narrow
  // strip.
  p.drawText(inner, align, p.fontMetrics().elidedText(text_, Qt::ElideRight, inner.width()));
}

void AlarmBanner::mousePressEvent(QMouseEvent*) {
  // The event is not passed on to the base class, so the touch stops here even when onOpen is
  // unset.
  if (onOpen) onOpen();
}

}  // namespace morvantis::hmi
