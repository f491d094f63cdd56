#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

#include "hosts/hmi/companion_widget.h"
#include "platform/controls.h"

namespace morvantis::hmi {

// The ini input field: lower and upper limit and password level of one set
// value, bounded by AbsMin and AbsMax. It keeps the input focus while active.
class IniInputWidget : public CompanionWidget {
 public:
  IniInputWidget(IniInput& ini, std::function<QString(const char*, const char*)> text,
                 QWidget* parent);

  QLineEdit& minEdit() { return *min_; }
  QLineEdit& maxEdit() { return *max_; }
  QSpinBox& passEdit() { return *pass_; }
  QPushButton& okButton() { return *ok_; }
  // Takes the input focus (the element asked for it).
  void takeFocus();
  // Hands what is typed to the element; the element bounds and may refuse.
  void commitEdits();
  bool ownsFocus(QWidget* w) const;

 protected:
  void syncState() override;
  void paintEvent(QPaintEvent*) override;

 private:
  IniInput& ini_;
  QLabel* title_;
  QLabel* bounds_;
  QLineEdit* min_;
  QLineEdit* max_;
  QSpinBox* pass_;
  QPushButton* ok_;
  std::function<QString(const char*, const char*)> text_;
};

}  // namespace morvantis::hmi
