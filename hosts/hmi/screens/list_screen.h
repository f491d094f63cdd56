#pragma once

#include <QButtonGroup>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  // A row of keys of which one is chosen, the first at the start: a touch
  // runs `chosen` with its value, then fill().
  template <typename T>
  using Choices = std::vector<std::pair<T, QString>>;
  template <typename T>
  std::vector<std::pair<T, QPushButton*>> addChoices(QHBoxLayout& row, const Choices<T>& choices,
                                                     std::function<void(const T&)> chosen,
                                                     int stretch = 0);
  // "All machines" (the empty name) and each machine.
  static Choices<std::string> machineChoices(const std::vector<std::string>& machines,
                                             const QString& all);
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

template <typename T>
std::vector<std::pair<T, QPushButton*>> ListScreen::addChoices(QHBoxLayout& row,
                                                               const Choices<T>& choices,
                                                               std::function<void(const T&)> chosen,
                                                               int stretch) {
  auto* group = new QButtonGroup(this);
  std::vector<std::pair<T, QPushButton*>> keys;
  for (const auto& [value, caption] : choices) {
    QPushButton* k = key(caption);
    k->setCheckable(true);
    group->addButton(k);
    row.addWidget(k, stretch);
    keys.emplace_back(value, k);
    connect(k, &QPushButton::clicked, this, [this, value, chosen] {
      chosen(value);
      fill();
    });
  }
  if (!keys.empty()) keys.front().second->setChecked(true);
  return keys;
}

}  // namespace morvantis::hmi
