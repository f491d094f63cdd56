/*
 * Prints a screen as a picture; the cast is needed because grab() is not const.
 */
#include "hosts/hmi/screens/screen.h"

#include "hosts/hmi/screens/pdf_pages.h"

namespace morvantis::hmi {

void Screen::print(PdfPages& pages) const {
  pages.drawPicture(const_cast<Screen*>(this)->grab().toImage());
}

}  // namespace morvantis::hmi
