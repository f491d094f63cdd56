#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <string>

#include "hosts/hmi/touch_dialog.h"

class QWidget;

namespace morvantis::hmi {

// How the station puts the panel's messages before a person. A box holds the
// panel until the operator closes it: the box opens without a nested event
// loop, and while it is open the station delivers nothing to the panel, so
// the changes that arrive meanwhile cannot raise box upon box.
class MessagePresenter : public QObject {
 public:
  enum class Mode {
    Boxes,          // modal boxes for an operator
    StandardError,  // no one to answer (offscreen, screenshots): never blocks
  };

  struct Texts {
    // "(%1 times)" in the station's language, for a message repeated while open.
    std::function<QString(int count)> repeats;
    QString ok = QStringLiteral("OK");  // the key that closes a message
  };
  using Kind = TouchDialog::Kind;

  MessagePresenter(Mode mode, QWidget* parent, Texts texts);
  ~MessagePresenter() override;

  // Every message also goes here (the error log), whatever the mode.
  std::function<void(const std::string& text)> onMessage;
  // The last box was closed: the panel may have what waited.
  std::function<void()> onReleased;

  // What follows a blank line is the detail for a maintainer.
  void show(const std::string& text, const std::string& title, Kind kind = Kind::Warning);
  // A question with a yes and a no key; `answer` hears the choice when the
  // box closes (closed otherwise: no). With nobody to answer, no at once. The
  // same question asked again while it waits is asked once.
  void ask(const std::string& text, const QString& yes, const QString& no,
           std::function<void(bool yes)> answer);
  bool holding() const { return !queue_.empty(); }
  // The box open now, if any.
  TouchDialog* box() const { return box_; }

 private:
  struct Message {
    std::string text, title;
    Kind kind = Kind::Warning;
    int count = 1;
    std::function<void(bool)> answer;  // a question
    QString yes, no;
  };
  void openFront();
  void closed(bool yes);
  QString shownText(const Message& m) const;

  Mode mode_;
  QWidget* parent_;
  Texts texts_;
  std::deque<Message> queue_;  // the front is open
  QPointer<TouchDialog> box_;
};

}  // namespace morvantis::hmi
