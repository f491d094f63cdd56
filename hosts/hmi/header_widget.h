#pragma once

#include <QTimer>
#include <functional>

#include "hosts/hmi/companion_widget.h"

namespace morvantis::hmi {

// The header: logo, machine designation, clock and the count of error reports.
class HeaderWidget : public CompanionWidget {
 public:
  HeaderWidget(Element& element, QWidget* parent);
  std::function<QString()> designation;
  std::function<int()> reports;
  // A note under the designation (the plant database offline); empty: none.
  std::function<QString()> notice;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer clock_;
};

}  // namespace morvantis::hmi
