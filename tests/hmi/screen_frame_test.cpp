// The frame of the host screens: footer keys open them, one key returns, keys
// without a function are blank, key 11 asks before the station closes, and
// what is shown prints to a PDF that renders.
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <fstream>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/screen.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/touch_dialog.h"
#include "panel/names.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

namespace fs = std::filesystem;

// A screen that counts how often it was shown.
class CountingScreen : public Screen {
 public:
  // The label puts something on the screen, so a print of it has content of its own to draw.
  explicit CountingScreen(QWidget* parent) : Screen(parent) {
    auto* label = new QLabel(QStringLiteral("probe"), this);
    label->setGeometry(10, 10, 200, 40);
  }
  QString title() const override { return QStringLiteral("Probe"); }
  // Counts calls, not visits: the tests expect 1 after the first opening and 2 after the screen
  // has been left and opened again.
  void refresh() override { ++shown; }
  int shown = 0;
};

class ScreenFrameTest : public StationTest {
 protected:
  FooterKey& key(int k) { return station_->view()->footer()->key(k); }
  // The factory runs when the station calls it, not here, so the new screen's address goes through
  // a shared slot. The lambda and the fixture both hold the slot, so it stays valid whichever of
  // them goes first. The slot does not own the screen it points to.
  void addProbe(int footerKey) {
    auto made = std::make_shared<CountingScreen*>(nullptr);
    station_->addScreen("probe", footerKey,
                        [made](QWidget* parent) { return *made = new CountingScreen(parent); });
    probe_ = made;
  }
  // Null before addProbe() and until the station has run the factory, so tests show the screen
  // first and only then use this.
  CountingScreen* probe() const { return probe_ ? *probe_ : nullptr; }
  std::shared_ptr<CountingScreen*> probe_;
};

TEST_F(ScreenFrameTest, AFooterKeyOpensItsScreenAndOneKeyReturns) {
  start();
  addProbe(2);
  ASSERT_TRUE(key(2).isEnabled());
  click(&key(2));
  QApplication::processEvents();
  // The first opening has run the factory by now; a null here would crash the checks that follow,
  // hence ASSERT.
  ASSERT_TRUE(probe());
  EXPECT_EQ(station_->shownScreen(), probe());
  EXPECT_EQ(station_->shownScreenId(), "probe");
  EXPECT_TRUE(probe()->isVisible());
  EXPECT_FALSE(station_->view()->isVisible());
  EXPECT_EQ(probe()->shown, 1);

  ScreenFrame& frame = *station_->screenFrame();
  // Large enough for a finger: 9 mm at the screen's resolution.
  QPushButton& back = frame.backKey();
  EXPECT_GE(back.height(), ScreenFrame::pixelsOf(back, 9));
  EXPECT_GE(frame.printKey().height(), ScreenFrame::pixelsOf(back, 9));
  click(&back);
  // No shown screen means the panel is in front.
  EXPECT_EQ(station_->shownScreen(), nullptr);
  EXPECT_TRUE(station_->view()->isVisible());
  // Leaving a screen hides it and keeps the object: the same pointer is read here and counts on
  // below.
  EXPECT_FALSE(probe()->isVisible());

  // Shown again: the same screen, refreshed once more.
  click(&key(2));
  QApplication::processEvents();
  EXPECT_EQ(probe()->shown, 2);
  EXPECT_TRUE(station_->showScreen("probe"));
  // An unknown id is refused and leaves the shown screen as it was, which the next line checks.
  EXPECT_FALSE(station_->showScreen("nothing"));
  EXPECT_EQ(station_->shownScreenId(), "probe");
}

TEST_F(ScreenFrameTest, APanelMadeAnewWhileAScreenIsShownStaysBehindIt) {
  start();
  addProbe(2);
  ASSERT_TRUE(station_->showScreen("probe"));
  // Taken before the machine changes, so the wait below ends on a panel made by that change and
  // not on an earlier one.
  int panels = station_->panelsCreated();
  station_->selectMachine(2);
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() > panels; }));
  EXPECT_TRUE(probe()->isVisible());
  EXPECT_FALSE(station_->view()->isVisible());
  // The machine was changed behind the screen; coming back must show the new panel, already on
  // machine 2.
  station_->showPanel();
  EXPECT_TRUE(station_->view()->isVisible());
  EXPECT_EQ(station_->shownMachine(), 2);
}

