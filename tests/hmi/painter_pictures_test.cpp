// Pictures decoded straight into the painter's layout show the very pixels
// that decoding to RGBA and converting with Qt gave, for every kind of
// picture file in a station's tree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "files/pictures/picture_files.h"
#include "hosts/hmi/qt_pictures.h"
#include "picture_fixtures.h"
#include "picture_variants.h"

namespace morvantis::hmi::test {
namespace {

namespace fs = std::filesystem;
using morvantis::test::Variant;

// What the station showed before: the RGBA decoding converted by Qt, an
// opaque picture as RGB32.
QImage convertedByQt(const Picture& rgba) {
  const QImage wrapped(rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4,
                       QImage::Format_RGBA8888);
  QImage img = wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  bool opaque = true;
  for (std::size_t i = 3; i < rgba.pixels.size(); i += 4) opaque = opaque && rgba.pixels[i] == 255;
  return opaque ? img.convertToFormat(QImage::Format_RGB32) : img;
}

void expectSame(const QImage& got, const QImage& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  EXPECT_EQ(got.format(), expected.format()) << what;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) {
      QRgb a, b;
      std::memcpy(&a, got.constScanLine(y) + 4 * x, 4);
      std::memcpy(&b, expected.constScanLine(y) + 4 * x, 4);
      if (a != b) {
        ADD_FAILURE() << what << ": (" << x << ", " << y << ") is " << std::hex << a << ", was "
                      << b;
        return;
      }
    }
}

class PainterPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvantis-painter-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(PainterPictures, ShowTheColoursOfTheRgbaDecodingConvertedByQt) {
  for (auto variants : {morvantis::test::bitmapVariants(), morvantis::test::gifVariants()})
    for (const Variant& v : variants) {
      fs::path file;
      if (!morvantis::test::makeVariant(v, dir_, file)) continue;
      const auto bytes = morvantis::test::readBytes(file);
      auto rgba = PictureFiles::decode(bytes, v.name);
      auto painted = PictureFiles::decode(bytes, v.name, PixelLayout::Premultiplied);
      ASSERT_TRUE(rgba && painted) << v.name;
      const QImage expected = convertedByQt(*rgba);
      auto fromRgba = std::make_shared<const Picture>(std::move(*rgba));
      auto forPainter = std::make_shared<const Picture>(std::move(*painted));
      ImageCache images;
      expectSame(images.image(forPainter), expected, std::string(v.name) + " for the painter");
      // Shown from the decoded pixels themselves, not a copy of them.
      EXPECT_EQ(images.image(forPainter).constBits(), forPainter->pixels.data()) << v.name;
      // A picture in RGBA (as a metafile is) is laid out the same.
      expectSame(images.image(fromRgba), expected, std::string(v.name) + " from RGBA");
    }
}

TEST_F(PainterPictures, AnImageKeepsThePixelsItShowsAfterThePictureIsLetGo) {
  fs::path file;
  const Variant& eightBits = morvantis::test::bitmapVariants()[6];
  ASSERT_EQ(std::string(eightBits.name), "win3_8");
  ASSERT_TRUE(morvantis::test::makeVariant(eightBits, dir_, file));
  auto painted = PictureFiles::decode(morvantis::test::readBytes(file), file.string(),
                                      PixelLayout::Premultiplied);
  ASSERT_TRUE(painted);
  auto picture = std::make_shared<const Picture>(std::move(*painted));
  ASSERT_EQ(picture->layout, PixelLayout::Opaque);
  const QImage expected = QImage(picture->pixels.data(), picture->width, picture->height,
                                 picture->width * 4, QImage::Format_RGB32)
                              .copy();
  QImage kept;
  {
    ImageCache images;
    kept = images.image(picture);
    picture.reset();
    // Another picture while the first is held by nobody but its image.
    auto other = std::make_shared<const Picture>(*PictureFiles::decode(
        morvantis::test::readBytes(file), file.string(), PixelLayout::Premultiplied));
    (void)images.image(other);
  }
  expectSame(kept, expected, "kept");
}

}  // namespace
}  // namespace morvantis::hmi::test
