#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace morvantis::hmi {

class AlarmBanner;
class Screen;

// Around the screen shown: a bar with one large back key to the panel, the
// screen's title and a print key. Both keys are touch targets of at least
// 9 mm at the station's resolution.
class ScreenFrame : public QWidget {
 public:
  explicit ScreenFrame(QWidget* parent);

  // The area screens are made in.
  QWidget* area() const { return area_; }
  // Shows `s` (a child of area()) instead of the one before.
  void present(Screen* s);
  Screen* screen() const { return screen_; }
  QPushButton& backKey() { return *back_; }
  QPushButton& printKey() { return *print_; }
  void setWords(const QString& back, const QString& print);
  // A strip between the bar and the screens (the alarm banner), owned here.
  void setBanner(AlarmBanner* banner);
  AlarmBanner* banner() const { return banner_; }

  std::function<void()> onBack, onPrint;

  // The pixels of `mm` millimetres at the widget's screen.
  static int pixelsOf(const QWidget& w, double mm);

 private:
  QWidget* area_;
  QLabel* title_;
  QPushButton* back_;
  QPushButton* print_;
  Screen* screen_ = nullptr;
  AlarmBanner* banner_ = nullptr;
};

}  // namespace morvantis::hmi
