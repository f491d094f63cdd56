#include "hosts/hmi/companion_widget.h"

#include <cmath>

namespace morvantis::hmi {

void CompanionWidget::follow(bool force) {
  if (!force && element_.revision() == seen_) return;
  seen_ = element_.revision();
  // Edges to the nearest pixel, as the panel view draws them.
  auto px = [](float twips) { return static_cast<int>(std::lround(twips / 15.0f)); };
  int l = px(element_.left()), t = px(element_.top());
  setGeometry(l, t, px(element_.left() + element_.width()) - l,
              px(element_.top() + element_.height()) - t);
  syncState();
  setVisible(element_.visible());
  update();
}

}  // namespace morvantis::hmi