// A screen that reads the station's store until it is deleted.
class StoreScreen : public Screen {
 public:
  // Keeps references only: the station and the flag both have to outlive the screen, and the
  // destructor uses both.
  StoreScreen(Station& station, bool& gone, QWidget* parent)
      : Screen(parent), station_(station), gone_(gone) {}
  // Reads the store at the last possible moment, which works only while the station's host still
  // stands. The flag is set after the read, so it also tells that the read came back.
  ~StoreScreen() override {
    station_.host().store().held(names::kAktuelleMaschine);
    gone_ = true;
  }
  QString title() const override { return QStringLiteral("Store"); }

 private:
  Station& station_;
  bool& gone_;
};

TEST_F(ScreenFrameTest, ScreensEndBeforeTheRuntimeTheyUse) {
  start();
  // Declared outside the screen because it is read after the station, and the screen with it, has
  // been deleted.
  bool gone = false;
  station_->addScreen("store", 2, [this, &gone](QWidget* parent) {
    return new StoreScreen(*station_, gone, parent);
  });
  ASSERT_TRUE(station_->showScreen("store"));
  station_.reset();  // the sanitizer finds a read after the runtime went
  EXPECT_TRUE(gone);
}

TEST_F(ScreenFrameTest, CtrlQClosesTheStationFromAScreen) {
  start([](Project& p) { p.mayQuit = true; });
  addProbe(2);
  ASSERT_TRUE(station_->showScreen("probe"));
  // Qt gives window shortcuts only to the active window, so the station is made active before the
  // key is sent.
  QApplication::setActiveWindow(station_.get());
  // Sent to the screen and not to the station's window: the key has to work while a screen covers
  // the panel.
  QTest::keyClick(probe(), Qt::Key_Q, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_FALSE(station_->isVisible());
}

TEST_F(ScreenFrameTest, KeysWithoutAFunctionAreBlankAndDisabled) {
  // Level 0, signed out: the limit key has no function.
  start([](Project& p) { p.passwordLevel = 0; });
  struct Case {
    int key;
    bool works;
  };
  // Keys 7 and 10 are not in the table, so nothing is claimed about them. Key 11 is off because
  // level 0 without mayQuit may not close the station.
  const Case cases[] = {{1, true},  {2, true}, {3, true}, {4, false}, {5, false},
                        {6, false}, {8, true}, {9, true}, {11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    EXPECT_EQ(key(c.key).isEnabled(), c.works);
    if (!c.works) {
      EXPECT_TRUE(key(c.key).picture().isNull());
      EXPECT_TRUE(key(c.key).text().isEmpty());
    } else {
      EXPECT_FALSE(key(c.key).picture().isNull());
    }
  }
  // A screen on a key gives it back its picture and its function.
  addProbe(2);
  EXPECT_TRUE(key(2).isEnabled());
  EXPECT_FALSE(key(2).picture().isNull());
}

// One row: the level and the project's permission go in, and asks is the expected answer for both
// the key's state and the question.
struct QuitCase {
  int level;
  bool mayQuit;
  bool asks;
};

// One station per process: each case is a test of its own.
class QuitTest : public ScreenFrameTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, KeyElevenAsksToCloseOnlyWhereQuittingIsAllowed) {
  const QuitCase c = GetParam();
  start([&](Project& p) {
    p.passwordLevel = c.level;
    p.mayQuit = c.mayQuit;
  });
  EXPECT_EQ(key(11).isEnabled(), c.asks);
  // Pressed as the panel's handler would be, enabled or not.
  station_->view()->footer()->footer().press(11);
  QApplication::processEvents();
  // Waits until no box holds the station any more, so messages_ is complete when it is searched.
  // Where nothing is asked, this is true at once.
  ASSERT_TRUE(waitFor([&] { return !station_->messages().holding(); }));
  // The fixture's closer answers neither yes nor no: the station stays.
  EXPECT_EQ(messages_.contains(QString::fromUtf8("Station schließen?")), c.asks)
      << messages_.join("|").toStdString();
  EXPECT_TRUE(station_->isVisible());
}

// Either a high level or mayQuit is enough: level 5 asks without the permission, level 0 asks only
// with it.
INSTANTIATE_TEST_SUITE_P(Levels, QuitTest,
                         ::testing::Values(QuitCase{5, false, true}, QuitCase{0, false, false},
                                           QuitCase{0, true, true}),
                         [](const ::testing::TestParamInfo<QuitCase>& i) {
                           // Gives Level5, Level0 and Level0MayQuit. GoogleTest needs these names
                           // unique and made of letters, digits or underscores, so the permission
                           // is part of the name to tell the two level 0 cases apart.
                           return "Level" + std::to_string(i.param.level) +
                                  (i.param.mayQuit ? "MayQuit" : "");
                         });

TEST_F(ScreenFrameTest, YesClosesTheStationAndNoKeepsIt) {
  start();
  // The fixture's closer would answer the box before the test could; stopped, it leaves the box
  // open for the click below.
  closer_.stop();
  // No has to come first: after yes the station is closed and there is no second round to ask in.
  for (bool yes : {false, true}) {
    click(&key(11));
    QApplication::processEvents();
    TouchDialog* box = station_->messages().box();
    ASSERT_TRUE(box);
    click(yes ? box->yesKey() : box->noKey());
    EXPECT_EQ(station_->isVisible(), !yes);
  }
}

TEST_F(ScreenFrameTest, KeyElevenCancelsAPendingChangeInsteadOfAsking) {
  start();
  // With the closer stopped, a question opened by mistake would still be standing when box() is
  // checked at the end.
  closer_.stop();
  // The cast is unchecked, so the element asked for has to be a VarIn.
  auto& field = static_cast<VarIn&>(element("Sollwert", 1));
  click(field);
  InputMaskWidget* mask = station_->view()->inputMask();
  // Types 42 and confirms it, which leaves a change pending; key 11 then has something to cancel.
  for (const char* k : {"4", "2"}) click(mask->button(k));
  click(mask->button("ok"));
  mask->settle();
  QApplication::processEvents();
  ASSERT_TRUE(key(11).isEnabled());
  click(&key(11));
  QApplication::processEvents();
  EXPECT_EQ(station_->messages().box(), nullptr);
  EXPECT_TRUE(station_->isVisible());
}

// The first page of a PDF as a picture, through poppler's pdftoppm.
QImage firstPage(const fs::path& pdf, const fs::path& dir) {
  QProcess render;
  // With -singlefile the output is page.png without a page number, so a second call in the same
  // folder overwrites the first picture. At 40 dpi an A4 page is about 331 by 468 pixels, enough
  // to tell its direction and find ink.
  render.start("pdftoppm", {"-png", "-r", "40", "-f", "1", "-l", "1", "-singlefile",
                            QString::fromStdString(pdf.string()),
                            QString::fromStdString((dir / "page").string())});
  // A program that does not start, takes over a minute or reports an error gives a null image,
  // which the caller has to check.
  if (!render.waitForFinished(60000) || render.exitCode() != 0) return {};
  return QImage(QString::fromStdString((dir / "page.png").string()));
}

// Not all white: something was drawn.
bool inked(const QImage& img) {
  // Looks for one pixel darker than middle grey: black text counts, a pale tint of 200 does not. A
  // null image has no rows and gives false.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) return true;
  return false;
}

TEST_F(ScreenFrameTest, PrintWritesAPdfUnderTheStateFolderThatRenders) {
  // A machine without the renderer skips the test instead of failing it.
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  start();
  addProbe(2);
  // The panel from key 8, then the screen from the frame's print key.
  click(&key(8));
  // The first print is waited for before the second starts, so the count of messages tells when
  // each is done.
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
  ASSERT_TRUE(station_->showScreen("probe"));
  click(&station_->screenFrame()->printKey());
  ASSERT_TRUE(waitFor([&] { return messages_.size() >= 2; }));

  std::vector<fs::path> pdfs;
  for (const auto& e : fs::directory_iterator(dir_ / "prints")) pdfs.push_back(e.path());
  ASSERT_EQ(pdfs.size(), 2u);
  // A directory is listed in no fixed order. Sorted by name, "panel-" comes before "probe-", which
  // the indexes below rely on.
  std::sort(pdfs.begin(), pdfs.end());
  EXPECT_EQ(pdfs[0].filename().string().rfind("panel-", 0), 0u);
  EXPECT_EQ(pdfs[1].filename().string().rfind("probe-", 0), 0u);
  for (const fs::path& pdf : pdfs) {
    SCOPED_TRACE(pdf.string());
    // The box says where the file went.
    EXPECT_TRUE(messages_.join("\n").contains(QString::fromStdString(pdf.string())));
    QImage page = firstPage(pdf, dir_);
    ASSERT_FALSE(page.isNull());
    // A4: the panel, wider than high, across; a screen's pages upright.
    const bool panel = pdf.filename().string().rfind("panel-", 0) == 0;
    EXPECT_EQ(page.width() > page.height(), panel);
    EXPECT_TRUE(inked(page));
  }
}

TEST_F(ScreenFrameTest, APrinterTheStationDoesNotKnowIsToldAndThePdfStays) {
  start([](Project& p) { p.printer = "no-such-printer"; });
  // The result is about the PDF alone: it succeeds although the printer is unknown, and the
  // printer's trouble is told in a message that arrives later.
  Result<std::string> file = station_->print();
  ASSERT_TRUE(file) << file.error().text();
  EXPECT_TRUE(fs::exists(*file));
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
  EXPECT_TRUE(messages_.join("\n").contains("no-such-printer"));
}

TEST_F(ScreenFrameTest, PagesRunOverAndEachHasTheHeader) {
  PdfPages::Header h;
  h.station = "st-7";
  h.machine = "M2";
  h.user = "anna";
  h.title = "List";
  auto pages = PdfPages::create((dir_ / "long.pdf").string(), h);
  ASSERT_TRUE(pages) << pages.error().text();
  // Each picture takes a page of its own, however small: three of 40 by 30 pixels make three
  // pages.
  for (int i = 0; i < 3; ++i) (*pages)->drawPicture(QImage(40, 30, QImage::Format_RGB32));
  EXPECT_EQ((*pages)->pages(), 3);
  // The body starts below the top edge, which leaves room for the header.
  EXPECT_TRUE((*pages)->body().top() > 0);
  ASSERT_TRUE((*pages)->finish());

  // A plain file stands where a folder is needed, so no PDF can be made beneath it. The stream is
  // a temporary and closes the file at the end of the statement.
  std::ofstream(dir_ / "plain") << "a file, no folder";
  auto nowhere = PdfPages::create((dir_ / "plain" / "x.pdf").string(), h);
  ASSERT_FALSE(nowhere);
  EXPECT_NE(nowhere.error().text().find("x.pdf"), std::string::npos);
}

TEST_F(ScreenFrameTest, AnUnknownScreenAtStartIsRefusedWithTheKnownOnes) {
  // Runs the program as a process of its own, because its exit code and error output are what is
  // checked. The refusal comes before any screenshot is written.
  const Run hmi = runHmi({"--screen", "nothing", "--screenshot",
                          QString::fromStdString((dir_ / "shot.png").string())});
  ASSERT_TRUE(hmi.finished);
  EXPECT_EQ(hmi.exitCode, 2);
  EXPECT_TRUE(hmi.errors.contains("--screen: no screen \"nothing\""));
  EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
}

}  // namespace
}  // namespace morvantis::hmi::test
