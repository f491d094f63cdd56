/*
 * Checks the picture decoder against ImageMagick on a list of bitmap and GIF variants. For each
 * variant the fixture makes a file, confirms from its header facts that it is the variant meant,
 * and compares the decoded pixels. The same file is then cut short and damaged byte by byte, and
 * every such copy must give an error. A separate test covers loading by path, where failure
 * arrives as an exception and not as a returned error.
 */
#include "files/pictures/picture_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "picture_fixtures.h"
#include "picture_variants.h"
#include "platform/failure.h"

namespace morvantis {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Variant;

class PictureVariants : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvantis-pictures-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in pattern, so dir_ can only be taken from it
    // afterwards.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Makes the variant's file; false (with a failure) when it cannot.
  bool make(const Variant& v, fs::path& file, std::function<std::string(const Bytes&)> facts) {
    if (!test::makeVariant(v, dir_, file)) return false;
    // Facts that differ are recorded as a failure, but the file is still compared and damaged.
    EXPECT_EQ(facts(test::readBytes(file)), v.facts) << v.name;
    return true;
  }

  // Our decoding against ImageMagick's of the same file, pixel for pixel. A
  // pixel both see as fully transparent has no colour to compare.
  void compare(const Variant& v, const fs::path& file) {
    test::Decoded expected;
    ASSERT_TRUE(test::decodeWithImageMagick(file, expected)) << v.name;
    auto got = PictureFiles::decode(test::readBytes(file), file.string());
    ASSERT_TRUE(got) << v.name << ": " << got.error().text();
    // Sizes are asserted before the loop, because it indexes ImageMagick's bytes by the length of
    // ours.
    ASSERT_EQ(got->width, expected.width) << v.name;
    ASSERT_EQ(got->height, expected.height) << v.name;
    ASSERT_EQ(got->pixels.size(), expected.rgba.size()) << v.name;
    int wrong = 0;
    std::string first;
    // Four bytes make a pixel, alpha last. With a width of 10, i = 92 is pixel 23, reported as (3,
    // 2).
    for (std::size_t i = 0; i < got->pixels.size(); i += 4) {
      const std::uint8_t* a = got->pixels.data() + i;
      const std::uint8_t* b = expected.rgba.data() + i;
      const bool same = (a[3] == 0 && b[3] == 0) || std::equal(a, a + 4, b);
      if (same) continue;
      // Only the first difference is spelled out; the rest are just counted, which keeps the
      // message short for a picture that is wrong throughout.
      if (wrong++ == 0) {
        const std::size_t px = i / 4;
        first = "(" + std::to_string(px % static_cast<std::size_t>(got->width)) + ", " +
                std::to_string(px / static_cast<std::size_t>(got->width)) + ") is " +
                std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]) +
                " " + std::to_string(a[3]) + ", ImageMagick has " + std::to_string(b[0]) + " " +
                std::to_string(b[1]) + " " + std::to_string(b[2]) + " " + std::to_string(b[3]);
      }
    }
    EXPECT_EQ(wrong, 0) << v.name << ": " << wrong << " pixels differ; first " << first;
  }

  // Every cut of the file short of its end fails with its name, and so do
  // headers that contradict themselves.
  // `needed` bytes must be there: the file, or its first frame.
  void failsCleanly(const Variant& v, const fs::path& file, std::size_t needed,
                    const std::vector<std::pair<std::size_t, std::uint8_t>>& corruptions) {
    const Bytes whole = test::readBytes(file);
    // For needed = 100 the cuts are 0, 1, 10, 20, 50 and 91 bytes. needed must be at least 20 and
    // no more than the file's length, or a cut would run past the end of whole.
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(10), std::size_t(20),
                            needed / 2, needed - 9}) {
      Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      auto got = PictureFiles::decode(part, "cut.bmp");
      EXPECT_FALSE(got) << v.name << " cut to " << cut << " bytes decodes";
      if (!got) {
        EXPECT_EQ(got.error().file, "cut.bmp");
      }
    }
    for (auto [at, byte] : corruptions) {
      // A fresh copy each time, so one wrong byte alone has to cause the error.
      Bytes bad = whole;
      bad.at(at) = byte;
      EXPECT_FALSE(PictureFiles::decode(bad, "bad"))
          << v.name << " with byte " << at << " = " << int(byte) << " decodes";
    }
  }

  fs::path dir_;
};

TEST_F(PictureVariants, BitmapsDecodeAsImageMagickDecodesThem) {
  for (const Variant& v : test::bitmapVariants()) {
    fs::path file;
    if (!make(v, file, test::bitmapFacts)) continue;
    compare(v, file);
    // A 12-byte core header has planes at 22 and bits per pixel at 24, where longer headers have
    // them at 26 and 28. It has no compression field, so its fourth damage goes to the low byte of
    // the pixel offset at 10. Byte 13 is the high byte of that offset: 0x7F there puts the pixels
    // some two billion bytes in, far past the file.
    const bool core = std::string(v.facts).starts_with("header 12 ");
    // Header size, planes, bits per pixel, compression, pixel offset.
    failsCleanly(v, file, fs::file_size(file),
                 {{14, 99},
                  {core ? 22u : 26u, 2},
                  {core ? 24u : 28u, 7},
                  {core ? 10u : 30u, core ? 0xFF : 9},
                  {13, 0x7F}});
  }
}

TEST_F(PictureVariants, GifsDecodeTheirFirstFrameAsImageMagickDoes) {
  for (const Variant& v : test::gifVariants()) {
    fs::path file;
    if (!make(v, file, test::gifFacts)) continue;
    compare(v, file);
    // The signature, and a first code size no GIF has.
    const test::GifFrame frame = test::firstGifFrame(test::readBytes(file));
    // Cuts are measured from the end of the first frame, since a file cut after it still holds all
    // that is decoded. GIF's LZW codes are at most 12 bits long, which rules out 13.
    failsCleanly(v, file, frame.end, {{1, 'X'}, {frame.codeSizeAt, 13}});
  }
}

TEST(PictureFiles, TellsAMissingFileFromOneThatDoesNotDecode) {
  PictureFiles pictures;
  try {
    pictures.load("/nonexistent/x.bmp", "x.bmp");
    FAIL() << "loads a missing file";
  } catch (const Failure& f) {
    // The message must name the path and say it can not be read, so a decoding error would not
    // pass here.
    EXPECT_NE(std::string(f.what()).find("'/nonexistent/x.bmp' can not be read"), std::string::npos)
        << f.what();
  }
  EXPECT_THROW(pictures.load("", "x.bmp"), Failure);
}

}  // namespace
}  // namespace morvantis
