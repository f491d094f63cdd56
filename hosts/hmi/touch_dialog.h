#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;
class QAbstractButton;

namespace morvantis::hmi {

// The station's one box for a message or a question, sized for a gloved
// finger: every key at least touchTarget() on each side, the text large
// enough to read at arm's length, the icon saying what kind of news it is.
// It opens without a nested event loop; `finished` tells the choice.
class TouchDialog : public QDialog {
 public:
  enum class Kind { Information, Question, Warning, Error };
  enum class Choice { None, Ok, Yes, No };

  // A message has one key (`ok`); a question two (`yes`, `no`), with no as
  // the default, so that a stray touch or Enter keeps things as they are.
  // What follows a blank line in `text` is the detail for a maintainer (an
  // address, the system's reason): smaller, under the operator's words.
  TouchDialog(Kind kind, const QString& title, const QString& text, QWidget* parent);

  void setKeys(const QString& ok);
  void setKeys(const QString& yes, const QString& no);
  void setText(const QString& text);

  Kind kind() const { return kind_; }
  QString text() const { return text_; }
  Choice choice() const { return choice_; }
  QPushButton* okKey() const { return ok_; }
  QPushButton* yesKey() const { return yes_; }
  QPushButton* noKey() const { return no_; }
  std::vector<QPushButton*> keys() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPushButton* addKey(const QString& caption, Choice choice);
  void fit();

  Kind kind_;
  QString text_;
  Choice choice_ = Choice::None;
  QLabel* icon_;
  QLabel* line_;
  QLabel* detail_;
  QWidget* keyRow_;
  QPushButton* ok_ = nullptr;
  QPushButton* yes_ = nullptr;
  QPushButton* no_ = nullptr;
};

}  // namespace morvantis::hmi
