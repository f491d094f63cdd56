// The station's widgets driven as an operator would, checked by the pixels
// they draw and by what reaches the PLC and the preset database.
#include <sqlite3.h>
#include <sys/wait.h>

#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "hosts/hmi/error_log.h"
#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/qt_pictures.h"
#include "panel/names.h"
#include "platform/failure.h"
#include "platform/runtime_elements.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station/audit/write_journal.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

// Which pixels of the frame's top edge carry the frame's colour.
std::vector<bool> topEdge(const QImage& img, const Shape& frame) {
  QRect r = PanelView::pixels(frame);
  // rgb() gives an opaque colour, as do the pixels of shot(), so the two can be compared directly.
  QRgb colour = qtColour(frame.borderColor()).rgb();
  std::vector<bool> on;
  // QRect::right() is the last column inside the rectangle, hence <=. With left 10 and width 5 it
  // is 14, and the result has five entries.
  for (int x = r.left(); x <= r.right(); ++x) on.push_back(img.pixel(x, r.top()) == colour);
  return on;
}

TEST_F(StationTest, SelectedPositionIsFramedAndTheFrameBlinks) {
  start();
  click(element("PosBeschrLab", 3));
  // The cast is unchecked: it relies on the element of this name being a Shape.
  auto& frame = static_cast<Shape&>(element("Rahmen"));
  ASSERT_TRUE(frame.visible());
  // The frame encloses the position's picture and value field.
  QRect r = PanelView::pixels(frame);
  EXPECT_TRUE(r.contains(PanelView::pixels(element("PosBeschrIma", 3))));
  EXPECT_TRUE(r.contains(PanelView::pixels(element("MaPosition", 3))));

  // The pattern before any time has passed is the reference for both blink checks below.
  auto first = topEdge(shot(), frame);
  long drawn = std::count(first.begin(), first.end(), true);
  // More than a quarter of the edge must carry the colour, so a few pixels that match by chance do
  // not count as a frame.
  EXPECT_GT(drawn, static_cast<long>(first.size()) / 4);
  EXPECT_LT(drawn, static_cast<long>(first.size()));  // a pattern, not a line
  EXPECT_TRUE(element("HilfeText").visible());

  // A period of the blink timer on the station's clock changes the
  // pattern, the next brings it back.
  const std::chrono::milliseconds period(station_->panel()->timer().interval());
  // With an interval of 0 the advances below would move the clock by nothing, and the waits would
  // fail without saying why.
  ASSERT_GT(period.count(), 0);
  clock_.advance(period);
  // Two clocks are at work: advance() moves the station's time by one period, while waitFor()
  // spends real time letting the events through and taking a new picture on each try.
  ASSERT_TRUE(waitFor([&] { return topEdge(shot(), frame) != first; }));
  clock_.advance(period);
  ASSERT_TRUE(waitFor([&] { return topEdge(shot(), frame) == first; }));

  // A second click on the position clears it.
  click(element("MaPosition", 3));
  EXPECT_FALSE(frame.visible());
  // The edge is read at the frame's old place, so this also shows that the pixels were painted
  // over, not just that the flag was cleared.
  auto after = topEdge(shot(), frame);
  EXPECT_EQ(std::count(after.begin(), after.end(), true), 0);
}

// Follows a set-point from the keypad to the PLC. The keypad's ok puts the value into the field
// and closes the keypad, and footer key 10 is the step after which the PLC is read.
TEST_F(StationTest, KeypadValueWrittenWithinLimitsOnFooterOk) {
  start();
  auto& field = static_cast<VarIn&>(element("Sollwert", 1));
  click(field);
  InputMaskWidget* mask = station_->view()->inputMask();
  ASSERT_TRUE(mask->isVisible());
  // 250 is above the field's upper limit of 200.
  for (const char* k : {"2", "5", "0"}) click(mask->button(k));
  // While typing, the keypad holds the digits as they are; the limit is applied on ok.
  EXPECT_EQ(mask->typed(), "250");
  shot();
  click(mask->button("ok"));
  EXPECT_EQ(mask->notice(), "max 200");  // told before the keypad closes
  // The notice has to be read before this call, since the keypad is expected to be gone after it.
  mask->settle();
  QApplication::processEvents();
  EXPECT_FALSE(mask->isVisible());
  EXPECT_EQ(field.foreColor(), 0x008000u);

  FooterKey& ok = station_->view()->footer()->key(10);
  ASSERT_TRUE(ok.isEnabled());
  click(&ok);
  // Typed 250, limit 200: the PLC has to hold 200, so the value was brought down to the limit and
  // neither dropped nor passed on.
  EXPECT_EQ(station_->simulatedPlc()->plcValue(names::sollwert("M1", 1)).toInt32(), 200);

  // A second edit inside the limits arrives as typed.
  click(field);
  for (const char* k : {"1", "2", "3", "ok"}) click(mask->button(k));
  // The pointer to key 10 is still good here, because the edit does not make a new view.
  click(&ok);
  EXPECT_EQ(station_->simulatedPlc()->plcValue(names::sollwert("M1", 1)).toInt32(), 123);
}

