#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <map>

#include "hosts/hmi/companion_widget.h"
#include "hosts/hmi/numeric_keypad.h"
#include "platform/controls.h"
#include "runtime/plc_channel.h"

namespace morvantis::hmi {

// The input mask as a numeric keypad: the value being typed, the field's
// limits, digits, sign, decimal point, OK and cancel.
class InputMaskWidget : public CompanionWidget {
 public:
  // `text` gives the control's captions by key, with a fallback.
  InputMaskWidget(InputMask& mask, std::function<QString(const char*, const char*)> text,
                  QWidget* parent);

  // The operator's keys: "0".."9", ".", "-", "back", "clear", "ok", "esc".
  void pressKey(const QString& key);
  QPushButton* button(const QString& key) const;
  QString typed() const { return typed_; }
  // What the keypad last told the operator: a refused entry or a clamp.
  QString notice() const { return notice_->text(); }
  // A clamp's notice is shown this long before the keypad closes.
  void setNoticeMs(int ms) { closing_.setInterval(ms); }
  // Closes a keypad that shows a clamp's notice now, as its timer would.
  void settle();

  // What the PLC variable behind a field can hold; unset or unknown: no check.
  std::function<TagRange(const VarIn& field)> target;

 protected:
  void syncState() override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void showTyped();
  void ok();
  void tell(const QString& text);

  InputMask& mask_;
  VarIn* editing_ = nullptr;
  bool wasActive_ = false;
  bool fresh_ = false;
  QString typed_;
  QLabel* title_;
  QLabel* display_;
  QLabel* limits_;
  QLabel* notice_;
  TagRange range_;
  QTimer closing_;
  QTimer flash_;
  bool flashOn_ = false;
  int flashes_ = 0;
  NumericKeypad* pad_;
  std::function<QString(const char*, const char*)> text_;
};

}  // namespace morvantis::hmi
