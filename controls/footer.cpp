/*
 * Stores the enable flag, text number, colour and picture name of each footer key and turns a
 * press into a click callback. Setters and getters reach a key through taste(), which counts from
 * 1 and throws outside 1 to kKeys.
 */
#include "controls/footer.h"

#include "platform/failure.h"

namespace morvantis {

FooterControl::Taste& FooterControl::taste(int k) {
  if (k < 1 || k > kKeys) throw failures::indexOutOfBounds();
  return tasten_[static_cast<std::size_t>(k - 1)];
}
// The cast only lets both overloads share one range check; nothing is written through it.
const FooterControl::Taste& FooterControl::taste(int k) const {
  return const_cast<FooterControl*>(this)->taste(k);
}

void FooterControl::setTasteFreigabe(int k, bool enabled) {
  change(taste(k).freigabe, enabled);
}
void FooterControl::setTasteText(int k, std::int16_t textNumber) {
  change(taste(k).text, textNumber);
}
void FooterControl::setTasteFarbe(int k, std::uint32_t colour) {
  change(taste(k).farbe, colour);
}
void FooterControl::setTasteBild(int k, const std::string& relativeName) {
  change(taste(k).bild, relativeName);
}
std::uint32_t FooterControl::TasteFarbeAktuell(int k) const {
  return taste(k).farbe;
}
bool FooterControl::TasteFreigabe(int k) const {
  return taste(k).freigabe;
}
std::int16_t FooterControl::TasteText(int k) const {
  return taste(k).text;
}
const std::string& FooterControl::TasteBild(int k) const {
  return taste(k).bild;
}

std::string FooterControl::tasteBeschriftung(int k) const {
  std::int16_t n = taste(k).text;
  return n == 0 ? std::string() : texts_.text(n);
}

// The range is tested before taste() is called, so a wrong number is ignored here instead of
// thrown.
void FooterControl::press(int k) {
  if (k < 1 || k > kKeys || !taste(k).freigabe || !enabled()) return;
  if (onTasteClick) onTasteClick(static_cast<std::int16_t>(k));
}

}  // namespace morvantis
