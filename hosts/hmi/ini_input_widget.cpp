/*
 * Lets the operator change the limits and the password level of one ini input element and shows
 * what the element holds. Typed limits go through commitEdits() to the element's edit(), and
 * syncState() then reads the element back into the fields, so the element stays the one holder of
 * the values. The password level is sent on its own as the spin box changes, while OK commits the
 * limits first and then calls enter().
 */
#include "hosts/hmi/ini_input_widget.h"

#include <QApplication>
#include <QFormLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <optional>

#include "platform/runtime_elements.h"
#include "platform/value.h"

namespace morvantis::hmi {

namespace {
QString num(double v) {
  return QString::fromStdString(numberText(v));
}
std::optional<double> parsed(const QLineEdit& e) {
  bool ok = false;
  double v = e.text().trimmed().toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}
}  // namespace

IniInputWidget::IniInputWidget(IniInput& ini, std::function<QString(const char*, const char*)> text,
                               QWidget* parent)
    : CompanionWidget(ini, parent), ini_(ini), text_(std::move(text)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  QFont f = title_->font();
  f.setBold(true);
  title_->setFont(f);
  bounds_ = new QLabel(this);
  bounds_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  column->addWidget(bounds_);
  auto* form = new QFormLayout();
  min_ = new QLineEdit(this);
  max_ = new QLineEdit(this);
  pass_ = new QSpinBox(this);
  pass_->setRange(0, 5);
  form->addRow(text_("min", "Min"), min_);
  form->addRow(text_("max", "Max"), max_);
  form->addRow(text_("pass", "Password level"), pass_);
  column->addLayout(form);
  ok_ = new QPushButton(text_("ok", "OK"), this);
  ok_->setStyleSheet(QStringLiteral("background-color: #3c9a4a; color: white; font-weight: bold"));
  column->addWidget(ok_);
  column->addStretch(1);

  connect(min_, &QLineEdit::editingFinished, this, [this] { commitEdits(); });
  connect(max_, &QLineEdit::editingFinished, this, [this] { commitEdits(); });
  connect(pass_, &QSpinBox::valueChanged, this, [this](int v) {
    if (v != ini_.Pass()) ini_.edit(std::nullopt, std::nullopt, static_cast<std::int16_t>(v));
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (!ini_.Aktiv()) return;
    // Typed limits have to reach the element before enter().
    commitEdits();
    ini_.enter();
    afterAction();
  });
  connect(min_, &QLineEdit::returnPressed, ok_, &QPushButton::click);
  connect(max_, &QLineEdit::returnPressed, ok_, &QPushButton::click);
}

bool IniInputWidget::ownsFocus(QWidget* w) const {
  return w && (w == this || isAncestorOf(w));
}

void IniInputWidget::takeFocus() {
  if (!isVisible()) return;
  // A cursor already in one of the fields stays there; otherwise a repeated request would pull the
  // operator from the upper limit back to the lower.
  if (!ownsFocus(QApplication::focusWidget())) min_->setFocus(Qt::OtherFocusReason);
}

void IniInputWidget::commitEdits() {
  auto lo = parsed(*min_);
  auto hi = parsed(*max_);
  // Only a readable limit that differs is sent: with 0 and 100 held and "0" and "80" typed, edit()
  // gets no minimum and 80 as maximum.
  bool minChanged = lo && *lo != ini_.Min();
  bool maxChanged = hi && *hi != ini_.Max();
  if (minChanged || maxChanged)
    ini_.edit(minChanged ? lo : std::nullopt, maxChanged ? hi : std::nullopt, std::nullopt);
  // What the field kept: bounded, or unchanged when refused.
  syncState();
}

void IniInputWidget::syncState() {
  // Text a finger can hit: the font follows the field's size.
  QFont f = font();
  f.setPixelSize(std::max(12, height() / 16));
  for (QWidget* w : std::initializer_list<QWidget*>{bounds_, min_, max_, pass_, ok_}) w->setFont(f);
  // The form layout made the captions beside the fields itself, so they are found as children; the
  // title is left out for its bold font.
  for (auto* label : findChildren<QLabel*>())
    if (label != title_) label->setFont(f);
  f.setBold(true);
  title_->setFont(f);
  title_->setText(
      text_("limits", "Limits") +
      (ini_.Eingabefeld() ? QStringLiteral(" %1").arg(ini_.Eingabefeld()->index()) : QString()));
  bounds_->setText(QStringLiteral("%1 \u2026 %2").arg(num(ini_.AbsMin()), num(ini_.AbsMax())));
  // A field with the cursor keeps its text while it means the limit held: "5.0" is not rewritten
  // to "5" under the operator's hands. Unreadable text compares unequal and is replaced.
  if (!min_->hasFocus() || min_->text().isEmpty() || parsed(*min_) != ini_.Min())
    min_->setText(num(ini_.Min()));
  if (!max_->hasFocus() || max_->text().isEmpty() || parsed(*max_) != ini_.Max())
    max_->setText(num(ini_.Max()));
  pass_->blockSignals(true);
  // With signals on, showing the element's level would run the handler for an operator's change.
  pass_->setValue(ini_.Pass());
  pass_->blockSignals(false);
  pass_->setEnabled(ini_.design_passwort());
  min_->setEnabled(ini_.design_grenzen());
  max_->setEnabled(ini_.design_grenzen());
}

void IniInputWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xe4, 0xe0, 0xd0));
  p.setPen(QColor(0x80, 0x60, 0x20));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace morvantis::hmi
