// The panel's own size at the resolution.
#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

namespace {
constexpr float kDesignBreiteTwips = 19200;
constexpr float kDesignHoeheTwips = 15360;
}  // namespace

void Morvantis::UserControl_Resize() {
  Procedure p("UserControl_Resize", modul());
  ModuleState& m = modul();
  p.step([&] { Panel().setHeight(m.faktorY * kDesignHoeheTwips); });
  p.step([&] { Panel().setWidth(m.faktorX * kDesignBreiteTwips); });
}

}  // namespace morvantis
