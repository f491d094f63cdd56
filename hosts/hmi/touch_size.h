#pragma once

#include <QSize>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace morvantis::hmi {

// The panel PCs the station runs on are 15-inch touch screens at 800x600,
// 1024x768 or 1280x1024; a target a gloved finger hits is 12 mm on them:
// 32, 41 and 52 pixels.
constexpr double kPanelDiagonalMm = 15 * 25.4;
constexpr double kTouchTargetMm = 12;

// The least side of a touch target, in pixels, on the window `w` is in.
inline int touchTarget(const QWidget* w) {
  const QWidget* top = w ? w->window() : nullptr;
  const double width = std::max(800, top ? top->width() : 0);
  const double height = std::max(600, top ? top->height() : 0);
  return static_cast<int>(std::ceil(kTouchTargetMm * std::hypot(width, height) / kPanelDiagonalMm));
}

// The least key of a numeric keypad (set values, PIN, limits): wider and
// higher than a bare target, as the set-value keypad's keys are.
inline QSize keypadKey(const QWidget* w) {
  const int t = touchTarget(w);
  return {t * 8 / 5, t * 13 / 10};
}

// The text of a keypad's keys and of a touch box, in pixels.
inline int keyTextPixels(const QWidget* w) {
  return std::max(14, touchTarget(w) * 9 / 20);
}

}  // namespace morvantis::hmi
