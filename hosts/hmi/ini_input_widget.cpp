/*
 * Edits the lower limit, upper limit and level of one set value through a single keypad. syncState
 * copies the element's values into typed_ when the dialog opens, choose picks the entry that the
 * keys go to, and pressKey changes only that text. The element sees nothing of this until ok has
 * checked all three entries. Then edit gets what changed and enter ends the input, while a failed
 * check goes to refuse and leaves the dialog open.
 */
#include "hosts/hmi/ini_input_widget.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "hosts/hmi/touch_size.h"
#include "platform/runtime_elements.h"
#include "platform/value.h"

namespace morvantis::hmi {

namespace {

QString num(double v) {
  return QString::fromStdString(numberText(v));
}

std::optional<double> parsed(const QString& s) {
  bool ok = false;
  double v = s.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

const char* fieldName(IniInputWidget::Entry e) {
  switch (e) {
    case IniInputWidget::Entry::Min:
      return "Min";
    case IniInputWidget::Entry::Max:
      return "Max";
    case IniInputWidget::Entry::Pass:
      break;
  }
  return "Pass";
}

}  // namespace

IniInputWidget::IniInputWidget(IniInput& ini, std::function<QString(const char*, const char*)> text,
                               QWidget* parent)
    : CompanionWidget(ini, parent), ini_(ini), text_(std::move(text)) {
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  bounds_ = new QLabel(this);
  bounds_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  column->addWidget(bounds_);
  // The three limits beside the keypad: the field's place on the panel is
  // wider than high, and the keys keep a finger's size that way.
  auto* sides = new QHBoxLayout();
  sides->setSpacing(8);
  auto* left = new QVBoxLayout();
  left->setSpacing(6);
  sides->addLayout(left, 1);
  column->addLayout(sides, 1);

  auto* rows = new QGridLayout();
  rows->setSpacing(4);
  // The order is that of Entry: the loop index is cast to it and also picks the place in entries_
  // and typed_.
  const char* captions[3][2] = {{"min", "Min"}, {"max", "Max"}, {"pass", "Password level"}};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(text_(captions[i][0], captions[i][1]), this);
    label->setWordWrap(true);
    auto* b = new QPushButton(this);
    b->setCheckable(true);
    // A tapped button must not take the focus, or typed keys would no longer come to keyPressEvent
    // here.
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    b->setMinimumHeight(touchTarget(parent));
    entries_[static_cast<std::size_t>(i)] = b;
    rows->addWidget(label, i, 0);
    rows->addWidget(b, i, 1);
    rows->setColumnStretch(1, 1);
    // A click toggles a checkable button by itself. choose ends in showEntries, which sets the
    // check marks again, so tapping the chosen entry twice leaves it checked.
    connect(b, &QPushButton::clicked, this, [this, i] { choose(static_cast<Entry>(i)); });
  }
  left->addLayout(rows);
  notice_ = new QLabel(this);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setWordWrap(true);
  notice_->setStyleSheet(QStringLiteral("color: #a02020"));
  // Its text never widens the dialog: the keys stay where they are.
  notice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  left->addWidget(notice_);
  left->addStretch(1);
  pad_ =
      new NumericKeypad(NumericKeypad::valueRows(), text_("ok", "OK"), text_("esc", "ESC"), this);
  pad_->onKey = [this](const QString& key) { pressKey(key); };
  sides->addWidget(pad_, 1);
}

bool IniInputWidget::ownsFocus(QWidget* w) const {
  return w && (w == this || isAncestorOf(w));
}

// Leaves the focus alone when this widget or one of its children already has it.
void IniInputWidget::takeFocus() {
  if (!isVisible()) return;
  if (!ownsFocus(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

// A disabled entry cannot be chosen, which matters for the Tab key: it comes here without a button
// being clicked.
void IniInputWidget::choose(Entry e) {
  if (!entries_[index(e)]->isEnabled()) return;
  chosen_ = e;
  fresh_ = true;
  showEntries();
}

void IniInputWidget::pressKey(const QString& key) {
  if (!ini_.Aktiv() || !ini_.visible() || !ini_.enabled()) return;
  if (key == "ok") return ok();
  if (key == "esc") {
    // Nothing typed is kept: the limits stay as they are.
    wasActive_ = false;
    ini_.enter();
    afterAction();
    return;
  }
  // A refusal stands only until the next editing key.
  tell(QString());
  QString& t = typed_[index(chosen_)];
  // The first key after choosing replaces what stood there.
  if (chosen_ == Entry::Pass) {
    // One digit, the level.
    fresh_ = false;
    // A new digit replaces the old one, so 3 and then 7 leaves 7, which ok refuses as above 5.
    // Point and minus do nothing here.
    if (key.size() == 1 && key[0].isDigit()) t = key;
    if (key == "back" || key == "clear") t.clear();
  } else {
    NumericKeypad::type(t, key, fresh_);
  }
  showEntries();
}

void IniInputWidget::ok() {
  if (!ini_.Aktiv()) return;
  // The bounds may come in either order: AbsMin 100 and AbsMax 0 give the range 0 to 100.
  const double lo = std::min(ini_.AbsMin(), ini_.AbsMax());
  const double hi = std::max(ini_.AbsMin(), ini_.AbsMax());
  const QString range = QStringLiteral("%1 \u2026 %2").arg(num(lo), num(hi));
  auto min = parsed(typed_[index(Entry::Min)]);
  auto max = parsed(typed_[index(Entry::Max)]);
  auto pass = parsed(typed_[index(Entry::Pass)]);
  // The first entry that fails is the one reported, Min before Max. The bounds themselves are
  // allowed. After this loop both numbers are known to exist, so they can be dereferenced below.
  for (Entry e : {Entry::Min, Entry::Max}) {
    auto v = e == Entry::Min ? min : max;
    if (!v) return refuse(e, text_("number_expected", "A number is expected"));
    if (*v < lo || *v > hi)
      return refuse(e, text_("limit_outside", "Outside the range %1").arg(range));
  }
  // Equal limits pass.
  if (*min > *max) return refuse(Entry::Min, text_("min_above_max", "Min is above Max"));
  // nearbyint finds fractions: 2.5 becomes 2, differs from what was typed and is refused. What
  // passes is 0 to 5 and fits the int16 cast.
  if (!pass || *pass < 0 || *pass > 5 || std::nearbyint(*pass) != *pass)
    return refuse(Entry::Pass, text_("level_outside", "The level is 0 \u2026 5"));
  // Only what differs from the element is handed on, the rest as nullopt. With 10, 50 and level 2
  // held and 60 typed for Max, edit gets nullopt, 60, nullopt. With no difference edit is not
  // called at all.
  const bool minChanged = *min != ini_.Min(), maxChanged = *max != ini_.Max();
  const bool passChanged = static_cast<int>(*pass) != ini_.Pass();
  if (minChanged || maxChanged || passChanged)
    ini_.edit(
        minChanged ? min : std::nullopt, maxChanged ? max : std::nullopt,
        passChanged ? std::optional<std::int16_t>(static_cast<std::int16_t>(*pass)) : std::nullopt);
  // Makes the next sync that finds the element active load its values afresh, even if no sync saw
  // it closed in between.
  wasActive_ = false;
  ini_.enter();
  afterAction();
}

// The typed text stays visible with its entry chosen, and fresh_ lets the next key replace it. The
// hook is optional and runs last, with the refused text still in typed_.
void IniInputWidget::refuse(Entry e, const QString& why) {
  const QString held = e == Entry::Min   ? num(ini_.Min())
                       : e == Entry::Max ? num(ini_.Max())
                                         : QString::number(ini_.Pass());
  tell(why);
  chosen_ = e;
  fresh_ = true;
  showEntries();
  if (onRefused) onRefused(fieldName(e), typed_[index(e)], held, why);
}

void IniInputWidget::tell(const QString& text) {
  notice_->setText(text);
}

void IniInputWidget::syncState() {
  // Keys and text of the set-value keypad's size, from the panel's size, not
  // the field's: the field the panel gives the dialog is a strip.
  QWidget* panel = parentWidget();
  QFont f = font();
  f.setPixelSize(keyTextPixels(panel));
  // findChildren also reaches the title and the notice. The bold title font and the notice height,
  // which is measured from its font, must therefore be set after this loop.
  for (auto* label : findChildren<QLabel*>()) label->setFont(f);
  for (auto* b : entries_) {
    b->setFont(f);
    b->setMinimumHeight(touchTarget(panel));
  }
  pad_->setKeyFont(f);
  pad_->setLeastKeySize(keypadKey(panel));
  // Room for two lines of a refusal, kept whether or not one stands there.
  notice_->setFixedHeight(notice_->fontMetrics().lineSpacing() * 2 + 4);
  QFont bold = f;
  bold.setBold(true);
  title_->setFont(bold);

  const bool active = ini_.Aktiv() && ini_.visible();
  // Only the change from closed to open loads the values. A sync while the dialog is open must not
  // overwrite what the operator is typing.
  if (active && !wasActive_) {
    // Opened: the limits as the field holds them, Min chosen.
    typed_ = {num(ini_.Min()), num(ini_.Max()), QString::number(ini_.Pass())};
    // Where the limits may not be edited, the level is chosen instead.
    chosen_ = ini_.design_grenzen() ? Entry::Min : Entry::Pass;
    fresh_ = true;
    tell(QString());
  }
  wasActive_ = active;
  entries_[index(Entry::Min)]->setEnabled(ini_.design_grenzen());
  entries_[index(Entry::Max)]->setEnabled(ini_.design_grenzen());
  entries_[index(Entry::Pass)]->setEnabled(ini_.design_passwort());
  title_->setText(
      text_("limits", "Limits") +
      (ini_.Eingabefeld() ? QStringLiteral(" %1").arg(ini_.Eingabefeld()->index()) : QString()));
  bounds_->setText(QStringLiteral("%1 \u2026 %2").arg(num(ini_.AbsMin()), num(ini_.AbsMax())));
  showEntries();
  placeOverField();
}

void IniInputWidget::placeOverField() {
  // At least the size its keys need, centred on the field, within the panel.
  const QRect field = geometry();
  // Fonts and texts have just changed, so the layout has to work out its sizes again before
  // minimumSizeHint is read.
  if (QLayout* l = layout()) l->activate();
  QRect r(QPoint(0, 0), minimumSizeHint().expandedTo(field.size()));
  r.moveCenter(field.center());
  if (QWidget* panel = parentWidget()) {
    const QRect room = panel->rect();
    // The size is cut to the panel first because std::clamp needs its lower end not above its
    // upper one. In a panel 800 wide, a dialog 300 wide may start at 0 to 500; one 900 wide would
    // give an upper end of -100.
    r.setSize(r.size().boundedTo(room.size()));
    r.moveLeft(std::clamp(r.left(), room.left(), room.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), room.top(), room.bottom() + 1 - r.height()));
  }
  setGeometry(r);
  // The dialog may now reach over its neighbours on the panel, so it has to lie above them.
  raise();
}

// Brings the three buttons in line with typed_ and chosen_. setChecked does not emit clicked, so
// this never leads back into choose.
void IniInputWidget::showEntries() {
  for (int i = 0; i < 3; ++i) {
    QPushButton* b = entries_[static_cast<std::size_t>(i)];
    b->setText(typed_[static_cast<std::size_t>(i)]);
    b->setChecked(i == index(chosen_));
  }
}

void IniInputWidget::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return pressKey("ok");
    case Qt::Key_Escape:
      return pressKey("esc");
    case Qt::Key_Backspace:
      return pressKey("back");
    case Qt::Key_Tab:
      // Goes round the entries: after Pass, index 2, (2 + 1) % 3 is 0, which is Min.
      return choose(static_cast<Entry>((index(chosen_) + 1) % 3));
    case Qt::Key_Minus:
      return pressKey("-");
    case Qt::Key_Period:
    case Qt::Key_Comma:
      return pressKey(".");
    default:
      break;
  }
  if (e->text().size() == 1 && e->text()[0].isDigit()) return pressKey(e->text());
  CompanionWidget::keyPressEvent(e);
}

void IniInputWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xe4, 0xe0, 0xd0));
  p.setPen(QColor(0x80, 0x60, 0x20));
  // drawRect with a thin pen draws one pixel beyond the given width and height; without the
  // adjustment the right and lower edges would be cut off.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace morvantis::hmi
