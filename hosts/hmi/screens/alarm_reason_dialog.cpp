/*
 * A modal dialog that takes one reason from a group of buttons and, if wanted, a number of minutes
 * typed on a keypad. Both inputs end in shown(), which refreshes the minutes and enables OK only
 * while ready() holds. OK closes the dialog and then passes reason and duration to onChosen; ESC
 * rejects without calling it.
 */
#include "hosts/hmi/screens/alarm_reason_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "hosts/hmi/touch_size.h"

namespace morvantis::hmi {

namespace {
constexpr int kLongestShelve = 7 * 24 * 60;  // minutes: a week, then it is out of service
}

AlarmReasonDialog::AlarmReasonDialog(const QString& title, const std::vector<QString>& reasons,
                                     bool withMinutes, const Text& text, QWidget* parent)
    : QDialog(parent), withMinutes_(withMinutes) {
  setWindowTitle(title);
  setModal(true);
  const int touch = touchTarget(parent);
  QFont f = font();
  // Four tenths of the touch size, at least 14 pixels: 50 gives 20, 30 would give 12 and is raised
  // to 14.
  f.setPixelSize(std::max(14, touch * 4 / 10));
  setFont(f);
  auto* column = new QVBoxLayout(this);
  auto* heading = new QLabel(title, this);
  heading->setWordWrap(true);
  column->addWidget(heading);
  auto* group = new QButtonGroup(this);
  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    auto* k = new QPushButton(reasons[i], this);
    k->setCheckable(true);
    k->setMinimumSize(touch * 3, touch);
    k->setFocusPolicy(Qt::NoFocus);
    group->addButton(k);
    // Two columns filled row by row: the fifth reason (i = 4) lands in row 2, column 0.
    grid->addWidget(k, static_cast<int>(i / 2), static_cast<int>(i % 2));
    reasons_.push_back(k);
    connect(k, &QPushButton::clicked, this, [this, r = reasons[i]] {
      reason_ = r;
      shown();
    });
  }
  column->addLayout(grid);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(text("alarm_shelve_minutes", "Minutes:"), this);
  minutes_ = new QLabel(this);
  minutes_->setMinimumWidth(touch * 2);
  minutes_->setFrameShape(QFrame::Box);
  row->addWidget(label);
  row->addWidget(minutes_, 1);
  column->addLayout(row);
  // The minutes row is built either way and only hidden, so shown() can write to minutes_ without
  // a check.
  label->setVisible(withMinutes_);
  minutes_->setVisible(withMinutes_);
  std::vector<std::vector<QString>> keys =
      withMinutes_ ? std::vector<std::vector<QString>>{{"7", "8", "9", "back"},
                                                       {"4", "5", "6", "clear"},
                                                       {"1", "2", "3", "esc"},
                                                       {"0", "0", "ok", "ok"}}
                   : std::vector<std::vector<QString>>{{"esc", "ok"}};
  pad_ = new NumericKeypad(keys, text("ok", "OK"), text("esc", "ESC"), this);
  for (const auto& keyRow : keys)
    for (const QString& k : keyRow)
      if (QPushButton* b = pad_->button(k)) b->setMinimumSize(touch * 3 / 2, touch * 5 / 4);
  pad_->setKeyFont(f);
  column->addWidget(pad_);
  pad_->onKey = [this](const QString& key) {
    if (key == QLatin1String("esc")) {
      reject();
      return;
    }
    if (key == QLatin1String("ok")) {
      if (!ready()) return;
      // Taken into locals before accept(), so that the call after it no longer reads the dialog's
      // members.
      auto chosen = onChosen;
      const QString r = reason_;
      const auto d = duration();
      accept();
      if (chosen) chosen(r, d);
      return;
    }
    NumericKeypad::type(typed_, key, fresh_);
    // Limited after each key: 10081 becomes 10080, the minutes of seven days.
    if (typed_.toInt() > kLongestShelve) typed_ = QString::number(kLongestShelve);
    shown();
  };
  // Sets OK's state before the first input; it comes last because it needs both minutes_ and pad_.
  shown();
}

std::chrono::minutes AlarmReasonDialog::duration() const {
  // toInt() gives 0 for an empty text, so ready() refuses a shelving with no minutes typed.
  return std::chrono::minutes(withMinutes_ ? typed_.toInt() : 0);
}

bool AlarmReasonDialog::ready() const {
  return !reason_.isEmpty() && (!withMinutes_ || duration().count() > 0);
}

void AlarmReasonDialog::shown() {
  minutes_->setText(typed_);
  if (QPushButton* ok = pad_->button(QStringLiteral("ok"))) ok->setEnabled(ready());
}

}  // namespace morvantis::hmi
