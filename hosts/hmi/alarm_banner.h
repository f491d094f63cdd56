#pragma once

#include <QWidget>
#include <functional>

#include "hosts/hmi/alarm_words.h"
#include "platform/hook.h"

namespace morvantis::hmi {

class StationEvents;

// The strip over every screen: the most urgent alarm waiting for an
// acknowledgement (in its priority's colour), how many more wait, and the
// flood state; a touch opens the alarm list. Hidden while nothing waits
// and there is no flood: colour is for what is abnormal only.
class AlarmBanner : public QWidget {
 public:
  AlarmBanner(StationEvents& events, AlarmWords words, QWidget* parent);

  std::function<void()> onOpen;
  // What it says now; empty while calm.
  QString text() const { return text_; }
  QColor ground() const { return ground_; }
  // From the engine, now; the banner also follows every change by itself.
  void refresh();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  StationEvents& events_;
  AlarmWords words_;
  Subscription changed_;
  QString text_;
  QColor ground_, ink_;
};

}  // namespace morvantis::hmi
