#include "controls/ini_input.h"

#include <algorithm>

namespace morvantis {

void IniInputControl::SetFocus() {
  change(focused_, true);
  if (onFocus_) onFocus_(*this);
}

double IniInputControl::bounded(double v) const {
  // Bounds given the wrong way round still bound: take them as an interval.
  double lo = std::min(absMin_, absMax_), hi = std::max(absMin_, absMax_);
  return std::clamp(v, lo, hi);
}

void IniInputControl::edit(std::optional<double> min, std::optional<double> max,
                           std::optional<std::int16_t> pass) {
  double newMin = min ? bounded(*min) : min_;
  double newMax = max ? bounded(*max) : max_;
  // A lower limit above the upper one is refused; the limits stay as they were.
  if (newMin <= newMax) {
    min_ = newMin;
    max_ = newMax;
  }
  if (pass) pass_ = *pass;
  touched();
}

void IniInputControl::enter() {
  if (onEingabeFertig) onEingabeFertig();
}

void IniInputControl::blur() {
  if (!focused_) return;
  change(focused_, false);
  if (onLostFocus) onLostFocus();
}

}  // namespace morvantis
