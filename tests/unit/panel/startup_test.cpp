/*
 * Runs the panel's UserControl_Initialize against a test host and a temporary picture tree and
 * checks what the panel shows, writes and reports afterwards. A Start fills the host's variables
 * and builds the panel, but the panel reads them only in UserControl_Initialize, so a test changes
 * variables or files between the two. The host's recorder keeps failures as reports and the texts
 * meant for the user as messages.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "install_tree.h"
#include "panel/morvantis.h"
#include "test_host.h"

namespace morvantis {
namespace {

// Machine 2, "M2", in an installation tree with all the panel's pictures.
struct Start {
  explicit Start(std::int16_t breite = 1280, Value kurven = Value::integer(7)) {
    VariableStore& s = t.host.store();
    // Has to exist because the panel writes its name here; with the variable unset that write is
    // reported, as UnknownHmiVariablesAreReportedAndMachineZeroIsUsed shows.
    s.set(names::kOcxName, Value(""));
    s.set(names::kAktuelleMaschine, Value::integer(2));
    s.set(names::maschinenbez(2), Value("M2"));
    s.set(names::kPasswort, Value::integer(3));
    s.set(names::kAufloesung, Value::integer(breite));
    s.set(names::kArabisch, Value::boolean(false));
    s.set(names::kurvenAnzahl(2), kurven);
  }
  // Gives the numbers of the positions shown. The control, picture and label of a position must be
  // shown or hidden together; a mixed one fails the test and is left out of the list.
  std::vector<int> sichtbarePositionen() {
    std::vector<int> sichtbar;
    for (int i = 1; i <= 35; ++i) {
      bool alle = panel.MaPosition(i).visible() && panel.PosBeschrIma(i).visible() &&
                  panel.PosBeschrLab(i).visible();
      bool keine = !panel.MaPosition(i).visible() && !panel.PosBeschrIma(i).visible() &&
                   !panel.PosBeschrLab(i).visible();
      EXPECT_TRUE(alle || keine) << i;
      if (alle) sichtbar.push_back(i);
    }
    return sichtbar;
  }

  // The order of these members matters: the host is built from the tree's path and the panel from
  // the host. Destruction runs backwards, so the folder is deleted last.
  test::InstallTree tree;
  test::TestHost t{tree.str()};
  Morvantis panel{t.host};
  const std::string ocx = test::eigenerName();
};

std::vector<int> eins_bis(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

TEST(UserControl_Initialize, ReadsTheHmiAndPreparesThePanel) {
  Start s;
  std::vector<std::pair<std::string, Value>> geschrieben;
  // Listening starts after Start has filled the store, and the subscription is held in a variable
  // to the end of the test. The panel's own name is the one write expected.
  Subscription heard = s.t.host.onWritten.listen([&](const std::string& n, const Value& v) {
    geschrieben.push_back({n, v});
  });
  s.panel.UserControl_Initialize();

  EXPECT_TRUE(s.t.rec.reports.empty());
  EXPECT_TRUE(s.t.rec.messages.empty());
  EXPECT_EQ(s.panel.ocxName, s.ocx);
  EXPECT_EQ(modul().quelle, s.ocx);
  ASSERT_EQ(geschrieben.size(), 1u);
  EXPECT_EQ(geschrieben[0].first, names::kOcxName);
  EXPECT_EQ(geschrieben[0].second, Value(s.ocx));
  EXPECT_EQ(s.panel.aktuelleMaschine, 2);
  EXPECT_EQ(s.panel.maschinenBez, "M2");
  EXPECT_EQ(s.panel.passwortStufe, 3);
  EXPECT_EQ(s.panel.eingabeErlaubt, 1);
  EXPECT_FALSE(s.panel.Eingabemaske().visible() || s.panel.Eingabemaske().Aktiv());
  EXPECT_FALSE(s.panel.IniEingabe().visible() || s.panel.IniEingabe().Aktiv());
  EXPECT_FALSE(s.panel.HilfeText().visible());
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(s.panel.tastenFarbe(i), 0xC0C0C0u);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(s.panel.letzterWert(i), -1);
  // 1280 pixels at 15 units each are 19200, and 1024 are 15360.
  EXPECT_EQ(s.panel.Panel().width(), 19200);
  EXPECT_EQ(s.panel.Panel().height(), 15360);

  ASSERT_TRUE(s.panel.Panel().picture());
  // The picture keeps the name with a backslash, as the panel asked for it, although the file was
  // found under a path with slashes.
  EXPECT_EQ(s.panel.Panel().picture()->name, s.ocx + "\\" + s.ocx + "_1280.bmp");
  EXPECT_EQ(s.panel.Panel().picture()->width, 4);
  for (int j = 1; j <= 35; ++j) {
    ASSERT_TRUE(s.panel.PosBeschrIma(j).picture()) << j;
    EXPECT_EQ(s.panel.PosBeschrIma(j).picture()->name, s.ocx + "\\" + s.ocx + "_Angle_1280.gif");
  }
}

TEST(UserControl_Initialize, NormalModeShowsHalfTheCamsRoundedUp) {
  struct Fall {
    double kurven;
    int positionen;
  };
  // 7 cams give 3.5 and so 4 positions; 1 cam gives 0.5 and still gets one.
  for (const Fall f : {Fall{7, 4}, Fall{10, 5}, Fall{1, 1}, Fall{0, 0}}) {
    SCOPED_TRACE(f.kurven);
    Start s(1280, Value::number(f.kurven));
    s.panel.UserControl_Initialize();
    EXPECT_FALSE(s.panel.camExt);
    EXPECT_EQ(s.panel.kurvenAnzahl, f.positionen);
    EXPECT_EQ(s.sichtbarePositionen(), eins_bis(f.positionen));
    for (int i = 1; i <= f.positionen; ++i) {
      EXPECT_EQ(s.panel.MaPosition(i).variablenName(),
                "Ch1.M2_T_kurven<.mM2_kurv_stell_" + std::to_string(i) + ">");
      EXPECT_EQ(s.panel.PosBeschrLab(i).caption(), std::to_string(i) + "=");
    }
    EXPECT_TRUE(s.t.rec.reports.empty());
  }
}

TEST(UserControl_Initialize, CamExtEntryTakesThePositionsFromTheCamData) {
  // An entry named CamExt in the root switches the mode, whether it is a folder or a file.
  for (bool ordner : {true, false}) {
    SCOPED_TRACE(ordner ? "folder" : "file");
    Start s;
    if (ordner)
      std::filesystem::create_directory(s.tree.root() / "CamExt");
    else
      std::ofstream(s.tree.root() / "CamExt") << "x";
    // The arrays count from 0 and the cams from 1, so index 11 is cam 12.
    std::vector<double> offset(40, 0), anzahl(40, 0), anzeige(12, 0);
    offset[11] = 170;  // cam 12: slot 1
    anzahl[11] = 1;
    offset[19] = 172;  // cam 20: slot 2
    anzahl[19] = 1;
    anzeige[0] = 3;
    VariableStore& v = s.t.host.store();
    v.set(names::kurvOffset("M2"), Value::array(offset));
    v.set(names::kurvAnzahl("M2"), Value::array(anzahl));
    v.set(names::kurvAnzeige("M2"), Value::array(anzeige));
    s.panel.UserControl_Initialize();

    EXPECT_TRUE(s.panel.camExt);
    // Two cams have data, hence two positions; the 7 cams set by Start would have given 4.
    EXPECT_EQ(s.panel.kurvenAnzahl, 2);
    EXPECT_EQ(s.sichtbarePositionen(), eins_bis(2));
    EXPECT_EQ(s.panel.MaPosition(1).variablenName(), "Ch1.M2_T_kurven<.mM2_kurv_stell_12>");
    EXPECT_EQ(s.panel.MaPosition(2).variablenName(), "Ch1.M2_T_kurven<.mM2_kurv_stell_20>");
    EXPECT_EQ(s.panel.PosBeschrLab(1).caption(), "12=");
    EXPECT_EQ(s.panel.PosBeschrLab(2).caption(), "20=");
    // Position 3 is not in use and keeps its own number as caption.
    EXPECT_EQ(s.panel.PosBeschrLab(3).caption(), "3=");
    EXPECT_TRUE(s.t.rec.reports.empty());
  }
}

TEST(UserControl_Initialize, MissingBackgroundGivesOneMessageAndNoPicture) {
  Start s;
  // Removed after Start copied it and before the panel looks for it.
  const auto fehlt = s.tree.eigenes(s.ocx + "_1280.bmp");
  std::filesystem::remove(fehlt);
  s.panel.UserControl_Initialize();
  ASSERT_EQ(s.t.rec.messages.size(), 1u);
  EXPECT_EQ(s.t.rec.messages[0], "Picture '" + fehlt.string() + "' can not be loaded !");
  EXPECT_FALSE(s.panel.Panel().picture());
  // The missing background does not stop the loading: the last position still gets its picture. It
  // also counts as a message to the user, not as a failure.
  EXPECT_TRUE(s.panel.PosBeschrIma(35).picture());
  EXPECT_TRUE(s.t.rec.reports.empty());
}

TEST(UserControl_Initialize, PositionCountOutsideTheCounterIsReportedAndShowsNone) {
  for (double kurven : {600.0, -3.0}) {  // 300 and -1 positions
    SCOPED_TRACE(kurven);
    Start s(1280, Value::number(kurven));
    s.panel.UserControl_Initialize();
    // The count fails before any position is shown, so there is one report for the whole call and
    // not one for each position.
    ASSERT_EQ(s.t.rec.reports.size(), 1u);
    EXPECT_EQ(s.t.rec.reports[0].code, failures::kOverflow);
    EXPECT_EQ(s.t.rec.reports[0].text, "###U:### ###B:false### ###F:0###UserControl_Initialize");
    EXPECT_TRUE(s.sichtbarePositionen().empty());
  }
}

TEST(UserControl_Initialize, PositionsBeyondTheLayoutAreReportedEachAndAllOthersShown) {
  Start s(1280, Value::integer(100));  // 50 positions
  s.panel.UserControl_Initialize();
  // The count is kept at 50 and not cut to the 35 positions laid out. Each one beyond fails by
  // itself, and a failed binding does not skip the three shows after it, which makes 60 reports.
  EXPECT_EQ(s.panel.kurvenAnzahl, 50);
  EXPECT_EQ(s.sichtbarePositionen(), eins_bis(35));
  EXPECT_EQ(s.t.rec.reports.size(), 15u * 4);  // binding and three shows, for 36 to 50
}

TEST(UserControl_Initialize, At800PixelsEverythingIsPlacedForTheSmallScreen) {
  Start s(800);
  s.panel.UserControl_Initialize();
  EXPECT_TRUE(s.t.rec.reports.empty());
  EXPECT_EQ(s.panel.Panel().width(), 12000);
  EXPECT_EQ(s.panel.Panel().height(), 9000);
  // Top and height add up to 9000, so the footer ends at the panel's lower edge. Both values are
  // exact in a float and can be compared for equality.
  EXPECT_EQ(s.panel.Fußzeile().top(), 8050.78125f);
  EXPECT_EQ(s.panel.Fußzeile().height(), 949.21875f);
  EXPECT_EQ(s.panel.Fußzeile().width(), 12000);
  EXPECT_EQ(s.panel.Header().height(), 914.0625f);
  EXPECT_EQ(s.panel.HilfeText().Mehrzeilig(), 1);
  EXPECT_FALSE(s.panel.HilfeText().visible());
  EXPECT_EQ(s.panel.Überschrift().FontClass(), "LSU10");
  EXPECT_EQ(s.panel.MaPosition(8).left(), 3570);  // floor(5715 * 0.625 / 15) * 15
  EXPECT_EQ(s.panel.MaPosition(8).font().size, 10);
  // 6131.25 / 15 is 408.75, cut to 408, and 408 * 15 is 6120; rounding to the nearest step would
  // give 6135.
  EXPECT_EQ(s.panel.Sollwert(2).left(), 6120);  // 9810 * 0.625 = 6131.25
  EXPECT_EQ(s.panel.IniEingabe().left(), 11250);
  ASSERT_TRUE(s.panel.Panel().picture());
  EXPECT_EQ(s.panel.Panel().picture()->name, s.ocx + "\\" + s.ocx + "_800.bmp");
}

TEST(UserControl_Initialize, UnknownHmiVariablesAreReportedAndMachineZeroIsUsed) {
  Start s;
  s.t.host.store().unset(names::kOcxName);
  s.t.host.store().unset(names::kAktuelleMaschine);
  // After the failed read the machine number is 0, so machine 0 needs its own variables, or their
  // reads would add reports to the two expected.
  s.t.host.store().set(names::maschinenbez(0), Value("M0"));
  s.t.host.store().set(names::kurvenAnzahl(0), Value::integer(2));
  s.panel.UserControl_Initialize();
  EXPECT_EQ(s.t.rec.reports.size(), 2u);  // the name's write, the machine's read
  EXPECT_EQ(s.panel.maschinenBez, "M0");
  // Two cams make one position, bound with the name of machine 0: the panel carries on after both
  // failures.
  EXPECT_EQ(s.panel.MaPosition(1).variablenName(), "Ch1.M0_T_kurven<.mM0_kurv_stell_1>");
}

}  // namespace
}  // namespace morvantis