// A plant PC may start its station anew within one process: each station's
// panel writes to its own PLC, never through what the module kept of the
// station before it.
TEST_F(StationTest, AStationStartedAgainInOneProcessWritesToItsOwnPlc) {
  // The two rounds type different values. Were the second station's write to go to the first one's
  // PLC, the second PLC would not read 45.
  for (const char* typed : {"123", "45"}) {
    SCOPED_TRACE(typed);
    start();
    click(element("Sollwert", 1));
    InputMaskWidget* mask = station_->view()->inputMask();
    ASSERT_TRUE(mask->isVisible());
    for (QChar k : QString(typed)) click(mask->button(k));
    click(mask->button("ok"));
    click(&station_->view()->footer()->key(10));
    EXPECT_EQ(station_->simulatedPlc()->plcValue(names::sollwert("M1", 1)).toInt32(),
              std::stoi(typed));
    // Ends the first station before start() makes the next. Without this line both would exist for
    // a while, since start() replaces station_ only after the new station has been created.
    station_.reset();
  }
}

TEST_F(StationTest, LimitEditedAtLevelFiveIsStoredInTheDatabase) {
  // The notices below are compared word for word, so the language is fixed to English.
  start([](Project& p) { p.language = "en"; });
  click(&station_->view()->footer()->key(4));  // limit-editing mode
  click(element("Sollwert", 2));
  IniInputWidget* ini = station_->view()->iniInput();
  ASSERT_TRUE(ini->isVisible());
  // The focus may move only once events are processed, so it is waited for and not just checked.
  ASSERT_TRUE(waitFor([&] { return ini->ownsFocus(QApplication::focusWidget()); }));

  using Entry = IniInputWidget::Entry;
  // Choosing an entry directs the digits that follow to it. Choosing it again starts afresh: Min
  // is typed as 200 and later as 7, and the database must then hold 7, not 2007.
  auto type = [&](Entry e, const QString& keys) {
    click(ini->entryButton(e));
    for (QChar k : keys) click(ini->button(QString(k)));
  };
  // Max has to be typed first: the refusal comes from Min 200 being compared with the new Max of
  // 180.
  type(Entry::Max, "180");
  type(Entry::Min, "200");  // above Max: refused, said and kept open
  click(&ini->okButton());
  EXPECT_TRUE(ini->isVisible());
  EXPECT_EQ(ini->notice(), "Min is above Max");
  type(Entry::Min, "7");
  shot();
  click(&ini->okButton());
  EXPECT_FALSE(ini->isVisible());

  // The test reads through a connection of its own, which sees what the station has committed and
  // not what it merely holds in memory. Opened read-only, it cannot create the file if the path is
  // wrong.
  sqlite3* db = nullptr;
  std::string file = (dir_ / "tree" / "Morvantis" / "Morvantis.mdb").string();
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT Min, Max FROM PRESET_DEFS WHERE machine_type = 'M1' AND "
                               "var_name = ?",
                               -1, &q, nullptr),
            SQLITE_OK);
  std::string name = names::sollwert("M1", 2);
  // SQLITE_TRANSIENT makes SQLite take its own copy of the name.
  sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_double(q, 0), 7);
  EXPECT_EQ(sqlite3_column_double(q, 1), 180);
  // The statement has to be finalized before the close: sqlite3_close() refuses while one is still
  // open.
  sqlite3_finalize(q);
  sqlite3_close(db);
}

// What the limit dialog refuses it says, journals as refused and stores
// nothing of; ESC leaves the limits as they were.
TEST_F(StationTest, ALimitRefusedIsSaidJournalledAndNotStored) {
  using Entry = IniInputWidget::Entry;
  // One refusal: the keys typed per entry in their order, the entry that is refused, its name in
  // the journal, and the reason as shown to the operator. In the third case 50 and 60 both lie
  // within 0 to 255, so it is their order alone that is refused, and Min is the entry named.
  struct Case {
    std::vector<std::pair<Entry, const char*>> typed;
    Entry refused;
    const char* field;
    QString why;
  } cases[] = {
      {{{Entry::Min, "300"}}, Entry::Min, "Min", "Outside the range 0 \u2026 255"},
      {{{Entry::Max, "5-"}}, Entry::Max, "Max", "Outside the range 0 \u2026 255"},
      {{{Entry::Max, "50"}, {Entry::Min, "60"}}, Entry::Min, "Min", "Min is above Max"},
      {{{Entry::Pass, "7"}}, Entry::Pass, "Pass", "The level is 0 \u2026 5"},
  };
  start([](Project& p) { p.language = "en"; });
  click(&station_->view()->footer()->key(4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why.toStdString());
    click(element("Sollwert", 2));
    IniInputWidget* ini = station_->view()->iniInput();
    ASSERT_TRUE(ini->isVisible());
    // Taken before anything is typed. It serves twice: as the old value the journal must show, and
    // as what the dialog must show again after ESC.
    const QString held = ini->entry(c.refused);
    for (const auto& [entry, keys] : c.typed) {
      click(ini->entryButton(entry));
      for (QChar k : QString(keys)) click(ini->button(QString(k)));
    }
    click(&ini->okButton());
    EXPECT_TRUE(ini->isVisible());
    EXPECT_EQ(ini->notice(), c.why);
    // Read anew for each case, so the last row is the refusal just made. The check for an empty
    // list has to precede back(), which is undefined on one.
    auto rows = station_->host().journal()->rows();
    ASSERT_TRUE(rows) << rows.error().text();
    ASSERT_FALSE(rows->empty());
    const auto& last = rows->back().entry;
    EXPECT_EQ(last.action, WriteJournal::kLimitChange);
    EXPECT_EQ(last.field, c.field);
    EXPECT_EQ(last.oldValue, held.toStdString());
    // The journal's result is the notice with "refused: " before it, so the operator and the
    // journal give the same reason.
    EXPECT_EQ(last.result, "refused: " + c.why.toStdString());
    // The refusal left the dialog open; it has to be closed before the element can be clicked
    // again.
    click(ini->button("esc"));
    EXPECT_FALSE(ini->isVisible());
    // Opening the dialog a second time shows the stored limits, not the keys left over from the
    // refused edit.
    click(element("Sollwert", 2));
    EXPECT_EQ(station_->view()->iniInput()->entry(c.refused), held);  // nothing stored
    // Closes the dialog again, so the next case starts from the bare panel.
    click(station_->view()->iniInput()->button("esc"));
  }
}

