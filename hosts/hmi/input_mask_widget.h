#pragma once

#include <QLabel>
#include <QPushButton>
#include <functional>
#include <map>

#include "hosts/hmi/companion_widget.h"
#include "platform/controls.h"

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

 protected:
  void syncState() override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void showTyped();

  InputMask& mask_;
  VarIn* editing_ = nullptr;
  bool wasActive_ = false;
  bool fresh_ = false;
  QString typed_;
  QLabel* title_;
  QLabel* display_;
  QLabel* limits_;
  std::map<QString, QPushButton*> buttons_;
  std::function<QString(const char*, const char*)> text_;
};

}  // namespace morvantis::hmi
