#pragma once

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

}  // namespace morvantis::hmi
