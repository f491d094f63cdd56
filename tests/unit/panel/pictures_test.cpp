/*
 * Pictures are loaded through the shared module object from a throw-away installation tree, with a
 * TestHost recording the messages shown and the reports sent. A picture that cannot be loaded must
 * give an empty handle and one message, but no error report. The remaining tests cover the
 * component's own name and what the shutdown of a panel releases.
 */
#include <gtest/gtest.h>

#include "install_tree.h"
#include "module/procedure.h"
#include "panel/morvantis.h"
#include "test_host.h"

namespace morvantis {
namespace {

TEST(LadeBild, LoadsBitmapsAndGifsByTheirRelativeName) {
  test::InstallTree tree;
  test::TestHost t(tree.str());
  const std::string ocx = test::eigenerName();
  struct Fall {
    std::string name;
    int breite, hoehe;
  };
  // The tree holds copies of one bitmap and one GIF for all widths, so the expected sizes are
  // those of the fixtures and do not vary with the width in the name.
  for (const Fall& f : {Fall{ocx + "\\" + ocx + "_1024.bmp", 4, 3},
                        Fall{ocx + "\\" + ocx + "_Angle_800.gif", 2, 2}}) {
    PictureHandle bild = modul().LadeBild(f.name);
    ASSERT_TRUE(bild) << f.name;
    // The handle keeps the name as it was asked for, backslash included, and not the resolved
    // path.
    EXPECT_EQ(bild->name, f.name);
    EXPECT_EQ(bild->width, f.breite);
    EXPECT_EQ(bild->height, f.hoehe);
  }
  EXPECT_TRUE(t.rec.messages.empty());
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST(LadeBild, AMissingOrUnreadablePictureIsAnnouncedWithItsFullPath) {
  test::InstallTree tree;
  test::TestHost t(tree.str());
  const std::string ocx = test::eigenerName();
  std::filesystem::copy_file(std::filesystem::path(MORVANTIS_TEST_DATA) / "pictures" / "bad.gif",
                             tree.eigenes("kaputt.gif"));
  struct Fall {
    std::string name, meldung;
  };
  for (const Fall& f :
       {Fall{ocx + "\\fehlt.gif",
             "Picture '" + tree.eigenes("fehlt.gif").string() + "' can not be loaded !"},
        Fall{ocx + "\\kaputt.gif",
             "Picture '" + tree.eigenes("kaputt.gif").string() + "' can not be loaded !"},
        // A name that would leave the tree resolves to no path at all.
        Fall{"..\\fremd.gif", "Picture '' can not be loaded !"}}) {
    // Cleared in each pass so that the count of one belongs to this name alone.
    t.rec.messages.clear();
    EXPECT_FALSE(modul().LadeBild(f.name)) << f.name;
    ASSERT_EQ(t.rec.messages.size(), 1u);
    EXPECT_EQ(t.rec.messages[0], f.meldung);
  }
  EXPECT_TRUE(t.rec.reports.empty());  // announced, never reported
}

TEST(HoleOCXNamen, IsTheLibraryFileNameWithoutFolderAndExtension) {
  test::TestHost t;
  Morvantis panel(t.host);
  EXPECT_EQ(panel.HoleOCXNamen(), test::eigenerName());
}

TEST(UserControl_Terminate, StopsTheTimerAndClosesTheServiceOnlyAfterAReport) {
  {
    test::TestHost t;
    Morvantis panel(t.host);
    panel.Timer().setEnabled(true);
    panel.UserControl_Terminate();
    EXPECT_FALSE(panel.Timer().enabled());
    EXPECT_EQ(t.rec.closed, 0);
    EXPECT_TRUE(t.rec.reports.empty());
  }
  {
    test::TestHost t;
    Morvantis panel(t.host);
    // The failing step sends a report, which creates the error service that the shutdown then has
    // to close and release.
    Procedure("P", modul()).step([] { throw failures::overflow(); });
    panel.UserControl_Terminate();
    EXPECT_EQ(t.rec.closed, 1);
    EXPECT_FALSE(modul().fehlerObjekt);
    EXPECT_EQ(modul().fehlerAnzahl, 1);  // not reset by the shutdown
  }
}

}  // namespace
}  // namespace morvantis
