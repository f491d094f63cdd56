#pragma once

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "hosts/hmi/companion_widget.h"
#include "runtime/plc_channel.h"

namespace morvantis::hmi {

// The header: logo, machine designation, clock and the count of alarms.
class HeaderWidget : public CompanionWidget {
 public:
  HeaderWidget(Element& element, QWidget* parent);
  std::function<QString()> designation;
  // The alarms not yet acknowledged, and whether something is wrong now
  // (a PLC offline, an alarm rule on): the count's colour.
  std::function<int()> alarms;
  std::function<bool()> wrongNow;
  // The signed-in user's name; empty: nobody.
  std::function<QString()> user;
  // A note under the designation (the plant database offline); empty: none.
  std::function<QString()> notice;
  // The time the clock shows; unset: the system's.
  std::function<QDateTime()> now;
  // The links of the PLCs of the machine shown.
  std::function<std::vector<PlcLink>()> links;
  // The words for a link's state, in the station's language.
  QString onlineWord = QStringLiteral("online"), offlineWord = QStringLiteral("offline");
  // "● M1 online", "● M1 offline 10:31:05"; with details also the time and address.
  QString linkText(const PlcLink& link, bool details) const;
  // How long the clock waits at `msOfSecond` into a second: it is drawn
  // anew as each second begins, not up to a second late.
  static int msToNextSecond(int msOfSecond);
  // The colour of the count: wrong now, happened (not acknowledged), calm.
  static QColor countColour(int alarms, bool wrongNow);
  // Repaints the parts whose text or colour changed since the last call:
  // the header is told of every event, most of which change nothing it shows.
  void refresh();

 protected:
  void paintEvent(QPaintEvent*) override;
  // A touch shows where the PLCs are and since when their state holds.
  void mousePressEvent(QMouseEvent*) override;

 private:
  // What the header shows, from the hooks and the time, and where.
  struct Part {
    QString text;
    QColor colour;
    QRect place;  // where the text is drawn, with a margin for its glyphs
    bool operator==(const Part&) const = default;
  };
  struct Shown {
    Part logo, designation, note, right, count, links;
    // The geometry the places were worked out for.
    QSize size;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QFont font;
  };
  Shown shown() const;

  QTimer clock_;
  bool details_ = false;
  Shown asked_;  // as last painted or asked to be painted
};

}  // namespace morvantis::hmi
