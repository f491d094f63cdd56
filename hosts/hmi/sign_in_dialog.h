#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <map>

#include "hosts/hmi/numeric_keypad.h"

namespace morvantis::hmi {

// The sign-in dialog for a touch screen: the user names to touch, what was
// typed shown as dots, a keypad for PINs and, on "ABC", letters for
// passwords. It only asks; whoever made it decides on the answer.
class SignInDialog : public QFrame {
 public:
  SignInDialog(const QStringList& names, std::function<QString(const char*, const char*)> text,
               QWidget* parent);

  // OK with the chosen name and what was typed; the typed secret is
  // forgotten right after.
  std::function<void(const QString& name, const QString& secret)> onSubmit;
  std::function<void()> onCancel;

  // The operator's keys: "0".."9", "a".."z", "space", "shift", "abc",
  // "back", "clear", "ok", "esc".
  void pressKey(const QString& key);
  void chooseName(const QString& name);
  QPushButton* button(const QString& key) const;
  QPushButton* nameButton(const QString& name) const;
  QString name() const { return name_; }
  QString message() const { return message_->text(); }
  void showMessage(const QString& text);
  // While an attempt is being decided (and its pause after a failure).
  void setBusy(bool busy);
  bool lettersShown() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void showTyped();

  QString name_, typed_;
  bool shift_ = false;
  QLabel* who_;
  QLabel* display_;
  QLabel* message_;
  NumericKeypad* pad_;
  QWidget* letters_;
  std::map<QString, QPushButton*> keys_;
  std::map<QString, QPushButton*> names_;
  std::function<QString(const char*, const char*)> text_;
};

}  // namespace morvantis::hmi
