// Every screen of the station in each demo language and at each width: its
// texts exist, it reads in the language's direction, fits the width and is
// left with a key a finger can hit.
#include <QPushButton>
#include <set>

#include "hosts/hmi/screens/screen.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

struct Look {
  const char* language;
  int width;
};

class ScreensLook : public StationTest, public ::testing::WithParamInterface<Look> {};

TEST_P(ScreensLook, EveryScreenHasItsTextsDirectionAndBackKey) {
  const Look look = GetParam();
  start([&](Project& p) {
    p.language = look.language;
    p.screenWidth = look.width;
  });
  std::set<std::string> missing;
  station_->host().texts().onMissing = [&](const std::string& key) { missing.insert(key); };
  const bool rtl = std::string(look.language) == "ar";
  ASSERT_FALSE(station_->screenIds().empty());
  for (const std::string& id : station_->screenIds()) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(station_->showScreen(id));
    QImage img = shot();
    Screen* s = station_->shownScreen();
    EXPECT_EQ(img.width(), look.width);
    EXPECT_FALSE(s->title().isEmpty());
    EXPECT_EQ(s->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_LE(s->geometry().right(), look.width);
    QPushButton& back = station_->screenFrame()->backKey();
    EXPECT_GE(back.height(), ScreenFrame::pixelsOf(back, 9));
    EXPECT_GE(back.width(), ScreenFrame::pixelsOf(back, 9));
    // The back key sits where reading starts.
    EXPECT_EQ(back.mapTo(station_.get(), QPoint(0, 0)).x() < look.width / 2, !rtl);
    station_->showPanel();
  }
  station_->host().texts().onMissing = nullptr;
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

INSTANTIATE_TEST_SUITE_P(Demo, ScreensLook,
                         ::testing::Values(Look{"de", 800}, Look{"de", 1024}, Look{"de", 1280},
                                           Look{"en", 800}, Look{"en", 1024}, Look{"en", 1280},
                                           Look{"ar", 800}, Look{"ar", 1024}, Look{"ar", 1280}),
                         [](const ::testing::TestParamInfo<Look>& i) {
                           return std::string(i.param.language) + std::to_string(i.param.width);
                         });

}  // namespace
}  // namespace morvantis::hmi::test
