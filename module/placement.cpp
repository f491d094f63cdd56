// Screen resolution, and the placement of elements for it.
#include <cctype>
#include <cmath>
#include <string_view>

#include "module/module_base.h"
#include "module/procedure.h"
#include "panel/names.h"

namespace morvantis {

namespace {

constexpr float kDesignBreiteTwips = 19200;
constexpr float kDesignHoeheTwips = 15360;

bool istSprachbeschriftung(const Element& e) {
  return equalsIgnoringAsciiCase(e.className(), "VWSINDEX");
}

LanguageCaption& alsSprachbeschriftung(Element& e, const char* eigenschaft) {
  // The element may come from the host, whose type information is not ours.
  if (e.kind() != ElementKind::LanguageCaption) throw failures::unknownProperty(eigenschaft);
  return static_cast<LanguageCaption&>(e);
}

float geteilt(float a, float b) {
  // Float division by zero would give infinity or NaN and carry it into a position; the throw
  // prevents the assignment.
  if (b == 0) throw failures::divisionByZero();
  return a / b;
}

}  // namespace

void ModuleBase::HoleAufloesung(std::int16_t designBreite) {
  Procedure p("HoleAufloesung", *this);
  std::int16_t designHoehe = 0;

  // 1.
  p.step([&] {
    // Another design width leaves designHoehe at 0, which step 7 reports as a division by zero
    // once the running width has a height.
    if (designBreite == 800) designHoehe = 600;
    if (designBreite == 1024) designHoehe = 768;
    if (designBreite == 1280) designHoehe = 1024;
  });
  // 2.
  p.step([&] { aufloesung = variablen().VariableLesen(names::kAufloesung).toInt16(); });
  // 3. Only 800, 1024 and 1280 have a height factor and pictures; a width
  // between them runs as the next smaller of those.
  if (p.when([&] { return aufloesung > designBreite || aufloesung < 800; })) {
    // Panels are only scaled down: a width above the design or below 800 runs at the design width,
    // with a faktorX of 1.
    p.step([&] { aufloesung = designBreite; });
  } else if (p.when([&] {
               return aufloesung != designBreite && aufloesung != 800 && aufloesung != 1024 &&
                      aufloesung != 1280;
             })) {
    p.step([&] { aufloesung = aufloesung >= 1024 ? 1024 : 800; });
  }
  // 4.
  p.step([&] { aufloesungText = std::to_string(aufloesung); });
  // 5.
  p.step([&] { twipsProPixelX = wirt().twipsPerPixelX(); });
  p.step([&] { twipsProPixelY = wirt().twipsPerPixelY(); });
  // 6.
  p.step([&] {
    if (designBreite == 0) throw failures::divisionByZero();
    // Divided as double, since integer division would make 1024/1280 zero.
    faktorX = static_cast<float>(static_cast<double>(aufloesung) / designBreite);
  });
  // 7.
  p.step([&] {
    double hoehe = 0;
    if (aufloesung == 800) hoehe = 600;
    if (aufloesung == 1024) hoehe = 768;
    if (aufloesung == 1280) hoehe = 1024;
    // For a width without a known height, faktorY keeps its previous value.
    if (hoehe == 0) return;
    if (designHoehe == 0) throw failures::divisionByZero();
    faktorY = static_cast<float>(hoehe / designHoehe);
  });
  // 8.
  p.step([&] { arabisch = variablen().VariableLesen(names::kArabisch).toBool(); });
}

// A 0 for hoehe, links, oben or breite means "scale what the element has now", so 0 itself cannot
// be set this way. Because scaling starts from the current value, a second call below the design
// width shrinks the element again.
void ModuleBase::PosObjekt(Element& element, float hoehe, float links, float oben, float breite,
                           bool schriftSkalieren, std::int16_t minSchrift,
                           std::int16_t designBreite, std::int16_t designTwipsX,
                           std::int16_t designTwipsY, bool ausrichtungBehalten) {
  Procedure p("PosObjekt", *this);
  float stepX = 0;
  float stepY = 0;
  std::int16_t groesse = 0;

  // 1.
  p.step([&] { stepX = geteilt(twipsProPixelX * twipsProPixelX, designTwipsX); });
  p.step([&] { stepY = geteilt(twipsProPixelY * twipsProPixelY, designTwipsY); });

  // 2.
  if (p.when([&] { return schriftSkalieren; })) {
    // 2.1
    p.step([&] { groesse = Value::single(element.font().size).toInt16(); });
    // 2.2 At the design width the minimum does not apply.
    if (p.when([&] { return aufloesung != designBreite; })) {
      // With faktorY 0.75 a size of 10 gives 7.5, floored to 7; a minSchrift of 8 then raises it
      // to 8.
      p.step([&] { groesse = Value::single(std::floor(faktorY * element.font().size)).toInt16(); });
      if (p.when([&] { return groesse < minSchrift; })) p.step([&] { groesse = minSchrift; });
    }
    // 2.3
    if (p.when([&] { return istSprachbeschriftung(element); })) {
      p.step([&] {
        alsSprachbeschriftung(element, "FontClass").setFontClass("LSU" + std::to_string(groesse));
      });
      if (p.when([&] {
            if (ausrichtungBehalten || !arabisch) return false;
            std::int16_t a = alsSprachbeschriftung(element, "Alignment").Alignment();
            // Only 0 to 2 are moved, to 3 to 5, so a caption already shifted is left alone by a
            // later call.
            return a >= 0 && a <= 2;
          })) {
        p.step([&] {
          LanguageCaption& caption = alsSprachbeschriftung(element, "Alignment");
          caption.setAlignment(static_cast<std::int16_t>(caption.Alignment() + 3));
        });
      }
    } else {
      // 2.4
      p.step([&] { element.setFontSize(groesse); });
    }
  }

  // 3. Scaled values snap to the pixel grid; given ones are set as they are.
  auto platziere = [&](float wert, float (Element::*lies)() const, void (Element::*setze)(float),
                       float faktor, float schritt, float twipsProPixel) {
    if (wert != 0) {
      p.step([&] { (element.*setze)(wert); });
    } else if (p.when([&] { return aufloesung != designBreite; })) {
      // With faktorX 0.8 and 15 twips per pixel on both screen and design, stepX is 15 * 15 / 15 =
      // 15. A left of 1510 scales to 1208, about 80.5 steps, is floored to 80 and set as 80 * 15 =
      // 1200.
      p.step([&] {
        (element.*setze)(std::floor(geteilt((element.*lies)() * faktor, schritt)) * twipsProPixel);
      });
    }
  };
  // Height and top use the vertical factor and step, left and width the horizontal ones; mixing
  // them would distort the layout whenever faktorX and faktorY differ.
  platziere(hoehe, &Element::height, &Element::setHeight, faktorY, stepY, twipsProPixelY);
  platziere(links, &Element::left, &Element::setLeft, faktorX, stepX, twipsProPixelX);
  platziere(oben, &Element::top, &Element::setTop, faktorY, stepY, twipsProPixelY);
  platziere(breite, &Element::width, &Element::setWidth, faktorX, stepX, twipsProPixelX);
  // 4. The caller's reference ends with this call.
}

}  // namespace morvantis
