/*
 * Covers selecting a position on the panel: the frame around its group of controls, the help text
 * above it, and the timer that animates the frame's line. Clicks on a position's label, picture or
 * value field all select it; a click on the selected position or on the help text, or a call with
 * 0, clears the selection. Each selection must keep rahmenPosition, rahmenPhase, the timer and the
 * visible controls in step, which istFrei checks for the idle state.
 */
#include <gtest/gtest.h>

#include "panel/morvantis.h"
#include "test_host.h"

namespace morvantis {
namespace {

// Machine "M1" at the design width: 15 twips to the pixel.
struct Auswahl {
  // The pixel size is module state rather than panel state, so it is set for each test object; the
  // frame and help text distances depend on it.
  Auswahl() {
    modul().twipsProPixelX = 15;
    modul().twipsProPixelY = 15;
    panel.maschinenBez = "M1";
  }
  void istFrei() {
    EXPECT_EQ(panel.rahmenPhase, 0);
    EXPECT_EQ(panel.rahmenPosition, 0);
    EXPECT_FALSE(panel.Timer().enabled());
    EXPECT_FALSE(panel.Rahmen().visible());
    EXPECT_FALSE(panel.HilfeText().visible());
  }
  test::TestHost t;
  Morvantis panel{t.host};
};

TEST(RahmenGedrueckt, FramesTheGroupAndShowsItsHelpTextAbove) {
  Auswahl a;
  a.panel.PosBeschrLab(3).click();
  // Picture 3 at 135, 10560; value field 3 at 1680, 10575, 990 x 480.
  const Shape& r = a.panel.Rahmen();
  // The frame starts 30 twips, two pixels, left of and above the picture: 135 - 30 = 105 and 10560
  // - 30 = 10530. Its width is 1680 + 990 - 105 + 60 = 2625, which puts the right edge 60 twips
  // beyond the value field.
  EXPECT_EQ(r.left(), 105);
  EXPECT_EQ(r.top(), 10530);
  EXPECT_EQ(r.width(), 1680 + 990 - 105 + 60);
  EXPECT_EQ(r.height(), 10575 + 480 - 10530 + 60);
  EXPECT_TRUE(r.visible());
  EXPECT_EQ(r.borderStyle(), BorderStyle::Dot);
  EXPECT_EQ(r.borderWidth(), 2);
  EXPECT_TRUE(a.panel.Timer().enabled());
  EXPECT_EQ(a.panel.rahmenPosition, 3);
  EXPECT_EQ(a.panel.rahmenPhase, 2);
  EXPECT_EQ(a.panel.HilfeText().top(), 10530 - 600 - 15);
  EXPECT_EQ(a.panel.HilfeText().left(), 105);  // where placement put it
  EXPECT_EQ(a.panel.HilfeText().TextKey(), "@Cam.M1.80");
  EXPECT_TRUE(a.panel.HilfeText().visible());

  a.panel.MaPosition(3).click();  // the selected position again
  a.istFrei();
  EXPECT_TRUE(a.t.rec.reports.empty());
}

TEST(RahmenGedrueckt, HelpTextKeysByModeAndPosition) {
  struct Fall {
    bool camExt;
    std::int16_t position;
    const char* key;
  };
  // Without camExt the number in the key is (position - 1) * 40, so position 10 gives 360 and
  // position 35 gives 1360. With camExt it is the cam listed for the position, here 12 for
  // position 5.
  for (const Fall f : {Fall{false, 1, "@Cam.M1.0"}, Fall{false, 10, "@Cam.M1.360"},
                       Fall{false, 35, "@Cam.M1.1360"}, Fall{true, 5, "@CamExt.M1.12"}}) {
    // A new panel for each row, so the click selects and cannot clear an earlier selection.
    Auswahl a;
    a.panel.camExt = f.camExt;
    a.panel.kurvenStellung(5) = 12;
    a.panel.PosBeschrIma(f.position).click();
    EXPECT_EQ(a.panel.HilfeText().TextKey(), f.key);
  }
}

TEST(RahmenGedrueckt, AnotherPositionMovesTheFrameAndRestartsDotted) {
  Auswahl a;
  a.panel.PosBeschrLab(3).click();
  // Moves the line on to DashDot first; otherwise the Dot expected after the second click would
  // not prove a restart.
  a.panel.Timer().tick();
  EXPECT_EQ(a.panel.Rahmen().borderStyle(), BorderStyle::DashDot);
  a.panel.PosBeschrIma(10).click();  // column 1, row 2
  // Position 10 shares its top with position 3, seven positions earlier, and lies one column pitch
  // of 4035 twips to the right.
  EXPECT_EQ(a.panel.Rahmen().left(), 135 + 4035 - 30);
  EXPECT_EQ(a.panel.Rahmen().top(), 10530);
  EXPECT_EQ(a.panel.Rahmen().borderStyle(), BorderStyle::Dot);
  EXPECT_EQ(a.panel.rahmenPosition, 10);
  EXPECT_TRUE(a.panel.Timer().enabled());
  EXPECT_EQ(a.panel.HilfeText().TextKey(), "@Cam.M1.360");
}

TEST(Timer_Timer, TheLineAlternatesEveryTick) {
  Auswahl a;
  a.panel.MaPosition(1).click();
  std::vector<BorderStyle> linien{a.panel.Rahmen().borderStyle()};
  for (int i = 0; i < 3; ++i) {
    a.panel.Timer().tick();
    linien.push_back(a.panel.Rahmen().borderStyle());
  }
  EXPECT_EQ(linien, (std::vector<BorderStyle>{BorderStyle::Dot, BorderStyle::DashDot,
                                              BorderStyle::Dot, BorderStyle::DashDot}));
  EXPECT_TRUE(a.panel.Rahmen().visible());
}

TEST(RahmenGedrueckt, TheHelpTextOrZeroClearsFromAnyState) {
  Auswahl a;
  a.panel.RahmenGedrueckt(0);  // while idle
  a.istFrei();
  a.panel.PosBeschrLab(20).click();
  // The help text is clickable only as part of a selection made before, here position 20.
  a.panel.HilfeText().click();
  a.istFrei();
  a.panel.Timer().tick();  // a disabled timer does not tick
  a.istFrei();
  EXPECT_TRUE(a.t.rec.reports.empty());
}

TEST(RahmenGedrueckt, APositionWithoutElementsIsReportedAndTheFrameStillShows) {
  Auswahl a;
  // Each geometry step that fails is reported and the next one still runs, so the selection
  // completes with the frame in its old place.
  a.panel.RahmenGedrueckt(36);
  EXPECT_TRUE(a.panel.Rahmen().visible());
  EXPECT_EQ(a.panel.rahmenPosition, 36);
  EXPECT_EQ(a.panel.Rahmen().left(), 240);  // the layout's, kept
  EXPECT_EQ(a.t.rec.reports.size(), 4u);    // the four geometry steps
  for (const auto& r : a.t.rec.reports) {
    EXPECT_EQ(r.code, failures::kMissingElement);
    EXPECT_EQ(r.text, "###U:### ###B:false### ###F:0###RahmenGedrueckt");
  }
}

}  // namespace
}  // namespace morvantis
