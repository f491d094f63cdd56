#include "hostkit/pictures/picture_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "picture_fixtures.h"
#include "platform/failure.h"

namespace morvantis {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A seeded plasma of 37 x 23: an odd width pads every row, and it has far
// more colours than eight bits hold.
const char* const kSource = "-size 37x23 -seed 7 plasma:fractal";

struct Variant {
  const char* name;
  const char* make;  // convert arguments between the source and the file
  std::function<Bytes(const Bytes&)> rewrite;
  const char* facts;  // what the file's header says it is
};

Bytes same(const Bytes& b) {
  return b;
}

const Variant kBitmaps[] = {
    {"os2_1", "-colors 2 +dither -type palette BMP2:", same, "header 12 bits 1"},
    {"os2_4", "-colors 12 +dither -type palette BMP2:", same, "header 12 bits 4"},
    {"os2_8", "-colors 200 +dither -type palette BMP2:", same, "header 12 bits 8"},
    {"os2_24", "-type truecolor BMP2:", same, "header 12 bits 24"},
    {"win3_1", "-colors 2 +dither -type palette BMP3:", same, "header 40 bits 1 compression 0"},
    {"win3_4", "-colors 12 +dither -type palette -compress none BMP3:", same,
     "header 40 bits 4 compression 0"},
    {"win3_8", "-colors 200 +dither -type palette -compress none BMP3:", same,
     "header 40 bits 8 compression 0"},
    {"win3_16_555", "-define bmp:subtype=RGB555 BMP:",
     [](const Bytes& b) { return test::win3Header(b, false); }, "header 40 bits 16 compression 0"},
    {"win3_16_555_masks", "-define bmp:subtype=RGB555 BMP:",
     [](const Bytes& b) { return test::win3Header(b, true); }, "header 40 bits 16 compression 3"},
    {"win3_16_565", "-define bmp:subtype=RGB565 BMP:",
     [](const Bytes& b) { return test::win3Header(b, true); }, "header 40 bits 16 compression 3"},
    {"win3_24", "-type truecolor BMP3:", same, "header 40 bits 24 compression 0"},
    {"win3_32", "-alpha set -channel A -fx 'i/w' +channel -define bmp3:alpha=true BMP3:", same,
     "header 40 bits 32 compression 0"},
    {"win3_32_unused", "-type truecolor BMP3:", test::rgb32, "header 40 bits 32 compression 0"},
    {"win3_rle8", "-colors 200 +dither -type palette -compress rle BMP3:", same,
     "header 40 bits 8 compression 1"},
    {"win3_rle8_codes", "-colors 200 +dither -type palette -compress none BMP3:", test::runLength,
     "header 40 bits 8 compression 1"},
    {"win3_rle4_codes", "-colors 12 +dither -type palette -compress none BMP3:", test::runLength,
     "header 40 bits 4 compression 2"},
    {"win3_top_8", "-colors 200 +dither -type palette -compress none BMP3:", test::topDown,
     "header 40 bits 8 compression 0 top-down"},
    {"win3_top_24", "-type truecolor BMP3:", test::topDown,
     "header 40 bits 24 compression 0 top-down"},
    {"v4_8", "-colors 200 +dither -type palette -compress none BMP:", test::v4Header,
     "header 108 bits 8 compression 0"},
    {"v4_32", "-alpha set -channel A -fx 'j/h' +channel BMP:", test::v4Header,
     "header 108 bits 32 compression 3"},
    {"v4_16_565", "-define bmp:subtype=RGB565 BMP:", test::v4Header,
     "header 108 bits 16 compression 3"},
    {"v5_1", "-colors 2 +dither -type palette BMP:", same, "header 124 bits 1 compression 0"},
    {"v5_4", "-colors 12 +dither -type palette -compress none BMP:", same,
     "header 124 bits 4 compression 0"},
    {"v5_16_555", "-define bmp:subtype=RGB555 BMP:", same, "header 124 bits 16 compression 3"},
    {"v5_16_565", "-define bmp:subtype=RGB565 BMP:", same, "header 124 bits 16 compression 3"},
    {"v5_24", "-type truecolor BMP:", same, "header 124 bits 24 compression 0"},
    {"v5_32", "-alpha set -channel A -fx 'i/w' +channel BMP:", same,
     "header 124 bits 32 compression 3"},
    {"v5_rle8", "-colors 200 +dither -type palette -compress rle BMP:", same,
     "header 124 bits 8 compression 1"},
    {"v5_top_32", "-alpha set -channel A -fx 'j/h' +channel BMP:", test::topDown,
     "header 124 bits 32 compression 3 top-down"},
};

const Variant kGifs[] = {
    {"gif87a", "-colors 64 GIF87:", same, "GIF87a"},
    {"gif89a", "-colors 64 GIF:", same, "GIF89a"},
    {"interlaced", "-colors 64 -interlace GIF GIF:", same, "GIF89a interlaced"},
    {"transparent", "-colors 64 -fuzz 25% -transparent '#8a4f9b' GIF:", same, "GIF89a transparent"},
    {"local_palette", "-colors 64 -interlace GIF GIF:", test::localPalette,
     "GIF89a interlaced local"},
    // Three frames, the later ones with palettes of their own.
    {"animation",
     "-colors 16 \\( +clone -negate -colors 16 \\) \\( +clone -flop -colors 8 \\) -delay 10 "
     "-loop 0 GIF:",
     same, "GIF89a frames 3"},
};

class PictureVariants : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvantis-pictures-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Makes the variant's file; false (with a failure) when it cannot.
  bool make(const Variant& v, fs::path& file, std::function<std::string(const Bytes&)> facts) {
    const fs::path made = dir_ / (std::string(v.name) + ".made");
    if (!test::convert(std::string(kSource) + " " + v.make + "'" + made.string() + "'")) {
      ADD_FAILURE() << v.name << ": convert failed (scripts/setup.sh installs imagemagick)";
      return false;
    }
    file = dir_ / v.name;
    test::writeBytes(file, v.rewrite(test::readBytes(made)));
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
    ASSERT_EQ(got->width, expected.width) << v.name;
    ASSERT_EQ(got->height, expected.height) << v.name;
    ASSERT_EQ(got->rgba.size(), expected.rgba.size()) << v.name;
    int wrong = 0;
    std::string first;
    for (std::size_t i = 0; i < got->rgba.size(); i += 4) {
      const std::uint8_t* a = got->rgba.data() + i;
      const std::uint8_t* b = expected.rgba.data() + i;
      const bool same = (a[3] == 0 && b[3] == 0) || std::equal(a, a + 4, b);
      if (same) continue;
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
      Bytes bad = whole;
      bad.at(at) = byte;
      EXPECT_FALSE(PictureFiles::decode(bad, "bad"))
          << v.name << " with byte " << at << " = " << int(byte) << " decodes";
    }
  }

  fs::path dir_;
};

TEST_F(PictureVariants, BitmapsDecodeAsImageMagickDecodesThem) {
  for (const Variant& v : kBitmaps) {
    fs::path file;
    if (!make(v, file, test::bitmapFacts)) continue;
    compare(v, file);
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
  for (const Variant& v : kGifs) {
    fs::path file;
    if (!make(v, file, test::gifFacts)) continue;
    compare(v, file);
    // The signature, and a first code size no GIF has.
    const test::GifFrame frame = test::firstGifFrame(test::readBytes(file));
    failsCleanly(v, file, frame.end, {{1, 'X'}, {frame.codeSizeAt, 13}});
  }
}

TEST(PictureFiles, TellsAMissingFileFromOneThatDoesNotDecode) {
  PictureFiles pictures;
  try {
    pictures.load("/nonexistent/x.bmp", "x.bmp");
    FAIL() << "loads a missing file";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("'/nonexistent/x.bmp' can not be read"), std::string::npos)
        << f.what();
  }
  EXPECT_THROW(pictures.load("", "x.bmp"), Failure);
}

}  // namespace
}  // namespace morvantis
