#pragma once

#include <QLabel>
#include <QPushButton>
#include <array>
#include <functional>

#include "hosts/hmi/companion_widget.h"
#include "hosts/hmi/numeric_keypad.h"
#include "platform/controls.h"

namespace morvantis::hmi {

// The ini input field for a touch screen: lower and upper limit and
// password level of one set value, each a touch target that the keypad
// below types into, bounded by AbsMin and AbsMax. OK stores all three or,
// refused, says why and stays open; ESC leaves them as they were.
class IniInputWidget : public CompanionWidget {
 public:
  enum class Entry { Min, Max, Pass };

  IniInputWidget(IniInput& ini, std::function<QString(const char*, const char*)> text,
                 QWidget* parent);

  // The operator's touches: one of the three, then the keypad's keys
  // ("0".."9", ".", "-", "back", "clear", "ok", "esc").
  void choose(Entry e);
  void pressKey(const QString& key);
  Entry chosen() const { return chosen_; }
  QString entry(Entry e) const { return typed_[index(e)]; }
  QPushButton* entryButton(Entry e) const { return entries_[index(e)]; }
  QPushButton* button(const QString& key) const { return pad_->button(key); }
  QPushButton& okButton() const { return *pad_->button("ok"); }
  // Why OK was last refused; empty when it was not.
  QString notice() const { return notice_->text(); }

  // A refused OK: which limit, what was typed, what it held and why.
  std::function<void(const char* field, const QString& typed, const QString& held,
                     const QString& why)>
      onRefused;

  // Takes the input focus (the element asked for it).
  void takeFocus();
  bool ownsFocus(QWidget* w) const;

 protected:
  void syncState() override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  static int index(Entry e) { return static_cast<int>(e); }
  void ok();
  void refuse(Entry e, const QString& why);
  void showEntries();
  void placeOverField();
  void tell(const QString& text);

  IniInput& ini_;
  QLabel* title_;
  QLabel* bounds_;
  QLabel* notice_;
  std::array<QPushButton*, 3> entries_{};
  std::array<QString, 3> typed_;
  Entry chosen_ = Entry::Min;
  bool fresh_ = true;
  bool wasActive_ = false;
  NumericKeypad* pad_;
  std::function<QString(const char*, const char*)> text_;
};

}  // namespace morvantis::hmi
