/*
 * Lets the operator type a new value for one input field and hands it to the mask. syncState takes
 * over the field's value and range when the mask opens or moves to another field, and pressKey
 * then edits typed_ and showTyped draws it. ok either refuses the value with a notice, passes it
 * on and closes, or, if a limit cuts it, passes it on and stays open to show the limit. In that
 * last case closing_ is running, and the next key goes to settle, which closes the mask.
 */
#include "hosts/hmi/input_mask_widget.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "platform/failure.h"
#include "platform/runtime_elements.h"

namespace morvantis::hmi {

namespace {

// An empty text gives nothing. For the field's limits, which come as text, that means no limit on
// that side.
std::optional<double> number(const QString& s) {
  bool ok = false;
  double v = s.trimmed().toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// Twelve significant digits hide the rounding noise of a double: 0.30000000000000004 shows as 0.3.
QString numberText(double v) {
  return QString::number(v, 'g', 12);
}

// A value that cannot be turned into text counts as empty, so the failure does not break off
// syncState.
QString valueText(const Value& v) {
  try {
    return v.isEmpty() ? QString() : QString::fromStdString(v.toString());
  } catch (const Failure&) {
    return QString();
  }
}

}  // namespace

InputMaskWidget::InputMaskWidget(InputMask& mask,
                                 std::function<QString(const char*, const char*)> text,
                                 QWidget* parent)
    : CompanionWidget(mask, parent), mask_(mask), text_(std::move(text)) {
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  display_ = new QLabel(this);
  display_->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
  display_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  display_->setAutoFillBackground(true);
  display_->setMinimumHeight(28);
  limits_ = new QLabel(this);
  limits_->setAlignment(Qt::AlignCenter);
  limits_->setWordWrap(true);
  column->addWidget(title_);
  column->addWidget(display_);
  notice_ = new QLabel(this);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setWordWrap(true);
  notice_->setAutoFillBackground(true);
  column->addWidget(limits_);
  column->addWidget(notice_);
  closing_.setSingleShot(true);
  closing_.setInterval(1500);
  connect(&closing_, &QTimer::timeout, this, [this] { settle(); });
  flash_.setInterval(250);
  // tell starts with flashOn_ true. Six toggles, 1.5 seconds in all, end on true again, so the
  // display keeps the notice colour until tell is called with an empty text.
  connect(&flash_, &QTimer::timeout, this, [this] {
    flashOn_ = !flashOn_;
    if (++flashes_ >= 6) flash_.stop();
    showTyped();
  });

  pad_ =
      new NumericKeypad(NumericKeypad::valueRows(), text_("ok", "OK"), text_("esc", "ESC"), this);
  pad_->onKey = [this](const QString& key) { pressKey(key); };
  column->addWidget(pad_, 1);
}

QPushButton* InputMaskWidget::button(const QString& key) const {
  return pad_->button(key);
}

void InputMaskWidget::syncState() {
  // Keys a finger can hit: the font follows the mask's size.
  QFont keys = font();
  // A mask 560 high gets keys of 20 pixels and a display of 25; the lower bounds keep a small mask
  // readable.
  keys.setPixelSize(std::max(11, height() / 28));
  pad_->setKeyFont(keys);
  QFont big = keys;
  big.setPixelSize(std::max(13, height() / 22));
  display_->setFont(big);
  bool active = mask_.Aktiv() && mask_.visible();
  // Loads on opening and also when an open mask moves to another field. A later sync for the same
  // field leaves typed_ alone, so half a number is not lost.
  if (active && (!wasActive_ || mask_.Eingabefeld() != editing_)) {
    editing_ = mask_.Eingabefeld();
    typed_ = editing_ ? valueText(editing_->Wert()) : QString();
    fresh_ = true;
    range_ = editing_ && target ? target(*editing_) : TagRange{};
    // Comes after typed_ and range_ are set, because tell redraws the display from both.
    tell(QString());
    setFocus();
  }
  wasActive_ = active;
  if (!active) {
    // Drops the pointer to the field and stops both timers, so that nothing of this input runs on
    // into the next one.
    editing_ = nullptr;
    range_ = {};
    closing_.stop();
    flash_.stop();
  }
  if (auto* dot = button(".")) dot->setEnabled(!(range_.known && range_.integer));
  title_->setText(editing_
                      ? text_("title", "Set value") + QStringLiteral(" %1").arg(editing_->index())
                      : text_("title", "Set value"));
  QString lo = editing_ ? QString::fromStdString(editing_->Untergrenze()) : QString();
  QString hi = editing_ ? QString::fromStdString(editing_->Obergrenze()) : QString();
  limits_->setText(QStringLiteral("%1 %2   %3 %4")
                       .arg(text_("min", "Min"), lo.isEmpty() ? QStringLiteral("\u2013") : lo,
                            text_("max", "Max"), hi.isEmpty() ? QStringLiteral("\u2013") : hi));
  notice_->setFont(keys);
  // Two lines kept for a notice whether or not one stands there: a refusal
  // must not move the keys.
  notice_->setFixedHeight(notice_->fontMetrics().lineSpacing() * 2 + 4);
  showTyped();
}

void InputMaskWidget::showTyped() {
  // An empty entry looks like 0 but is not one: ok then closes without typing anything into the
  // mask.
  display_->setText(typed_.isEmpty() ? QStringLiteral("0") : typed_);
  // A value outside the limits shows red; OK takes the nearest limit.
  bool outside = false;
  if (editing_) {
    auto v = number(typed_);
    auto lo = number(QString::fromStdString(editing_->Untergrenze()));
    auto hi = number(QString::fromStdString(editing_->Obergrenze()));
    outside = v && ((lo && *v < *lo) || (hi && *v > *hi));
    // Red also marks a value outside the known range or a fraction where only whole numbers fit.
    // Those ok refuses instead of taking a limit.
    if (v && range_.known)
      outside = outside || *v < range_.min || *v > range_.max ||
                (range_.integer && std::nearbyint(*v) != *v);
  }
  QPalette pal = display_->palette();
  pal.setColor(QPalette::Window, flashOn_ ? QColor(0xff, 0xc8, 0x40) : QColor(Qt::white));
  pal.setColor(QPalette::WindowText, outside ? QColor(0xc0, 0x20, 0x20) : Qt::black);
  display_->setPalette(pal);
}

void InputMaskWidget::pressKey(const QString& key) {
  if (!mask_.Aktiv() || !mask_.visible() || !mask_.enabled()) return;
  // A key while a clamp is told closes at once: the operator has seen it.
  if (closing_.isActive()) {
    // The key is used up by closing and is not typed.
    settle();
    return;
  }
  if (key == "ok") {
    ok();
    return;
  }
  if (key == "esc") {
    mask_.enter();
    afterAction();
    return;
  }
  if (!notice_->text().isEmpty()) tell(QString());
  // The disabled point button does not stop a point from the keyboard, so it is caught here too.
  if (key == "." && range_.known && range_.integer) {
    tell(text_("whole", "Whole numbers only"));
    return;
  }
  // The first digit or point replaces the value shown at opening.
  NumericKeypad::type(typed_, key, fresh_);
  showTyped();
}

void InputMaskWidget::ok() {
  auto v = number(typed_);
  // Without a number or a field there is nothing to hand over, and the mask just closes.
  if (!v || !editing_) {
    mask_.enter();
    afterAction();
    return;
  }
  // What the PLC could not hold is refused here, not rounded or cut there.
  double bounded = *v;
  if (auto lo = number(QString::fromStdString(editing_->Untergrenze())); lo && bounded < *lo)
    bounded = *lo;
  if (auto hi = number(QString::fromStdString(editing_->Obergrenze())); hi && bounded > *hi)
    bounded = *hi;
  if (range_.known) {
    if (range_.integer && std::nearbyint(*v) != *v) {
      tell(text_("whole", "Whole numbers only"));
      return;
    }
    // Both the typed value and the limited one must fit. With a limit of 100 and a range up to
    // 120, 150 is refused although 100 would fit, while 110 goes on and is limited to 100. The
    // second test matters when a field limit itself lies outside the range or is a fraction.
    if (*v < range_.min || *v > range_.max || bounded < range_.min || bounded > range_.max ||
        (range_.integer && std::nearbyint(bounded) != bounded)) {
      tell(
          text_("range", "Range %1 \u2026 %2").arg(numberText(range_.min), numberText(range_.max)));
      return;
    }
  }
  double whole = std::nearbyint(*v);
  // The mask gets the value as typed, not bounded. 12 and 12.0 go as a whole value, 12.5 as a
  // number; the size check comes before the cast to an integer.
  mask_.type(whole == *v && std::fabs(whole) < 2e9 ? Value::whole(static_cast<std::int64_t>(whole))
                                                   : Value::number(*v));
  // An exact comparison is enough, since bounded is a plain copy unless a limit replaced it.
  if (bounded == *v) {
    mask_.enter();
    afterAction();
    return;
  }
  // The control took the nearest limit: say so before the keypad closes.
  typed_ = numberText(bounded);
  // typed_ already holds the limit here, so the redraw inside tell shows it together with the
  // notice.
  tell(bounded < *v ? text_("clamped_max", "max %1").arg(numberText(bounded))
                    : text_("clamped_min", "min %1").arg(numberText(bounded)));
  // enter is not called yet; it is left to settle, so the operator can still read the limit.
  closing_.start();
  afterAction();
}

// Does nothing unless closing_ is running, and stops it first, so that enter cannot be called
// twice for one value. If the mask was closed meanwhile, only the notice is cleared.
void InputMaskWidget::settle() {
  if (!closing_.isActive()) return;
  closing_.stop();
  tell(QString());
  if (!mask_.Aktiv()) return;
  mask_.enter();
  afterAction();
}

// Sets the notice and the flashing together: a text starts the count anew, an empty one stops it.
// showTyped comes last because the display's ground follows flashOn_.
void InputMaskWidget::tell(const QString& text) {
  notice_->setText(text);
  QPalette pal = notice_->palette();
  pal.setColor(QPalette::Window,
               text.isEmpty() ? QColor(Qt::transparent) : QColor(0xff, 0xc8, 0x40));
  pal.setColor(QPalette::WindowText, QColor(0x60, 0x10, 0x10));
  notice_->setPalette(pal);
  flashOn_ = !text.isEmpty();
  flashes_ = 0;
  if (text.isEmpty())
    flash_.stop();
  else
    flash_.start();
  showTyped();
}

// Turns keyboard keys into the keypad's key names, so both ways of typing pass the same checks in
// pressKey. Other keys go on to the base class.
void InputMaskWidget::keyPressEvent(QKeyEvent* e) {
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
    case Qt::Key_Delete:
      pressKey("clear");
      return;
    case Qt::Key_Minus:
      pressKey("-");
      return;
    case Qt::Key_Period:
    case Qt::Key_Comma:
      pressKey(".");
      return;
    default:
      break;
  }
  if (e->text().size() == 1 && e->text()[0].isDigit()) {
    pressKey(e->text());
    return;
  }
  CompanionWidget::keyPressEvent(e);
}

void InputMaskWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xd8, 0xdc, 0xe0));
  p.setPen(QColor(0x40, 0x50, 0x60));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace morvantis::hmi
