// A bit picture the tree lacks: its place is marked with a crossed box, the
// event list names the file once with a count, and the panel's message
// reaches the operator as ever.
#include <filesystem>

#include "hosts/hmi/station_events.h"
#include "panel/names.h"
#include "station/events/event_log.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

using Mark = PanelView::Mark;

class PictureFaultsTest : public StationTest {
 protected:
  Image& bit(int i) { return static_cast<Image&>(element("EingangLinks", i)); }
  void show(int value) {
    station_->host().store().set(names::status("M1", names::Kanal::Eingang, names::Glied::Ist, 1),
                                 Value::integer(value));
    station_->afterEvent();
  }
  // How often the one entry of the missing file counts it.
  int counted() {
    std::vector<const Event*> found = pictureEvents();
    EXPECT_EQ(found.size(), 1u);
    if (found.empty()) return 0;
    const std::string& t = found[0]->text;
    const auto open = t.rfind("  (");
    return open == std::string::npos ? 1 : std::stoi(t.substr(open + 3));
  }
  std::vector<const Event*> pictureEvents() {
    std::vector<const Event*> found;
    for (const Event* e : station_->events()->log().newestFirst())
      if (e->kind == Event::Kind::Message && e->text.find("Morvantis_1_") != std::string::npos)
        found.push_back(e);
    return found;
  }
};

TEST_F(PictureFaultsTest, AMissingBitOnPictureIsACrossedBoxAndOneCountedEvent) {
  for (const char* width : {"800", "1024", "1280"})
    std::filesystem::remove(dir_ / "tree" / "Morvantis" /
                            (std::string("Morvantis_1_") + width + ".gif"));
  start();
  show(0);
  const int before = counted();  // the other status bytes ask for it at start
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(station_->view()->marked(bit(i), Mark::NoPicture)) << i;
  const QImage off = shot();

  show(0b00000101);
  const QImage on = shot();
  for (int i = 0; i < 8; ++i) {
    const bool set = (0b00000101 >> i) & 1;
    EXPECT_EQ(station_->view()->marked(bit(i), Mark::NoPicture), set) << i;
    const QRect r = PanelView::pixels(bit(i));
    ASSERT_GT(r.width(), 4);
    if (!set) {
      EXPECT_EQ(on.copy(r), off.copy(r)) << i;  // its off picture as before
      continue;
    }
    // The box's corners and its centre, where the diagonals cross, are red;
    // the ground beside the lines is light.
    for (QPoint p : {r.topLeft(), r.bottomRight(), r.center()}) {
      const QColor c = on.pixelColor(p);
      EXPECT_GT(c.red(), 150) << i << " at " << p.x() << "," << p.y();
      EXPECT_LT(c.green(), 80) << i;
    }
    EXPECT_GT(on.pixelColor(r.center() + QPoint(0, r.height() / 4)).lightness(), 200) << i;
  }

  // One event for the file, counting each time a bit asked for it.
  EXPECT_EQ(counted(), before + 2);
  show(0);
  show(0b00001000);  // asked for again later, after other events
  EXPECT_EQ(counted(), before + 3);
  EXPECT_TRUE(station_->view()->marked(bit(3), Mark::NoPicture));
  EXPECT_FALSE(station_->view()->marked(bit(0), Mark::NoPicture));  // off again: its picture

  // The panel's own messages, to the operator as before: one per load.
  ASSERT_TRUE(waitFor([&] { return messages_.size() >= 1; }));
  EXPECT_TRUE(messages_[0].contains(QStringLiteral("Morvantis_1_"))) << messages_[0].toStdString();
}

// A tree with every picture: nothing is marked.
TEST_F(PictureFaultsTest, ACompleteTreeMarksNothing) {
  start();
  for (int v : {0, 0xFF, 0x5A}) {
    show(v);
    for (Element* e : station_->panel()->elements()) {
      if (e->kind() != ElementKind::Image) continue;
      EXPECT_FALSE(station_->view()->marked(*e, Mark::NoPicture)) << e->displayName() << v;
    }
  }
}

}  // namespace
}  // namespace morvantis::hmi::test
