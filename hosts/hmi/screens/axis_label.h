#pragma once

#include <QRect>
#include <algorithm>

namespace morvantis::hmi {

// Where a time axis's label `width` wide, centred on its tick at `x`, stands
// between `left` and `right`: moved in at the axis's ends, so never cut.
// Empty where it would then run into `before`, the label placed last.
inline QRect axisLabelBox(int x, int width, int top, int height, int left, int right,
                          const QRect& before) {
  const int at = std::clamp(x - width / 2, left, std::max(left, right + 1 - width));
  const QRect box(at, top, width, height);
  if (!before.isNull() && box.left() <= before.right() + 4) return {};
  return box;
}

}  // namespace morvantis::hmi
