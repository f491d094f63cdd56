/*
 * Builds the box's icon, words and key row, scales them to the parent window, and turns a key
 * press into a stored choice and a closed dialog. The constructor leaves the key row empty; a
 * setKeys() call fills it and so makes the box a message or a question. Sizes are worked out in
 * fit(), which runs at each show and again when the text changes while visible. Keys therefore
 * belong in place before the dialog is shown.
 */
#include "hosts/hmi/touch_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "hosts/hmi/touch_size.h"

namespace morvantis::hmi {

namespace {

QStyle::StandardPixmap iconOf(TouchDialog::Kind k) {
  switch (k) {
    case TouchDialog::Kind::Information:
      return QStyle::SP_MessageBoxInformation;
    case TouchDialog::Kind::Question:
      return QStyle::SP_MessageBoxQuestion;
    case TouchDialog::Kind::Warning:
      return QStyle::SP_MessageBoxWarning;
    case TouchDialog::Kind::Error:
      return QStyle::SP_MessageBoxCritical;
  }
  return QStyle::SP_MessageBoxInformation;
}

}  // namespace

TouchDialog::TouchDialog(Kind kind, const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent),
      kind_(kind),
      icon_(new QLabel(this)),
      line_(new QLabel(this)),
      detail_(new QLabel(this)),
      keyRow_(new QWidget(this)) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("touchDialog"));
  auto* top = new QHBoxLayout;
  top->addWidget(icon_, 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  for (QLabel* l : {line_, detail_}) {
    l->setWordWrap(true);
    // Plain text keeps characters such as < in a system's reason from being read as markup.
    l->setTextFormat(Qt::PlainText);
    words->addWidget(l);
  }
  words->addStretch();
  top->addLayout(words, 1);
  auto* keys = new QHBoxLayout(keyRow_);
  keys->setContentsMargins(0, 0, 0, 0);
  keys->addStretch();
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addWidget(keyRow_);
  setText(text);
}

void TouchDialog::setText(const QString& text) {
  text_ = text;
  // Only the first blank line splits: "No link\n\nTimed out" has cut 7, so the headline is "No
  // link" and the detail starts at 9. Without one, the detail label is hidden.
  const qsizetype cut = text.indexOf(QStringLiteral("\n\n"));
  line_->setText(cut < 0 ? text : text.left(cut));
  const QString rest = cut < 0 ? QString() : text.mid(cut + 2).trimmed();
  detail_->setText(rest);
  detail_->setVisible(!rest.isEmpty());
  if (isVisible()) fit();
}

QPushButton* TouchDialog::addKey(const QString& caption, Choice choice) {
  auto* b = new QPushButton(caption, keyRow_);
  // Qt makes a dialog's buttons auto-default, so the focused one would take over Enter. With that
  // off, the default is the key setKeys() picks.
  b->setAutoDefault(false);
  keyRow_->layout()->addWidget(b);
  connect(b, &QPushButton::clicked, this, [this, choice] {
    // Stored before done(), which emits `finished` at once: a listener reads choice() there. Ok
    // and Yes both end as Accepted, so only the choice tells them apart.
    choice_ = choice;
    done(choice == Choice::No ? QDialog::Rejected : QDialog::Accepted);
  });
  return b;
}

void TouchDialog::setKeys(const QString& ok) {
  ok_ = addKey(ok, Choice::Ok);
  ok_->setDefault(true);
}

void TouchDialog::setKeys(const QString& yes, const QString& no) {
  yes_ = addKey(yes, Choice::Yes);
  no_ = addKey(no, Choice::No);
  no_->setDefault(true);
}

std::vector<QPushButton*> TouchDialog::keys() const {
  std::vector<QPushButton*> k;
  for (QPushButton* b : {ok_, yes_, no_})
    if (b) k.push_back(b);
  return k;
}

void TouchDialog::fit() {
  // Sized by the station's window, which decides the panel's pixels per mm.
  const int t = touchTarget(parentWidget());
  QFont f = font();
  f.setPixelSize(std::max(14, t * 9 / 20));
  line_->setFont(f);
  QFont d = f;
  d.setPixelSize(std::max(12, t * 7 / 20));
  detail_->setFont(d);
  QPalette pal = detail_->palette();
  pal.setColor(QPalette::WindowText, QColor(0x50, 0x50, 0x50));
  detail_->setPalette(pal);
  icon_->setPixmap(style()->standardIcon(iconOf(kind_), nullptr, this).pixmap(t, t));
  icon_->setFixedSize(t, t);
  QFont kf = f;
  kf.setBold(true);
  for (QPushButton* b : keys()) {
    b->setFont(kf);
    b->setMinimumSize(std::max(t * 3, b->sizeHint().width() + t / 2), t);
  }
  layout()->setSpacing(t / 3);
  layout()->setContentsMargins(t / 2, t / 2, t / 2, t / 2);
  const QWidget* w = parentWidget() ? parentWidget()->window() : nullptr;
  const int width = w ? std::clamp(w->width() * 3 / 5, t * 8, w->width()) : t * 12;
  setFixedWidth(width);
  adjustSize();
  // Centred only after adjustSize(), since the position depends on the final size.
  if (w) move(w->geometry().center() - rect().center());
}

void TouchDialog::showEvent(QShowEvent* e) {
  fit();
  QDialog::showEvent(e);
  if (QPushButton* d = no_ ? no_ : ok_) d->setFocus();
}

void TouchDialog::keyPressEvent(QKeyEvent* e) {
  // ESC closes a message and answers a question with no.
  if (e->key() == Qt::Key_Escape) {
    // Set here because QDialog's own handling of Escape would close the box with the choice still
    // None.
    choice_ = no_ ? Choice::No : Choice::Ok;
    done(QDialog::Rejected);
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // An Enter that reaches the dialog answers a question with no, even while the yes key has the
    // focus.
    if (QPushButton* d = no_ ? no_ : ok_) d->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace morvantis::hmi