// Gives the colour in the middle of a picture, in the form QImage::pixel() has for an opaque
// image. It takes four bytes a pixel and rows without padding. For 16 by 16 pixels the middle is
// pixel 8 * 16 + 8 = 136, at byte 544.
QRgb centrePixel(const Picture& p) {
  std::size_t i = (static_cast<std::size_t>(p.height / 2) * static_cast<std::size_t>(p.width) +
                   static_cast<std::size_t>(p.width / 2)) *
                  4;
  if (p.layout == PixelLayout::Rgba) return qRgb(p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]);
  QRgb word;  // the painter's own layout
  // Copied and not cast: a byte buffer need not be aligned for a 32-bit word.
  std::memcpy(&word, &p.pixels[i], 4);
  // qRgb() sets full opacity, so whatever the top byte held cannot spoil the comparison.
  return qRgb(qRed(word), qGreen(word), qBlue(word));
}

TEST_F(StationTest, BitIndicatorShowsTheSetPictureWhenThePlcSetsTheBit) {
  start();
  // The state is told by the picture's name, which has "_0_" for a clear bit and "_1_" for a set
  // one. An element without a picture counts as neither.
  auto showing = [](Image& im, const char* tag) {
    return im.picture() && im.picture()->name.find(tag) != std::string::npos;
  };
  // A bit of the input bytes that is clear now ...
  std::vector<Image*> clear;
  // Two rows of bits 0 to 7 make 16 candidates; those that are already set are left out, as they
  // could not show the change.
  for (const char* row : {"EingangLinks", "EingangRechts"})
    for (int j = 0; j <= 7; ++j) {
      auto& im = static_cast<Image&>(element(row, j));
      if (showing(im, "_0_")) clear.push_back(&im);
    }
  ASSERT_FALSE(clear.empty());
  // ... until the PLC sets it.
  Image* set = nullptr;
  // The PLC's values depend on its cycle, so the test steps it until one of the bits changes, for
  // at most 40 cycles. step() moves the PLC on and pump() then lets the station take over the
  // news, so the pictures are looked at after both.
  for (int cycle = 0; cycle < 40 && !set; ++cycle) {
    station_->simulatedPlc()->step();
    station_->pump();
    for (Image* im : clear)
      if (showing(*im, "_1_")) set = im;
  }
  ASSERT_TRUE(set);
  // No cycle runs from here on, so the screen and the elements' pictures describe the same state.
  QImage img = shot();
  QPoint at = centre(*set);
  EXPECT_EQ(img.pixel(at), centrePixel(*set->picture()));
  // The set picture is told apart from the clear one at a glance.
  Image* stillClear = nullptr;
  // Another candidate that is still clear is needed for comparison. If every one had been set in
  // the same cycle, the assertion below would stop the test.
  for (Image* im : clear)
    if (showing(*im, "_0_")) stillClear = im;
  ASSERT_TRUE(stillClear);
  // Compares two places in one screen picture, so the difference comes from the bits and not from
  // two shots taken at different times.
  EXPECT_NE(img.pixel(centre(*stillClear)), img.pixel(at));
}

TEST_F(StationTest, At800PixelsTheWindowIs800By600) {
  start([](Project& p) { p.screenWidth = 800; });
  EXPECT_EQ(station_->size(), QSize(800, 600));
  EXPECT_EQ(shot().size(), QSize(800, 600));
  // QRect::bottom() is the last row inside, so a footer that ends flush with a window 600 high has
  // 599.
  EXPECT_EQ(station_->view()->footer()->geometry().bottom(), 599);
}

// Counts panels: one after the start, a second for the other machine, a third for logging out. The
// new panels are waited for, as they may be made only when events are processed.
TEST_F(StationTest, MachineKeyAndLogoutCreateANewPanel) {
  start();
  EXPECT_EQ(station_->panelsCreated(), 1);
  click(&station_->view()->footer()->key(9));
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() == 2; }));
  EXPECT_EQ(station_->host().store().held(names::kAktuelleMaschine).toInt32(), 2);
  // element() asks the current panel, so it has to be called again after each change. A reference
  // taken before would belong to the panel that was replaced.
  EXPECT_TRUE(static_cast<VarOut&>(element("MaPosition", 1)).variablenName().find("M2") !=
              std::string::npos);

  // Logging out takes effect at once: the fields need a level above 0.
  click(&station_->view()->footer()->key(3));
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() == 3; }));
  // At level 0 the click must have no effect: the keypad stays closed, and key 4, which opens
  // limit editing in other tests, is disabled.
  click(element("Sollwert", 1));
  EXPECT_FALSE(station_->view()->inputMask()->isVisible());
  EXPECT_FALSE(station_->view()->footer()->key(4).isEnabled());
}

