#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

PictureHandle ModuleState::LadeBild(const std::string&) {
  return nullptr;
}  // {}
std::string Morvantis::HoleOCXNamen() {
  return {};
}  // {}
void Morvantis::UserControl_Terminate() {}

}  // namespace morvantis
