/*
 * Shows a form on which a person picks a name and enters a secret by touch or keyboard, and hands
 * both to onSubmit. Touched keys and the hardware's Enter, Escape and Backspace all run through
 * pressKey, while printable hardware characters go straight into typed_; both ways end in
 * showTyped, which redraws the dots. The chosen name and the typed text are the state they share,
 * and choosing a name empties the text. Nothing here judges the secret or closes the form: the
 * callbacks' owner does, and answers through showMessage and setBusy.
 */
#include "hosts/hmi/sign_in_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "hosts/hmi/touch_size.h"

namespace morvantis::hmi {

namespace {

// Keys refuse the focus so that it stays with the dialog. A focused button would take the space
// bar as a click on itself, and the character would not reach keyPressEvent.
QPushButton* key(const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setFocusPolicy(Qt::NoFocus);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  const int target = touchTarget(parent);
  b->setMinimumSize(target, target);
  return b;
}

}  // namespace

SignInDialog::SignInDialog(const QStringList& names,
                           std::function<QString(const char*, const char*)> text, QWidget* parent)
    : QFrame(parent), text_(std::move(text)) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(6);

  auto* title = new QLabel(text_("sign_in", "Sign in"), this);
  title->setAlignment(Qt::AlignCenter);
  QFont big = title->font();
  big.setPixelSize(20);
  big.setBold(true);
  title->setFont(big);
  column->addWidget(title);

  auto* people = new QGridLayout();
  people->setSpacing(4);
  // Four names to a row: the fifth, i = 4, lands in row 1, column 0.
  for (int i = 0; i < names.size(); ++i) {
    auto* b = key(names[i], this);
    b->setCheckable(true);
    names_[names[i]] = b;
    people->addWidget(b, i / 4, i % 4);
    connect(b, &QPushButton::clicked, this, [this, n = names[i]] { chooseName(n); });
  }
  column->addLayout(people);

  who_ = new QLabel(this);
  who_->setAlignment(Qt::AlignCenter);
  display_ = new QLabel(this);
  display_->setAlignment(Qt::AlignCenter);
  display_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  display_->setMinimumHeight(32);
  display_->setFont(big);
  message_ = new QLabel(this);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setStyleSheet(QStringLiteral("color: #b8453a"));
  // Room for three lines whether or not a message stands there: a refusal
  // must not move the keys under the finger that types on.
  message_->setFixedHeight(message_->fontMetrics().lineSpacing() * 3 + 4);
  column->addWidget(who_);
  column->addWidget(display_);
  column->addWidget(message_);

  pad_ = new NumericKeypad(NumericKeypad::pinRows(), text_("ok", "OK"), text_("esc", "ESC"), this,
                           {{"abc", QStringLiteral("ABC")}});
  pad_->setLeastKeySize(keypadKey(parent));
  // The pad's own buttons go into the same map as the letters below, so that button() finds them
  // and setBusy reaches them.
  for (const auto& row : NumericKeypad::pinRows())
    for (const QString& k : row) keys_[k] = pad_->button(k);
  QFont keyFont = font();
  keyFont.setPixelSize(keyTextPixels(parent));
  pad_->setKeyFont(keyFont);
  keys_["abc"]->setCheckable(true);
  pad_->onKey = [this](const QString& k) { pressKey(k); };
  column->addWidget(pad_, 1);

  // Letters for passwords, shown on demand so that a PIN pad stays plain.
  letters_ = new QWidget(this);
  auto* board = new QGridLayout(letters_);
  board->setContentsMargins(0, 0, 0, 0);
  board->setSpacing(3);
  const char* lines[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; lines[r][c]; ++c) {
      QString k(QLatin1Char(lines[r][c]));
      auto* b = key(k, letters_);
      keys_[k] = b;
      board->addWidget(b, r, c);
    }
  auto* shift = key(QStringLiteral("\u21E7"), letters_);
  shift->setCheckable(true);
  keys_["shift"] = shift;
  auto* space = key(QStringLiteral("\u2423"), letters_);
  keys_["space"] = space;
  // Shift covers columns 0 and 1 and space columns 2 to 9, together the ten columns of the top
  // letter row.
  board->addWidget(shift, 3, 0, 1, 2);
  board->addWidget(space, 3, 2, 1, 8);
  letters_->hide();
  column->addWidget(letters_);

