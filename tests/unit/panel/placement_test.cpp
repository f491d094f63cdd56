/*
 * The tests follow a configured screen width to the geometry and fonts of single elements.
 * HoleAufloesung turns the width into an effective resolution and two factors on the shared module
 * object, and PosObjekt later reads those factors, so it has to run first; Bei does this for each
 * case. Expected positions are in twips, 15 to a pixel, worked out from the design values noted
 * beside the elements.
 */
#include <gtest/gtest.h>

#include "panel/morvantis.h"
#include "test_host.h"

namespace morvantis {
namespace {

struct AufloesungFall {
  Value konfiguriert;
  std::int16_t aufloesung;
  const char* text;
  float faktorX, faktorY;
};

// Anything below 800 or above 1280 falls back to the full design size, as 640 and 1600 show. The
// factors are 800 / 1280 = 0.625 and 600 / 1024 = 0.5859375, or 1024 / 1280 = 0.8 and 768 / 1024 =
// 0.75.
TEST(HoleAufloesung, EffectiveWidthAndFactors) {
  const AufloesungFall faelle[] = {
      {Value::integer(640), 1280, "1280", 1, 1},
      {Value::integer(800), 800, "800", 0.625f, 0.5859375f},
      {Value::integer(1024), 1024, "1024", 0.8f, 0.75f},
      {Value::integer(1280), 1280, "1280", 1, 1},
      {Value::integer(1600), 1280, "1280", 1, 1},
      // Widths between the known ones run as the next smaller known one.
      {Value::integer(900), 800, "800", 0.625f, 0.5859375f},
      {Value::integer(1100), 1024, "1024", 0.8f, 0.75f},
      {Value("1024"), 1024, "1024", 0.8f, 0.75f},
  };
  for (const auto& f : faelle) {
    test::TestHost t;
    t.host.store().set(names::kAufloesung, f.konfiguriert);
    t.host.store().set(names::kArabisch, Value::boolean(false));
    modul().HoleAufloesung(1280);
    SCOPED_TRACE(f.konfiguriert.toString());
    EXPECT_EQ(modul().aufloesung, f.aufloesung);
    EXPECT_EQ(modul().aufloesungText, f.text);
    EXPECT_EQ(modul().faktorX, f.faktorX);
    EXPECT_EQ(modul().faktorY, f.faktorY);
    EXPECT_TRUE(t.rec.reports.empty());
  }
}

TEST(HoleAufloesung, ScreenMetricsRightToLeftAndUnreadableWidth) {
  test::TestHost t;
  t.host.config().twipsX = 12;
  t.host.config().twipsY = 20;
  t.host.store().set(names::kArabisch, Value("True"));
  modul().HoleAufloesung(1280);  // no width configured: the read fails
  // The failed read is reported once and leaves the design width in force; the pixel sizes and the
  // reading direction are still taken over.
  EXPECT_EQ(modul().aufloesung, 1280);
  EXPECT_EQ(modul().faktorY, 1);
  EXPECT_EQ(modul().twipsProPixelX, 12);
  EXPECT_EQ(modul().twipsProPixelY, 20);
  EXPECT_TRUE(modul().arabisch);
  ASSERT_EQ(t.rec.reports.size(), 1u);
  EXPECT_EQ(t.rec.reports[0].text, "###U:### ###B:false### ###F:0###HoleAufloesung");
}

// A panel whose shared values are those of a configured width.
struct Bei {
  explicit Bei(std::int16_t breite, bool arabisch = false) {
    t.host.store().set(names::kAufloesung, Value::integer(breite));
    t.host.store().set(names::kArabisch, Value::boolean(arabisch));
    modul().HoleAufloesung(1280);
  }
  // Zero for a measure asks PosObjekt to scale the design value itself; a nonzero measure is used
  // as given.
  void platziere(Element& e, float hoehe, bool schrift, std::int16_t minSchrift = 10,
                 bool ausrichtungBehalten = false) {
    modul().PosObjekt(e, hoehe, 0, 0, 0, schrift, minSchrift, 1280, 15, 15, ausrichtungBehalten);
  }
  // Members are built in this order, so the host exists before the panel that refers to it and
  // outlives it.
  test::TestHost t;
  Morvantis panel{t.host};
};

TEST(PosObjekt, ScaledGeometrySnapsToThePixelGridAndGivenValuesAreExact) {
  {
    Bei b(1024);
    VarOut& feld = b.panel.MaPosition(1);  // design 1680, 9405, 990, 480
    b.platziere(feld, 0, false);
    EXPECT_EQ(feld.left(), 1335);   // floor(1680 * 0.8 / 15) * 15
    EXPECT_EQ(feld.top(), 7050);    // floor(9405 * 0.75 / 15) * 15
    EXPECT_EQ(feld.width(), 780);   // floor(990 * 0.8 / 15) = 52.8 -> 52
    EXPECT_EQ(feld.height(), 360);  // 480 * 0.75
  }
  {
    Bei b(800);
    Footer& fuss = b.panel.Fußzeile();
    // The caller has already scaled these values, so they must not be snapped: 1620 * 0.5859375 =
    // 949.21875 is no multiple of 15 and has to survive unchanged.
    modul().PosObjekt(fuss, 1620 * modul().faktorY, 0, 13740 * modul().faktorY,
                      19200 * modul().faktorX, false, 8, 1280, 15, 15, false);
    EXPECT_EQ(fuss.height(), 949.21875f);
    EXPECT_EQ(fuss.top(), 8050.78125f);
    EXPECT_EQ(fuss.width(), 12000);
    EXPECT_EQ(fuss.left(), 0);
  }
}

TEST(PosObjekt, AtTheDesignWidthNothingMovesAndNoMinimumApplies) {
  // A configured 640 runs with both factors at 1, which is why the size of 8 below stays although
  // the minimum is 10.
  Bei b(640);
  Label& lab = b.panel.PosBeschrLab(9);
  lab.setFontSize(8);
  const float left = lab.left(), top = lab.top();
  b.platziere(lab, 0, true);
  EXPECT_EQ(lab.left(), left);
  EXPECT_EQ(lab.top(), top);
  EXPECT_EQ(lab.font().size, 8);
  b.platziere(b.panel.Überschrift(), 0, true);
  EXPECT_EQ(b.panel.Überschrift().FontClass(), "LSU16");
}

struct SchriftFall {
  std::int16_t breite;
  float designGroesse;
  const char* klasse;  // a caption's font class
  float groesse;       // a label's font size
};

// The design size times faktorY is rounded down and then raised to the minimum: 16 * 0.75 = 12
// stays, 12.5 * 0.75 = 9.375 becomes 9 and then 10. A label takes the result as its font size,
// while a caption shows it only in its font class.
TEST(PosObjekt, FontsScaleByTheHeightFactorWithTheMinimum) {
  const SchriftFall faelle[] = {
      {800, 12, "LSU10", 10},  // 7.03 -> 7, raised to 10
      {800, 20, "LSU11", 11},  // 11.72 -> 11
      {1024, 16, "LSU12", 12},
      {1024, 12.5f, "LSU10", 10},  // 9.375 -> 9, raised to 10
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::to_string(f.breite) + " " + std::to_string(f.designGroesse));
    Bei b(f.breite);
    LanguageCaption& caption = b.panel.BeschriftungEingang();
    caption.setFontSize(f.designGroesse);
    b.platziere(caption, 0, true);
    EXPECT_EQ(caption.FontClass(), f.klasse);
    EXPECT_EQ(caption.font().size, f.designGroesse);  // a caption keeps its size

    Label& lab = b.panel.EingangIstwert(1);
    lab.setFontSize(f.designGroesse);
    b.platziere(lab, 0, true);
    EXPECT_EQ(lab.font().size, f.groesse);
    EXPECT_TRUE(b.t.rec.reports.empty());
  }
}

// Alignments 0 to 2 gain 3 when mirrored, so 0 becomes 3 and 2 becomes 5. A 3 stays as it is, as
// does any value when the caller asks to keep it or the text runs left to right.
TEST(PosObjekt, RightToLeftMirrorsOnlyTheFirstThreeAlignments) {
  struct Fall {
    bool arabisch;
    std::int16_t vorher;
    bool behalten;
    std::int16_t nachher;
  };
  const Fall faelle[] = {
      {true, 0, false, 3}, {true, 2, false, 5},  {true, 3, false, 3},
      {true, 2, true, 2},  {false, 2, false, 2},
  };
  for (const auto& f : faelle) {
    Bei b(1024, f.arabisch);
    LanguageCaption& caption = b.panel.HilfeText();
    caption.setAlignment(f.vorher);
    b.platziere(caption, 0, true, 10, f.behalten);
    EXPECT_EQ(caption.Alignment(), f.nachher) << f.arabisch << " " << f.vorher << " " << f.behalten;
  }
}

TEST(PosObjekt, AMissingFontFailsOnlyItsStep) {
  Bei b(1024);
  Image& bild = b.panel.PosBeschrIma(1);  // design 135, 9390, 570, 525
  // An image has no font, so asking for font handling makes that step fail. The position must
  // still be set: 135 * 0.8 / 15 = 7.2, cut to 7, gives 105.
  b.platziere(bild, 0, true);
  EXPECT_EQ(bild.left(), 105);
  EXPECT_EQ(bild.height(), 390);  // floor(26.25) * 15
  ASSERT_FALSE(b.t.rec.reports.empty());
  EXPECT_EQ(b.t.rec.reports[0].code, failures::kUnknownProperty);
  EXPECT_EQ(b.t.rec.reports[0].text, "###U:### ###B:false### ###F:0###PosObjekt");
}

TEST(UserControl_Resize, RestoresTheScaledDesignSize) {
  Bei b(800);
  b.panel.Panel().setGeometry(0, 0, 3000, 2000);  // what the host asked for
  b.panel.UserControl_Resize();
  // 19200 * 0.625 = 12000 across, and 15360 * 0.5859375 = 9000 down, 15360 being the footer's
  // design top plus its height, 13740 + 1620.
  EXPECT_EQ(b.panel.Panel().width(), 12000);
  EXPECT_EQ(b.panel.Panel().height(), 9000);
}

}  // namespace
}  // namespace morvantis
