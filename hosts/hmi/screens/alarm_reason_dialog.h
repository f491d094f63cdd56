#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <vector>

#include "hosts/hmi/numeric_keypad.h"

namespace morvantis::hmi {

// Why an alarm is shelved or taken out of service, picked from a short list,
// and for shelving for how many minutes, typed on the station's keypad. OK
// is offered only once a reason is picked (and a time typed).
class AlarmReasonDialog : public QDialog {
 public:
  using Text = std::function<QString(const char* key, const char* fallback)>;
  AlarmReasonDialog(const QString& title, const std::vector<QString>& reasons, bool withMinutes,
                    const Text& text, QWidget* parent);

  QPushButton* reasonKey(int i) const { return reasons_.at(static_cast<std::size_t>(i)); }
  NumericKeypad& keypad() const { return *pad_; }
  QString reason() const { return reason_; }
  std::chrono::minutes duration() const;
  QString minutesText() const { return minutes_->text(); }
  // Ok: a reason picked and a time typed (where asked for).
  bool ready() const;
  std::function<void(const QString& reason, std::chrono::minutes duration)> onChosen;

 private:
  void shown();
  std::vector<QPushButton*> reasons_;
  NumericKeypad* pad_;
  QLabel* minutes_;
  QString reason_, typed_;
  bool withMinutes_, fresh_ = true;
};

}  // namespace morvantis::hmi