  // Just the letter board is connected here. The pad's keys already arrive through onKey, and a
  // second connection would type each digit twice.
  for (auto& [k, b] : keys_)
    if (b->parent() == letters_)
      connect(b, &QPushButton::clicked, this, [this, k = k] { pressKey(k); });
  // A single user need not touch the name. Otherwise nobody is chosen, and OK asks for a name
  // until one is.
  chooseName(names.size() == 1 ? names.front() : QString());
}

QPushButton* SignInDialog::button(const QString& k) const {
  auto it = keys_.find(k);
  return it == keys_.end() ? nullptr : it->second;
}

QPushButton* SignInDialog::nameButton(const QString& n) const {
  auto it = names_.find(n);
  return it == names_.end() ? nullptr : it->second;
}

// Asks for the hidden flag and not for visibility, which would be false for the letters as long as
// the dialog itself is not on screen.
bool SignInDialog::lettersShown() const {
  return !letters_->isHidden();
}

// What was typed for one person is dropped when another is chosen, so it cannot be submitted under
// the wrong name. The loop sets each button anew because a checkable button toggles itself:
// touching the chosen name again would otherwise leave it unmarked.
void SignInDialog::chooseName(const QString& n) {
  name_ = n;
  for (auto& [k, b] : names_) b->setChecked(k == n);
  who_->setText(n.isEmpty() ? text_("choose_user", "Touch your name") : n);
  typed_.clear();
  showTyped();
}

void SignInDialog::showMessage(const QString& text) {
  message_->setText(text);
}

void SignInDialog::setBusy(bool busy) {
  for (auto& [k, b] : keys_) b->setEnabled(!busy);  // the pad's keys as well
  for (auto& [k, b] : names_) b->setEnabled(!busy);
}

void SignInDialog::showTyped() {
  display_->setText(QString(typed_.size(), QChar(0x25CF)));
}

void SignInDialog::pressKey(const QString& k) {
  if (k == "esc") {
    typed_.clear();
    if (onCancel) onCancel();
    return;
  }
  if (k == "ok") {
    if (name_.isEmpty()) {
      showMessage(text_("choose_user", "Touch your name"));
      return;
    }
    // The field and its dots are emptied before the callback runs, so an attempt that is refused
    // starts again from nothing. The local string is overwritten once the callback returns.
    QString secret = std::exchange(typed_, QString());
    showTyped();
    if (onSubmit) onSubmit(name_, secret);
    secret.fill(QChar(0));
    return;
  }
  if (k == "abc") {
    letters_->setVisible(!lettersShown());
    keys_["abc"]->setChecked(lettersShown());
    adjustSize();
    return;
  }
  if (k == "shift") {
    // Shift locks: it holds for the letters that follow until it is pressed again.
    shift_ = !shift_;
    keys_["shift"]->setChecked(shift_);
    return;
  }
  if (k == "back") {
    typed_.chop(1);
  } else if (k == "clear") {
    typed_.clear();
  } else if (k == "space") {
    typed_ += QLatin1Char(' ');
  } else if (k.size() == 1) {
    // Digits pass through toUpper unchanged. A longer key name that no branch knows adds nothing.
    typed_ += shift_ ? k.toUpper() : k;
  }
  // The next editing key takes away the message about the last attempt.
  message_->clear();
  showTyped();
}

void SignInDialog::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      pressKey("ok");
      return;
    case Qt::Key_Escape:
      pressKey("esc");
      return;
    case Qt::Key_Backspace:
      pressKey("back");
      return;
    default:
      break;
  }
  // A hardware keyboard types what it types, capitals included.
  if (QString t = e->text(); t.size() == 1 && t[0].isPrint()) {
    typed_ += t;
    message_->clear();
    showTyped();
    return;
  }
  QFrame::keyPressEvent(e);
}

}  // namespace morvantis::hmi