// Covers two kinds of mistake: text that is not JSON, and JSON with a value of the wrong type.
// Both must be reported with file and line.
TEST(ProjectFile, MistakesNameFileLineAndWhatWasExpected) {
  auto dir = std::filesystem::temp_directory_path();
  auto write = [&](const char* name, const char* text) {
    std::string path = (dir / name).string();
    // The stream is a temporary and is closed at the end of this statement, so the text is in the
    // file before loadProject() opens it.
    std::ofstream(path) << text;
    return path;
  };
  std::string broken =
      write("morvantis-broken.json", "{\n  \"tree\": \".\",\n  \"machine\" 1\n}\n");
  auto a = loadProject(broken);
  ASSERT_FALSE(a);
  EXPECT_NE(a.error().text().find(broken + ":3:"), std::string::npos) << a.error().text();

  std::string wrong =
      write("morvantis-wrong.json",
            "{\n  \"tree\": \".\",\n  \"machines\": [ { \"designation\": \"M1\" } ],\n"
            "  \"screen_width\": \"wide\",\n  \"languages\": {}\n}\n");
  auto b = loadProject(wrong);
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().text().find(wrong + ":4:3: \"screen_width\""), std::string::npos)
      << b.error().text();
  std::filesystem::remove(broken);
  std::filesystem::remove(wrong);
}

TEST(ProjectFile, HugeNumbersAndOverlongPathsStopTheStartWithFileAndLine) {
  auto dir = std::filesystem::temp_directory_path() / "morvantis-project-limits";
  std::filesystem::create_directories(dir / "tree");
  auto write = [&](const std::string& name, const std::string& text) {
    std::string path = (dir / name).string();
    std::ofstream(path) << text;
    return path;
  };
  std::string de = write("de.json", "{\"texts\": {}}");
  auto project = [&](const std::string& tree, const std::string& width,
                     const std::string& language) {
    return "{\n  \"tree\": \"" + tree + "\",\n  \"screen_width\": " + width +
           ",\n  \"machines\": [ { \"designation\": \"M1\" } ],\n  \"languages\": { \"de\": \"" +
           language + "\" },\n  \"plc\": { \"simulated\": {} }\n}\n";
  };
  // 5000 characters are more than a file system takes for one name, so the lookup itself fails,
  // which differs from a file that is merely absent.
  const std::string longName(5000, 'a');
  // A double ends near 1.8e308, so 1e309 cannot be held; the message gives the number as it was
  // written.
  const std::string beyond =
      ": the number 1e309 is beyond the range of a double; expected a number from "
      "-1.7976931348623157e308 to 1.7976931348623157e308";
  // An empty error means that the project must load. The first case shows that the common text is
  // good, so the others fail through their one changed part. The lengths expected are those of the
  // full path: below /tmp that is 29 for the folder, 1 for the slash and 5000 for the name, 5030
  // in all.
  struct Case {
    std::string name, text, error;
  } cases[] = {
      {"fine.json", project("tree", "1280", "de.json"), ""},
      {"huge.json", project("tree", "1e309", "de.json"), ":3:19" + beyond},
      {"long-tree.json", project(longName, "1280", "de.json"),
       ":2:3: \"tree\": the folder name (" + std::to_string((dir / longName).string().size()) +
           " characters) cannot be looked up: File name too long; an existing folder expected"},
      {"long-language.json", project("tree", "1280", longName),
       ":5:18: \"de\": the file name (" + std::to_string((dir / longName).string().size()) +
           " characters) cannot be looked up: File name too long; an existing file expected"},
  };
  for (const auto& c : cases) {
    std::string path = write(c.name, c.text);
    auto load = loadProject(path);
    if (c.error.empty()) {
      EXPECT_TRUE(load) << load.error().text();
    } else {
      ASSERT_FALSE(load) << c.name;
      EXPECT_EQ(load.error().text(), path + c.error);
    }
  }

  std::string huge = write("huge-texts.json", "{\"texts\": {\n\"a\": 1e309}}");
  auto texts = loadLanguage({"de", huge});
  ASSERT_FALSE(texts);
  EXPECT_EQ(texts.error().text(), huge + ":2:6" + beyond);
  // The small language file written at the start still loads, so the failure above is due to the
  // number.
  EXPECT_TRUE(loadLanguage({"de", de}));
  std::filesystem::remove_all(dir);
}

