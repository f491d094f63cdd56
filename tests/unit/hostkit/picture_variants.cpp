/*
 * Each table row pairs arguments for ImageMagick with a byte rewrite and the header facts the
 * finished file should show. makeVariant applies a row to the one shared source picture: convert
 * writes an intermediate file, its bytes pass through the row's rewrite, and the result is stored
 * under the row's name. The facts are only carried along here, for a caller to hold against what
 * bitmapFacts or gifFacts reads from the file.
 */
#include "picture_variants.h"

#include <gtest/gtest.h>

#include "picture_fixtures.h"

namespace morvantis::test {

namespace {

// A seeded plasma of 37 x 23: an odd width pads every row, and it has far
// more colours than eight bits hold.
const char* const kSource = "-size 37x23 -seed 7 plasma:fractal";

// Identity rewrite for rows where ImageMagick already writes the wanted variant. It keeps
// `rewrite` callable in those rows, since calling an empty std::function throws.
Bytes same(const Bytes& b) {
  return b;
}

// A name doubles as the file name, so it must be unique among variants made in one folder. The
// arguments end in a format prefix because the output path is appended straight after it. A
// rewrite also dictates its input: rows with runLength ask for `-compress none`, and rows with
// win3Header write `BMP:` and not `BMP3:`, because it starts from a V5 header.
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
     [](const Bytes& b) { return win3Header(b, false); }, "header 40 bits 16 compression 0"},
    {"win3_16_555_masks", "-define bmp:subtype=RGB555 BMP:",
     [](const Bytes& b) { return win3Header(b, true); }, "header 40 bits 16 compression 3"},
    {"win3_16_565", "-define bmp:subtype=RGB565 BMP:",
     [](const Bytes& b) { return win3Header(b, true); }, "header 40 bits 16 compression 3"},
    {"win3_24", "-type truecolor BMP3:", same, "header 40 bits 24 compression 0"},
    {"win3_32", "-alpha set -channel A -fx 'i/w' +channel -define bmp3:alpha=true BMP3:", same,
     "header 40 bits 32 compression 0"},
    {"win3_32_unused", "-type truecolor BMP3:", rgb32, "header 40 bits 32 compression 0"},
    {"win3_rle8", "-colors 200 +dither -type palette -compress rle BMP3:", same,
     "header 40 bits 8 compression 1"},
    {"win3_rle8_codes", "-colors 200 +dither -type palette -compress none BMP3:", runLength,
     "header 40 bits 8 compression 1"},
    {"win3_rle4_codes", "-colors 12 +dither -type palette -compress none BMP3:", runLength,
     "header 40 bits 4 compression 2"},
    {"win3_top_8", "-colors 200 +dither -type palette -compress none BMP3:", topDown,
     "header 40 bits 8 compression 0 top-down"},
    {"win3_top_24", "-type truecolor BMP3:", topDown, "header 40 bits 24 compression 0 top-down"},
    {"v4_8", "-colors 200 +dither -type palette -compress none BMP:", v4Header,
     "header 108 bits 8 compression 0"},
    {"v4_32", "-alpha set -channel A -fx 'j/h' +channel BMP:", v4Header,
     "header 108 bits 32 compression 3"},
    {"v4_16_565", "-define bmp:subtype=RGB565 BMP:", v4Header, "header 108 bits 16 compression 3"},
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
    {"v5_top_32", "-alpha set -channel A -fx 'j/h' +channel BMP:", topDown,
     "header 124 bits 32 compression 3 top-down"},
};

// These strings pass through a shell, hence the escaped parentheses and the quoted colour, whose #
// would otherwise start a comment. The animation has three frames because the source is followed
// by two altered clones.
const Variant kGifs[] = {
    {"gif87a", "-colors 64 GIF87:", same, "GIF87a"},
    {"gif89a", "-colors 64 GIF:", same, "GIF89a"},
    {"interlaced", "-colors 64 -interlace GIF GIF:", same, "GIF89a interlaced"},
    {"transparent", "-colors 64 -fuzz 25% -transparent '#8a4f9b' GIF:", same, "GIF89a transparent"},
    {"local_palette", "-colors 64 -interlace GIF GIF:", localPalette, "GIF89a interlaced local"},
    // Three frames, the later ones with palettes of their own.
    {"animation",
     "-colors 16 \\( +clone -negate -colors 16 \\) \\( +clone -flop -colors 8 \\) -delay 10 "
     "-loop 0 GIF:",
     same, "GIF89a frames 3"},
};

}  // namespace

// The span refers to a static array, so callers may keep it without owning anything.
std::span<const Variant> bitmapVariants() {
  return kBitmaps;
}

std::span<const Variant> gifVariants() {
  return kGifs;
}

// `file` is assigned only after convert succeeded; on failure the caller's path stays as it was.
// `dir` must already exist, because convert writes into it.
bool makeVariant(const Variant& v, const std::filesystem::path& dir, std::filesystem::path& file) {
  const std::filesystem::path made = dir / (std::string(v.name) + ".made");
  if (!convert(std::string(kSource) + " " + v.make + "'" + made.string() + "'")) {
    ADD_FAILURE() << v.name << ": convert failed (scripts/setup.sh installs imagemagick)";
    return false;
  }
  // The intermediate keeps its .made suffix, so the two files lie side by side and neither
  // overwrites the other.
  file = dir / v.name;
  writeBytes(file, v.rewrite(readBytes(made)));
  return true;
}

}  // namespace morvantis::test
