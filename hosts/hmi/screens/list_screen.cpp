/*
 * Builds the common parts of a paged touch list: keys of one size, the list's area, and the bar
 * with page keys, page number and status. The derived screen supplies layoutRows(), fill() and
 * turnPage(); this class calls them on refresh, on a resize of the area and on a touch of a page
 * key. addList() must run before showPage(), setStatus() or listArea() is used, because it creates
 * the widgets they reach.
 */
#include "hosts/hmi/screens/list_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>

namespace morvantis::hmi {

ListScreen::ListScreen(QWidget* parent, int touch) : Screen(parent), touch_(touch) {
  keyFont_ = font();
  // The letters take 36 percent of the key's side, at least 12 pixels: a side of 60 gives 21.
  keyFont_.setPixelSize(std::max(12, touch_ * 36 / 100));
}

QPushButton* ListScreen::key(const QString& caption) {
  auto* k = new QPushButton(caption, this);
  k->setMinimumSize(touch_, touch_);
  k->setFocusPolicy(Qt::NoFocus);
  k->setFont(keyFont_);
  return k;
}

ListScreen::Choices<std::string> ListScreen::machineChoices(
    const std::vector<std::string>& machines, const QString& all) {
  Choices<std::string> out{{std::string(), all}};
  for (const std::string& m : machines) out.emplace_back(m, QString::fromStdString(m));
  return out;
}

void ListScreen::addList(QVBoxLayout& column) {
  listArea_ = new QWidget(this);
  listArea_->installEventFilter(this);
  column.addWidget(listArea_, 1);
  auto* bottom = new QHBoxLayout;
  previous_ = key(QStringLiteral("\u25B2"));
  next_ = key(QStringLiteral("\u25BC"));
  pageLabel_ = new QLabel(this);
  status_ = new QLabel(this);
  status_->setFont(keyFont_);
  pageLabel_->setFont(keyFont_);
  bottom->addWidget(previous_);
  bottom->addWidget(pageLabel_);
  bottom->addWidget(next_);
  bottom->addSpacing(touch_ / 2);
  bottom->addWidget(status_, 1);
  column.addLayout(bottom);
  connect(previous_, &QPushButton::clicked, this, [this] { turnPage(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { turnPage(+1); });
}

void ListScreen::showPage(std::size_t page, std::size_t pages) {
  // Pages count from 0 but are shown from 1: page 0 of 3 reads "1 / 3", with only the next key
  // enabled. Comparing page + 1 with pages avoids pages - 1, which would wrap around for an
  // unsigned 0.
  pageLabel_->setText(QStringLiteral("%1 / %2").arg(page + 1).arg(pages));
  previous_->setEnabled(page > 0);
  next_->setEnabled(page + 1 < pages);
}

void ListScreen::refresh() {
  layoutRows();
  fill();
}

bool ListScreen::eventFilter(QObject* watched, QEvent* event) {
  // The number of rows depends on the area's height, so they are laid out before they are filled.
  // The event is then passed on, not swallowed.
  if (watched == listArea_ && event->type() == QEvent::Resize) {
    layoutRows();
    fill();
  }
  return Screen::eventFilter(watched, event);
}

}  // namespace morvantis::hmi
