// Messages hold the panel instead of stacking: a tree with a missing bit
// picture, whose every set bit asks for a box.
#include <QProcess>
#include <QRegularExpression>
#include <fstream>

#include "hosts/hmi/touch_dialog.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

namespace fs = std::filesystem;

TouchDialog* openBox() {
  return dynamic_cast<TouchDialog*>(QApplication::activeModalWidget());
}

int openBoxes() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<TouchDialog*>(w) && w->isVisible()) ++n;
  return n;
}

class MessageTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    closer_.stop();  // the test answers the boxes itself
    for (const char* width : {"800", "1024", "1280"})
      fs::remove(dir_ / "tree" / "Morvantis" / (std::string("Morvantis_1_") + width + ".gif"));
  }
};

TEST_F(MessageTest, AMissingBitPictureOpensOneBoxThatCountsAndHoldsThePanel) {
  start();
  // The first drawing of the set bits asks for the missing picture several
  // times: one box counts them.
  TouchDialog* box = openBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(openBoxes(), 1);
  // Counted in the station's language (the demo runs in German).
  EXPECT_TRUE(box->text().contains(QRegularExpression(QStringLiteral("\\(\\d+-mal\\)"))))
      << box->text().toStdString();
  EXPECT_TRUE(station_->messages().holding());

  // Twenty bit changes while the box is open wait for it, merged per
  // variable: no box stacks on it and nothing reaches the panel.
  auto words = [this] {
    std::vector<std::string> c;
    for (const char* row : {"EingangIstwert", "AusgangIstwert", "MerkerIstwert"})
      for (int j = 1; j <= 3; ++j) c.push_back(static_cast<Label&>(element(row, j)).caption());
    return c;
  };
  auto shown = words();
  // What the station read at start on a worker (the trend bands' limits)
  // waits for the box as well.
  station_->host().limitsReader().drain();
  const std::size_t before = station_->host().dispatcher().queued();
  for (int i = 0; i < 20; ++i) {
    station_->simulatedPlc()->step();
    station_->pump();
    QApplication::processEvents();
  }
  EXPECT_EQ(openBoxes(), 1);
  EXPECT_EQ(openBox(), box);
  EXPECT_EQ(words(), shown);
  EXPECT_LE(station_->host().dispatcher().queued(), before + 1u);

  // Closing delivers what changed once; each box that follows is one more
  // event's worth, and the boxes end when the PLC stands still.
  int boxes = 1;
  while (TouchDialog* b = openBox()) {
    ASSERT_LE(boxes, 3) << "boxes keep coming after the PLC stopped";
    b->accept();
    QApplication::processEvents();
    if (openBox()) ++boxes;
  }
  EXPECT_FALSE(station_->messages().holding());
  EXPECT_NE(words(), shown) << "what changed meanwhile reached the panel";

  // The panel takes input again.
  click(element("PosBeschrLab", 3));
  EXPECT_TRUE(element("Rahmen").visible());

  // Every message reached the error log as well.
  std::ifstream log(dir_ / "errors.log");
  std::string all((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(all.find("  Message  "), std::string::npos);
}

TEST_F(MessageTest, AScreenshotRunWritesMessagesToStandardErrorAndReturns) {
  QProcess hmi;
  QStringList args{QString::fromStdString((dir_ / "line.json").string()), "--screenshot",
                   QString::fromStdString((dir_ / "shot.png").string())};
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_STATE_HOME", QString::fromStdString((dir_ / "state").string()));
  hmi.setProcessEnvironment(env);
  hmi.start(QString::fromStdString(MORVANTIS_HMI), args);
  ASSERT_TRUE(hmi.waitForFinished(60000)) << "the screenshot run did not return";
  EXPECT_EQ(hmi.exitCode(), 0) << hmi.readAllStandardError().toStdString();
  EXPECT_TRUE(fs::exists(dir_ / "shot.png"));
  EXPECT_TRUE(hmi.readAllStandardError().contains("message: "));
}

}  // namespace
}  // namespace morvantis::hmi::test
