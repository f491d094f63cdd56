/*
 * Builds the frame around a host screen: a bar with the back key, title and print key above an
 * area where screens lie in a stack. present() puts a screen on top of that stack and takes its
 * title into the bar. The keys know nothing of the station; a click runs onBack or onPrint, which
 * the owner sets.
 */
#include "hosts/hmi/screens/screen_frame.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "hosts/hmi/alarm_banner.h"
#include "hosts/hmi/screens/screen.h"

namespace morvantis::hmi {

// Rounds up, so that a touch target is not smaller than asked: 12 mm at 96 dpi is 45.4, which
// gives 46 pixels. Without a screen 96 dpi is assumed.
int ScreenFrame::pixelsOf(const QWidget& w, double mm) {
  const QScreen* s = w.screen();
  // The larger of the two: a panel PC may tell its physical size wrongly.
  double dpi = s ? std::max(s->physicalDotsPerInch(), s->logicalDotsPerInch()) : 96.0;
  return static_cast<int>(std::ceil(mm / 25.4 * dpi));
}

ScreenFrame::ScreenFrame(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x30, 0x3c, 0x48));
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 6, 6, 6);
  back_ = new QPushButton(bar);
  print_ = new QPushButton(bar);
  title_ = new QLabel(bar);
  QFont big = title_->font();
  big.setPixelSize(std::max(16, pixelsOf(*this, 5)));
  big.setBold(true);
  title_->setFont(big);
  title_->setAlignment(Qt::AlignCenter);
  // 12 mm: well above the 9 mm a finger needs, even with gloves.
  const int touch = pixelsOf(*this, 12);
  // With touch = 46 a key is at least 138 by 46 pixels and its text 18 pixels high. The keys take
  // no focus, so a press leaves the keyboard with the widget that had it.
  for (QPushButton* key : {back_, print_}) {
    key->setMinimumSize(touch * 3, touch);
    key->setFocusPolicy(Qt::NoFocus);
    QFont f = key->font();
    f.setPixelSize(std::max(14, touch * 4 / 10));
    key->setFont(f);
  }
  row->addWidget(back_);
  row->addWidget(title_, 1);
  row->addWidget(print_);
  column->addWidget(bar);

  area_ = new QWidget(this);
  area_->setAutoFillBackground(true);
  QPalette light = area_->palette();
  light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
  light.setColor(QPalette::WindowText, Qt::black);
  area_->setPalette(light);
  // Every screen fills the area; only the shown one is visible.
  auto* stack = new QStackedLayout(area_);
  stack->setContentsMargins(0, 0, 0, 0);
  column->addWidget(area_, 1);

  // The callbacks are looked at on each click, so they may be set after construction or left
  // empty.
  connect(back_, &QPushButton::clicked, this, [this] {
    if (onBack) onBack();
  });
  connect(print_, &QPushButton::clicked, this, [this] {
    if (onPrint) onPrint();
  });
}

// The arrow is chosen from the layout direction at this call, so set the direction first and call
// again when it changes.
void ScreenFrame::setWords(const QString& back, const QString& print) {
  // Back points to where the panel's reading starts.
  back_->setIcon(style()->standardIcon(
      layoutDirection() == Qt::RightToLeft ? QStyle::SP_ArrowRight : QStyle::SP_ArrowLeft));
  back_->setText(back);
  print_->setText(print);
}

// Index 1 lies between the bar (0) and the area. The layout makes the banner a child of the frame,
// which then deletes it.
void ScreenFrame::setBanner(AlarmBanner* banner) {
  banner_ = banner;
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, banner);
}

// A screen joins the stack the first time it is shown and stays there, so later calls only bring
// it to the front. The title is read anew each time.
void ScreenFrame::present(Screen* s) {
  auto* stack = static_cast<QStackedLayout*>(area_->layout());
  if (stack->indexOf(s) < 0) stack->addWidget(s);
  stack->setCurrentWidget(s);
  screen_ = s;
  title_->setText(s->title());
}

}  // namespace morvantis::hmi
