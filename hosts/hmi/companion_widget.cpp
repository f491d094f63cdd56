#include "hosts/hmi/companion_widget.h"

#include <cmath>

namespace morvantis::hmi {

void CompanionWidget::follow(bool force) {
  if (!force && element_.revision() == seen_) return;
  seen_ = element_.revision();
  auto px = [](float twips) { return static_cast<int>(std::floor(twips / 15.0f + 0.001f)); };
  setGeometry(px(element_.left()), px(element_.top()), px(element_.width()), px(element_.height()));
  syncState();
  setVisible(element_.visible());
  update();
}

}  // namespace morvantis::hmi
