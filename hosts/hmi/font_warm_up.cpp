#include "hosts/hmi/font_warm_up.h"

#include <QFontDatabase>
#include <QStringList>

namespace morvantis::hmi {

// The font database may be asked from any thread; the GUI thread waits for
// this one only when it needs a font before the list is done.
FontWarmUp::FontWarmUp() : thread_([] { (void)QFontDatabase::families(); }) {}

FontWarmUp::~FontWarmUp() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace morvantis::hmi