TEST(ProjectFile, RefusesUnknownKeysOddWidthsAndTwoKindsOfPlc) {
  auto dir = std::filesystem::temp_directory_path() / "morvantis-project-strict";
  std::filesystem::create_directories(dir / "tree");
  auto write = [&](const std::string& name, const std::string& text) {
    std::string path = (dir / name).string();
    std::ofstream(path) << text;
    return path;
  };
  write("de.json", "{\"texts\": {}}");
  // The text the cases are derived from. Its line breaks matter, because the errors are expected
  // at exact lines and columns.
  const std::string good =
      "{\n  \"tree\": \"tree\",\n  \"screen_width\": 1024,\n"
      "  \"machines\": [ { \"designation\": \"M1\", \"cams\": 4 } ],\n"
      "  \"languages\": { \"de\": \"de.json\" },\n"
      "  \"plc\": { \"simulated\": { \"pace_ms\": 100 } }\n}\n";
  // Replaces the first place where from occurs in a fresh copy of good, so the cases do not build
  // on each other. If from is not there, replace() throws, and a case cannot quietly test the
  // unchanged text.
  auto changed = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text, error;
  } cases[] = {
      {good, ""},
      {changed("screen_width", "screen_widht"),
       ":3:3: unknown key \"screen_widht\"; did you mean \"screen_width\"?"},
      {changed("1024", "1366"), ":3:3: \"screen_width\": 800, 1024 or 1280 expected, found 1366"},
      {changed("1024", "800.0"), ":3:3: \"screen_width\": 800, 1024 or 1280 expected, found 800.0"},
      {changed("\"cams\"", "\"cam\""), ":4:40: unknown key \"cam\"; did you mean \"cams\"?"},
      {changed("\"pace_ms\"", "\"pace\""),
       ":6:27: unknown key \"pace\"; did you mean \"pace_ms\"?"},
      {changed("{ \"pace_ms\": 100 } }", "{}, \"channel_file\": \"map.json\" }"),
       ":6:3: \"plc\": either \"simulated\" or \"channel_file\", not both"},
      {changed("\"simulated\"", "\"simulation\""),
       ":6:12: unknown key \"simulation\"; did you mean \"simulated\"?"},
      {changed("\"tree\": \"tree\",",
               "\"tree\": \"tree\", \"journal\": { \"file\": \"j.db\", \"required\": true },"),
       ""},
      {changed("\"tree\": \"tree\",", "\"tree\": \"tree\", \"journal\": { \"requird\": true },"),
       ":2:32: unknown key \"requird\"; did you mean \"required\"?"},
      {changed("\"tree\": \"tree\",",
               "\"tree\": \"tree\", \"history\": { \"days\": 2, \"megabytes\": 16 },"),
       ""},
      {changed("\"tree\": \"tree\",", "\"tree\": \"tree\", \"history\": { \"day\": 2 },"),
       ":2:32: unknown key \"day\"; did you mean \"days\"?"},
      {changed("\"tree\": \"tree\",", "\"tree\": \"tree\", \"history\": { \"megabytes\": 0 },"),
       ":2:32: \"megabytes\": a whole number from 1 to 65536 expected"},
  };
  for (const auto& c : cases) {
    // The same file is overwritten for each case, beside the tree folder and de.json that the
    // project names by relative paths.
    std::string path = write("project.json", c.text);
    auto load = loadProject(path);
    if (c.error.empty()) {
      EXPECT_TRUE(load) << load.error().text();
    } else {
      ASSERT_FALSE(load) << c.text;
      EXPECT_EQ(load.error().text(), path + c.error);
    }
  }
  std::string language = write("xx.json", "{\"texts\": {},\n \"right_to_lef\": true}");
  auto texts = loadLanguage({"xx", language});
  ASSERT_FALSE(texts);
  EXPECT_EQ(texts.error().text(),
            language + ":2:2: unknown key \"right_to_lef\"; did you mean \"right_to_left\"?");
  std::filesystem::remove_all(dir);
}

