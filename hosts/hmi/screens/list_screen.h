#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstddef>

#include "hosts/hmi/screens/screen.h"

namespace morvantis::hmi {

// A screen of a paged touch list (events, alarms): keys of one touch size,
// the list's area, which fits as many rows as it holds whenever it is
// resized, and under it the page keys, the page and a status line.
class ListScreen : public Screen {
 public:
  void refresh() override;
  QPushButton& previousKey() const { return *previous_; }
  QPushButton& nextKey() const { return *next_; }
  // Under the list: what the screen tells (nothing shown, why not acted).
  QString status() const { return status_->text(); }

 protected:
  // `touch`: the least side of a key, in pixels.
  ListScreen(QWidget* parent, int touch);
  QPushButton* key(const QString& caption);
  // The list's area (stretching) and the page bar under it, into `column`.
  void addList(QVBoxLayout& column);
  // Page `page` of `pages` (from 0): its label and which page keys act.
  void showPage(std::size_t page, std::size_t pages);
  void setStatus(const QString& text) { status_->setText(text); }
  QWidget& listArea() const { return *listArea_; }
  int touch() const { return touch_; }

  // The rows that fit the area; what they show; a page key touched (-1, +1).
  virtual void layoutRows() = 0;
  virtual void fill() = 0;
  virtual void turnPage(int by) = 0;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int touch_;
  QFont keyFont_;
  QWidget* listArea_ = nullptr;
  QPushButton *previous_ = nullptr, *next_ = nullptr;
  QLabel *pageLabel_ = nullptr, *status_ = nullptr;
};

}  // namespace morvantis::hmi
