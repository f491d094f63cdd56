// The demo's OK and ESC metafiles as libwmf draws them: both keys of the
// pending state carry the same text, so their pictures tell them apart.
#include <gtest/gtest.h>

#include "hosts/hmi/wmf_picture.h"

namespace morvantis::hmi::test {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb at(const Picture& p, double fx, double fy) {
  auto x = static_cast<std::size_t>(fx * p.width), y = static_cast<std::size_t>(fy * p.height);
  const std::uint8_t* px = &p.pixels[(y * static_cast<std::size_t>(p.width) + x) * 4];
  return {px[0], px[1], px[2]};
}

TEST(DemoKeyPictures, OkIsAGreenDiscWithAWhiteCheckAndEscARedDiscWithAWhiteCross) {
  struct Case {
    const char* file;
    bool green;
    // A point on the white mark and one on the disc beside it.
    double markX, markY, discX, discY;
  } cases[] = {
      {"OK.wmf", true, 0.45, 0.60, 0.50, 0.15},
      {"ESC.wmf", false, 0.50, 0.50, 0.50, 0.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string file = std::string(MORVANTIS_DEMO) + "/tree/Standard/" + c.file;
    PictureHandle pic;
    ASSERT_NO_THROW(pic = renderWmf(file, c.file, 96, 96));
    Rgb mark = at(*pic, c.markX, c.markY);
    EXPECT_GT(std::min({mark.r, mark.g, mark.b}), 200);
    Rgb disc = at(*pic, c.discX, c.discY);
    if (c.green) {
      EXPECT_GT(disc.g, disc.r + 60);
    } else {
      EXPECT_GT(disc.r, disc.g + 80);
    }
  }
}

}  // namespace
}  // namespace morvantis::hmi::test