// morvantis-hmi --check PROJECT, as an integrator runs it: its output and
// its exit status.
std::pair<int, std::string> checkRun(const std::string& project) {
  // The shell quotes keep a path with blanks in one piece, and 2>&1 puts the error output into the
  // same text, so the checks see both.
  std::string command = std::string(MORVANTIS_HMI) + " --check '" + project + "' 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  // pclose() returns a wait status, not the exit code. The code can be taken from it only after a
  // normal exit; otherwise the result is -1, which no exit status can be.
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(StationCheck, PassesTheDemoAndListsEveryProblemOfABrokenCopy) {
  const std::string demo = MORVANTIS_DEMO;
  auto [demoStatus, demoOut] = checkRun(demo + "/line.json");
  EXPECT_EQ(demoStatus, 0) << demoOut;
  // The whole output is compared, so an extra warning on either stream would fail the test too.
  EXPECT_EQ(demoOut, demo + "/line.json: ready to start\n");

  auto dir = std::filesystem::temp_directory_path() / "morvantis-check-broken";
  // A folder left by an aborted run has to go first: copying onto files that exist is an error
  // without an overwrite option.
  std::filesystem::remove_all(dir);
  std::filesystem::copy(demo, dir, std::filesystem::copy_options::recursive);
  const std::string project = (dir / "line.json").string();
  // A misspelt key, a missing picture, a Min above its Max.
  std::string text;
  {
    // The block closes the input before the same file is opened again for writing.
    std::ifstream in(project);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // 14 is the length of the key with its two quotes. The misspelt key is just as long, so the rest
  // of the line does not move.
  text.replace(text.find("\"screen_width\""), 14, "\"screen_widht\"");
  std::ofstream(project) << text;
  const auto picture = dir / "tree" / "Morvantis" / "Morvantis_1280.bmp";
  // remove() returns false if there was nothing to delete, so this also proves that the picture
  // was in the demo.
  ASSERT_TRUE(std::filesystem::remove(picture));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "tree" / "Morvantis" / "Morvantis.mdb").c_str(), &db), SQLITE_OK);
  // The inner query picks one row, the first of machine M2, so the damage adds exactly one
  // problem. Min 300 above Max 100 is what the check has to find.
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE PRESET_DEFS SET Min = 300, Max = 100 WHERE rowid = "
                         "(SELECT min(rowid) FROM PRESET_DEFS WHERE machine_type = 'M2')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The program below opens the database in a process of its own, so the test's connection is
  // closed before that.
  sqlite3_close(db);

  auto [status, out] = checkRun(project);
  EXPECT_EQ(status, 1);
  EXPECT_NE(
      out.find(project + ":12:3: unknown key \"screen_widht\"; did you mean \"screen_width\"?\n"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find(picture.string() + ": picture missing (background"), std::string::npos) << out;
  EXPECT_NE(out.find("Morvantis.mdb: PRESET_DEFS row "), std::string::npos) << out;
  EXPECT_NE(out.find("(M2, Ch1.M2_T_status<.mM2_st_ein_soll_1>): "), std::string::npos) << out;
  // The count is checked as well: one each for the key, the picture and the limits, and nothing
  // beyond them.
  EXPECT_NE(out.find(project + ": 3 problem(s)\n"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

TEST(StationCheck, ListsFiveMistakesOfTheProjectInOneRunAndGoesOnToTheTree) {
  const std::string demo = MORVANTIS_DEMO;
  auto dir = std::filesystem::temp_directory_path() / "morvantis-check-five";
  std::filesystem::remove_all(dir);
  std::filesystem::copy(demo, dir, std::filesystem::copy_options::recursive);
  const std::string project = (dir / "line.json").string();
  std::string text;
  {
    std::ifstream in(project);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // One misspelt key, two words in place of numbers and two numbers out of range. They stand in
  // different parts of the project, so a check that stopped at the first would miss the rest.
  const std::pair<const char*, const char*> mistakes[] = {
      {"\"screen_width\"", "\"screen_widht\""},
      {"\"permission\": 1", "\"permission\": \"one\""},
      {"\"cams\": 20", "\"cams\": 99"},
      {"\"pace_ms\": 200", "\"pace_ms\": -5"},
      {"\"idle_logout_s\": 300", "\"idle_logout_s\": \"long\""},
  };
  for (const auto& [from, to] : mistakes) {
    // If the demo no longer contains the text, the test stops here and names it, instead of
    // counting too few problems later.
    ASSERT_NE(text.find(from), std::string::npos) << from;
    text.replace(text.find(from), std::string(from).size(), to);
  }
  std::ofstream(project) << text;
  const auto picture = dir / "tree" / "Morvantis" / "Morvantis_1280.bmp";
  // A sixth problem outside the project file: it is found only if the check goes on to the tree in
  // spite of the mistakes before it.
  ASSERT_TRUE(std::filesystem::remove(picture));

  auto [status, out] = checkRun(project);
  EXPECT_EQ(status, 1);
  std::istringstream lines(out);
  std::vector<std::string> ofProject;
  // Collects the lines that begin with the project's path and a colon. The closing line with the
  // number of problems begins the same way and has to be left out, or six would be counted.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(project + ":", 0) == 0 && line.find(" problem(s)") == std::string::npos)
      ofProject.push_back(line);
  ASSERT_EQ(ofProject.size(), 5u) << out;
  for (const char* says : {"unknown key \"screen_widht\"", "\"permission\": a whole number",
                           "\"cams\": a whole number from 0 to 40", "\"pace_ms\": a whole number",
                           "\"idle_logout_s\": a whole number"})
    EXPECT_NE(out.find(says), std::string::npos) << says << "\n" << out;
  for (const std::string& line : ofProject) {  // FILE:LINE:COLUMN: what was expected
    // Skips the path and its colon and reads the rest: "12:3: unknown key" gives row 12, a colon,
    // column 3 and a colon. Should a number be missing, the stream fails and the check below with
    // it.
    std::istringstream where(line.substr(project.size() + 1));
    int row = 0, column = 0;
    char colon = 0, second = 0;
    where >> row >> colon >> column >> second;
    EXPECT_TRUE(where && row > 0 && colon == ':' && column > 0 && second == ':') << line;
  }
  EXPECT_NE(out.find(picture.string() + ": picture missing"), std::string::npos) << out;
  // Five mistakes of the project and the missing picture make six.
  EXPECT_NE(out.find(project + ": 6 problem(s)\n"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

// Drives the simulated PLC without a station. It is stepped by hand, and what it publishes reaches
// the callback when the dispatcher runs its pending work, so the test decides when each happens.
TEST(SimulatedPlc, KeepsSetValuesAndDropsLinksForAMoment) {
  Dispatcher d{Clock::real()};
  SimulatedPlcConfig c;
  c.machines = {{"M1", 4, false, {1, 2, 3, 4, 5, 6}}};
  c.pace = std::chrono::milliseconds(0);
  // A link drop every 10 cycles gives the 30 steps below several chances to show one.
  c.linkDropEvery = 10;
  SimulatedPlc plc(c, d);
  std::map<std::string, Value> seen;
  std::vector<Value> kon;
  std::string konName = names::status("M1", names::Kanal::Eingang, names::Glied::Kon, 1);
  int publications = 0;
  // seen holds the latest value of each name, while kon keeps the whole history of one flag, since
  // the order of its changes matters at the end.
  plc.start([&](const std::string& n, const Value& v) {
    seen[n] = v;
    ++publications;
    if (n == konName) kon.push_back(v);
  });
  // The list 1 to 6 in the configuration gives the set-points: the third starts as 3.
  EXPECT_EQ(plc.read(names::sollwert("M1", 3)).toInt32(), 3);
  plc.write(names::sollwert("M1", 3), Value::integer(77));
  d.runPending();
  EXPECT_EQ(plc.read(names::sollwert("M1", 3)).toInt32(), 77);
  // A status value is the PLC's own to set; writing one from outside must be refused with a
  // Failure and not be ignored.
  EXPECT_THROW(plc.write(names::status("M1", names::Kanal::Eingang, names::Glied::Ist, 1),
                         Value::integer(1)),
               Failure);

  for (int i = 0; i < 30; ++i) {
    plc.step();
    // Counted after the step and before the delivery, so the difference is what this one cycle
    // published.
    int before = publications;
    d.runPending();
    EXPECT_LE(publications - before, 30);  // only what changed
  }
  // The value written has outlived 30 cycles and the link drops among them; the simulation did not
  // put back its own 3.
  EXPECT_EQ(seen[names::sollwert("M1", 3)].toInt32(), 77);
  // The not-received flag went True and came back to False.
  auto firstTrue = std::find_if(kon.begin(), kon.end(), [](const Value& v) { return v.toBool(); });
  // The second search starts from this position, so it has to be a real one. Starting there proves
  // the order: a False after the True, not one from before the drop.
  ASSERT_NE(firstTrue, kon.end());
  EXPECT_NE(std::find_if(firstTrue, kon.end(), [](const Value& v) { return !v.toBool(); }),
            kon.end());
  // The callback refers to locals declared after plc, which are destroyed before it, so the PLC is
  // stopped while they still exist.
  plc.stop();
}

}  // namespace
}  // namespace morvantis::hmi::test

namespace morvantis::hmi::test {
namespace {

TEST_F(StationTest, RightToLeftLanguageMirrorsTheControlsNotThePanel) {
  start([](Project& p) { p.language = "ar"; });
  EXPECT_TRUE(station_->host().store().held(names::kArabisch).toBool());
  FooterWidget* footer = station_->view()->footer();
  // In a left-to-right language key 1 would be on the left; here it has to lie to the right of key
  // 11.
  EXPECT_GT(footer->key(1).geometry().x(), footer->key(11).geometry().x());
  // The panel keeps its own layout: set-point field 1 stays in the left column.
  EXPECT_LT(PanelView::pixels(element("Sollwert", 1)).x(),
            PanelView::pixels(element("Sollwert", 2)).x());
  // Its captions run right to left from their right edge.
  auto& caption = static_cast<LanguageCaption&>(element("BeschriftungEingang"));
  EXPECT_GE(caption.Alignment(), 3);
}

// What a person reads comes first; the panel's markers last.
TEST(ErrorLog, LinesReadTimeProcedureDescriptionSourceThenReport) {
  struct Case {
    double code;
    const char* description;
    const char* source;
    const char* text;
    const char* line;
  };
  // The procedure's name is what follows the last marker: "###F:0###LadeBild" gives LadeBild. An
  // empty source is written as "-". A text without markers has no procedure, so that place gets
  // "-" too, and the report at the end is left out.
  const Case cases[] = {
      {53, "File not found", "Runtime", "###U:### ###B:false### ###F:0###LadeBild",
       "T  LadeBild  File not found (error 53)  source: Runtime  report: ###U:### ###B:false### "
       "###F:0###LadeBild"},
      {6, "Overflow", "", "###U:M1### ###B:true### ###F:3###PosObjekt",
       "T  PosObjekt  Overflow (error 6)  source: -  report: ###U:M1### ###B:true### "
       "###F:3###PosObjekt"},
      // The host's own reports carry their description as their text.
      {53, "Footer picture missing", "Footer", "Footer picture missing",
       "T  -  Footer picture missing (error 53)  source: Footer"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorLog::line("T", c.code, c.description, c.source, c.text), c.line);
}

TEST(ErrorLog, ReportsGoStampedToTheStateFolder) {
  auto dir = std::filesystem::temp_directory_path() / "morvantis-hmi-state";
  // Starts without an old log; otherwise the first two lines read below might come from an earlier
  // run.
  std::filesystem::remove_all(dir);
  // Has to be set before defaultPath() is called, which is expected to build the path from it: the
  // state folder, then morvantis, then errors.log.
  setenv("XDG_STATE_HOME", dir.c_str(), 1);
  std::string path = ErrorLog::defaultPath();
  EXPECT_EQ(path, (dir / "morvantis" / "errors.log").string());
  ErrorLog log(path, Clock::real());
  int heard = 0;
  Subscription heardReport = log.onReport.listen([&] { ++heard; });
  log.report(53, "File not found", "Runtime", "###U:### LadeBild", true);
  log.report(6, "Overflow", "", "###U:### PosObjekt", false);
  EXPECT_EQ(log.count(), 2);
  EXPECT_EQ(heard, 2);
  // The log is still open while the file is read, so a report has to be in the file by the time
  // report() returns.
  std::ifstream in(path);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // Searched for and not compared as a whole, because the line starts with the real time. The
  // blank between marker and name is not taken into the name.
  EXPECT_NE(first.find("  LadeBild  File not found (error 53)  source: Runtime  report: ###U:### "
                       "LadeBild"),
            std::string::npos)
      << first;
  // A date with a four-digit year has its first dash at index 4.
  EXPECT_EQ(first[4], '-');  // 2026-...
  EXPECT_NE(second.find("  PosObjekt  Overflow (error 6)  source: -  report: ###U:### PosObjekt"),
            std::string::npos)
      << second;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace morvantis::hmi::test

namespace morvantis::hmi::test {
namespace {

// Ctrl+Q ends the station from wherever the focus is, for whom key 11
// would; the program then leaves its event loop when its last window closed.
TEST_F(StationTest, CtrlQClosesTheStationFromTheKeypadToo) {
  start([](Project& p) { p.mayQuit = true; });
  for (bool keypad : {false, true}) {
    SCOPED_TRACE(keypad ? "keypad open" : "panel");
    // The second round uses the same station: closing it only hid the window, so it is shown
    // again.
    if (!station_->isVisible()) station_->show();
    QApplication::setActiveWindow(station_.get());
    QWidget* target = station_.get();
    if (keypad) {
      // In this round the key press goes to the keypad itself, so it has to work even when the
      // station's window is not the one that receives it.
      click(element("Sollwert", 1));
      ASSERT_TRUE(station_->view()->inputMask(false));
      target = station_->view()->inputMask(false);
    }
    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(station_->isVisible());
  }
}

// A kiosk station below level 5 without may_quit: Ctrl+Q leaves it running.
TEST_F(StationTest, CtrlQLeavesAKioskStationRunning) {
  // adjust runs after start() has set level 5, so this 0 is what the station gets.
  start([](Project& p) { p.passwordLevel = 0; });
  // Makes sure of the condition first: if quitting were allowed, the check at the end would say
  // nothing about the kiosk.
  ASSERT_FALSE(station_->mayQuit());
  station_->show();
  QApplication::setActiveWindow(station_.get());
  QTest::keyClick(station_.get(), Qt::Key_Q, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(station_->isVisible());
}

// The preset database a project names: a file beside it, or the plant
// database by a connection string that holds no password.
TEST(Project, TheDatabaseIsAFileOrThePlantNeverAPassword) {
  auto dir = std::filesystem::temp_directory_path() / "morvantis-project-database";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "tree");
  std::ofstream(dir / "de.json") << "{\"texts\": {}}";
  auto project = [&](const std::string& database) {
    return "{\n  \"tree\": \"tree\",\n  \"machines\": [ { \"designation\": \"M1\" } ],\n"
           "  \"languages\": { \"de\": \"de.json\" },\n  \"plc\": { \"simulated\": {} },\n"
           "  \"database\": " +
           database + "\n}\n";
  };
  // A project either loads with the given kind and target or is refused with the given error;
  // plant and target are not looked at in a refused case. A file name is resolved against the
  // project's folder, while a connection string is kept as it was written.
  struct Case {
    std::string database;
    bool plant;
    std::string target, error;
  } cases[] = {
      {"{ \"sqlite\": \"presets.db\" }", false, (dir / "presets.db").string(), ""},
      {"{ \"postgresql\": \"service=morvantis\" }", true, "service=morvantis", ""},
      {"{ \"postgresql\": \"host=db password=secret\" }", true, "",
       ":6:17: database URL: a password does not belong in it; put it in libpq's password file "
       "(~/.pgpass or PGPASSFILE) or PGPASSWORD"},
      {"{ \"mysql\": \"x\" }", false, "",
       ":6:3: \"database\": { \"sqlite\": FILE } or { \"postgresql\": \"service=NAME\" } "
       "expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    const std::string path = (dir / "project.json").string();
    std::ofstream(path) << project(c.database);
    auto load = loadProject(path);
    if (!c.error.empty()) {
      ASSERT_FALSE(load);
      EXPECT_EQ(load.error().text(), path + c.error);
      // A refused load holds no project, so the checks below must not touch it.
      continue;
    }
    ASSERT_TRUE(load) << load.error().text();
    // database is optional in a loaded project, so its presence is checked before it is
    // dereferenced.
    ASSERT_TRUE(load->database);
    EXPECT_EQ(load->database->plant(), c.plant);
    EXPECT_EQ(load->database->target, c.target);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace morvantis::hmi::test

namespace morvantis::hmi::test {
namespace {

// A machine number that is no number is reported, not ignored; the panel
// stays the one it was.
TEST_F(StationTest, AMachineThatIsNoNumberIsReportedAndThePanelKept) {
  start();
  // Both counts are taken before the change, so the test does not depend on how many reports the
  // start itself made.
  const int before = station_->panelsCreated();
  const int reports = station_->errors().count();
  // Set directly in the station's store, since the machine key would put a proper number there.
  station_->host().store().set(names::kAktuelleMaschine, Value("two"));
  ASSERT_TRUE(waitFor([&] { return station_->errors().count() > reports; }));
  EXPECT_NE(station_->errors().last().find(names::kAktuelleMaschine), std::string::npos)
      << station_->errors().last();
  // Checked after the report has arrived. Earlier, an equal count might only mean that the station
  // had not yet reacted.
  EXPECT_EQ(station_->panelsCreated(), before);
}

}  // namespace
}  // namespace morvantis::hmi::test
