/*
 * Decodes a bitmap held in memory into four-byte pixels of the wanted layout. One Decoder does one
 * decode: it checks the header, then the pixel offset, then loads the palette, and only then
 * writes pixels, either straight from the stored rows or through a buffer of RLE indices. Each
 * step relies on ranges the earlier ones have checked, so their order matters. The steps return a
 * text that is empty on success, and run() turns any other text into an Error with the file's
 * name.
 */
#include "files/pictures/bitmap_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "files/pictures/pixel_words.h"

namespace morvantis {

namespace {

// Large enough for any panel picture, small enough that a forged header
// cannot ask for gigabytes.
constexpr std::int64_t kMaxSide = 16384;
// 33,554,432 pixels, or 128 MiB at four bytes each. Both limits apply: 16384 x 2048 just passes,
// 16384 x 16384 does not.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 25;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitfields = 6,
};

// Put together byte by byte, so neither the alignment of p nor the host's byte order matters. The
// caller checks that the bytes are there.
std::uint32_t u16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t u32(const std::uint8_t* p) {
  return u16(p) | u16(p + 2) << 16;
}

// One colour channel of a masked pixel, widened to eight bits by repeating
// its bits, as ImageMagick and most viewers do (5 bits v give v<<3 | v>>2).
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;  // 0 for no channel

  // Returns false for a mask with gaps. 0x7C00 shifts down to 0x1F, and 0x1F & 0x20 is 0, so it is
  // accepted with 5 bits; 0x0500 shifts down to 5, and 5 & 6 is 4, so it is refused. A zero mask
  // is accepted and leaves bits at 0.
  static bool of(std::uint32_t mask, Channel& c) {
    c.mask = mask;
    if (mask == 0) return true;
    c.shift = std::countr_zero(mask);
    const std::uint32_t run = mask >> c.shift;
    if ((run & (run + 1)) != 0) return false;  // not one run of bits
    c.bits = std::popcount(run);
    return true;
  }
  // `none` is the value of a channel without a mask: plain() passes 0 for colours and 255 for
  // alpha, so a missing alpha is opaque.
  std::uint8_t operator()(std::uint32_t pixel, std::uint8_t none) const {
    if (bits == 0) return none;
    const std::uint32_t v = (pixel & mask) >> shift;
    // A wider channel keeps its top eight bits.
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t out = 0;
    // With 5 bits s runs 3, -2 and stops at -7, so 0x1F gives 0xF8 | 0x07 = 0xFF. With 1 bit s
    // runs from 7 to 0 and a set bit fills the whole byte.
    for (int s = 8 - bits; s > -bits; s -= bits) out |= s >= 0 ? v << s : v >> -s;
    return static_cast<std::uint8_t>(out);
  }
};

struct Header {
  std::uint32_t size = 0;
  // 64 bits wide, so that negating the lowest 32-bit height and multiplying the sides can not
  // overflow.
  std::int64_t width = 0, height = 0;
  bool topDown = false;
  std::uint32_t bpp = 0, compression = kRgb, coloursUsed = 0;
  std::uint32_t masks[4] = {};
  bool hasMasks = false;
  // The fourth byte of 32 bits without masks: Windows leaves it 0, tools
  // that know of alpha put it there. All 0 is opaque.
  bool alphaUnlessZero = false;
  std::size_t paletteAt = 0;  // where the palette begins
  std::size_t entrySize = 4;
};

// Borrows the file's bytes and the name, so both must outlive it. run() moves the picture out,
// which makes an instance good for one call.
class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> file, const std::string& fileName, PixelLayout wanted)
      : b_(file.data()),
        n_(file.size()),
        name_(fileName),
        layout_(wanted == PixelLayout::Rgba ? PixelLayout::Rgba : PixelLayout::Premultiplied) {
    // Entries the file lacks are opaque black.
    palette_.fill(pixels::word(layout_, 0, 0, 0, 255));
  }

  // The length is checked before the header size at byte 14 and the pixel offset at byte 10 are
  // read. picture_ is sized only after the header's limits have held.
  Result<Picture> run() {
    if (!isBitmap({b_, n_})) return fail("not a bitmap file (it does not begin with \"BM\")");
    if (n_ < 18) return fail("the file ends inside its header");
    Header h;
    if (auto e = header(h); !e.empty()) return fail(e);
    const std::size_t offBits = u32(b_ + 10);
    // Later subtractions of paletteAt from offBits and of offBits from n_ are unsigned; this check
    // keeps them from wrapping. It has to follow header(), which moves paletteAt past any masks.
    if (offBits < h.paletteAt || offBits >= n_)
      return fail("the pixel data's offset " + std::to_string(offBits) + " lies outside the file");
    if (auto e = palette(h, offBits); !e.empty()) return fail(e);

    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    // A cut file fails before its pixels are allocated.
    if (!rle) {
      const auto width = static_cast<std::size_t>(h.width);
      // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and a stride of 16, so
      // two rows need 16 + 15 = 31 bytes.
      const std::size_t stride = (width * h.bpp + 31) / 32 * 4;
      // The last row's padding may be left out.
      const std::size_t need =
          (static_cast<std::size_t>(h.height) - 1) * stride + (width * h.bpp + 7) / 8;
      if (n_ - offBits < need)
        return fail("the pixel data ends after " + std::to_string(n_ - offBits) + " of " +
                    std::to_string(need) + " bytes");
    }
    picture_.width = static_cast<int>(h.width);
    picture_.height = static_cast<int>(h.height);
    picture_.pixels.resize(static_cast<std::size_t>(h.width * h.height) * 4);
    // Stays true for compressed pixels, whose colours all come from the palette with alpha 255.
    bool opaque = true;
    const std::string e = rle ? compressed(h, offBits) : plain(h, offBits, opaque);
    if (!e.empty()) return fail(e);
    picture_.layout =
        layout_ == PixelLayout::Premultiplied && opaque ? PixelLayout::Opaque : layout_;
    return std::move(picture_);
  }

 private:
  Error fail(const std::string& why) const { return Error::in(name_, why); }

  // Fills h and checks it; the other steps take its values as valid. An empty text means success.
  std::string header(Header& h) {
    h.size = u32(b_ + 14);
    const bool os2v2 = h.size == 16 || h.size == 64;
    if (h.size != 12 && !os2v2 && h.size != 40 && h.size != 52 && h.size != 56 && h.size != 108 &&
        h.size != 124)
      return "unknown header size " + std::to_string(h.size);
    // Covers every field read through p below, as each read is tied to a header size that holds
    // it.
    if (n_ < 14 + std::size_t(h.size)) return "the file ends inside its header";
    const std::uint8_t* p = b_ + 14;
    std::uint32_t planes = 0;
    // The 12-byte header has unsigned 16-bit sides, so it can not be top-down, and its palette
    // entries are three bytes.
    if (h.size == 12) {
      h.width = u16(p + 4);
      h.height = u16(p + 6);
      planes = u16(p + 8);
      h.bpp = u16(p + 10);
      h.entrySize = 3;
    } else {
      h.width = static_cast<std::int32_t>(u32(p + 4));
      h.height = static_cast<std::int32_t>(u32(p + 8));
      planes = u16(p + 12);
      h.bpp = u16(p + 14);
      // A 16-byte header ends after the bit count, so compression stays kRgb and coloursUsed stays
      // 0, which palette() takes as the full count.
      if (h.size >= 20) h.compression = u32(p + 16);
      if (h.size >= 36) h.coloursUsed = u32(p + 32);
    }
    if (planes != 1) return "planes " + std::to_string(planes) + " where 1 is expected";
    // A negative height marks rows stored from the top: -480 becomes 480 with topDown set.
    if (h.height < 0) {
      h.topDown = true;
      h.height = -h.height;
    }
    // Zero is refused too, as run() subtracts 1 from the height. The sides are compared before
    // they are multiplied.
    if (h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide ||
        h.width * h.height > kMaxPixels)
      return "size " + std::to_string(h.width) + " x " + std::to_string(h.height) + " out of range";
    // OS/2 2.x numbers Huffman and RLE24 where Windows has its masks, JPEG.
    if (os2v2 && h.compression >= kBitfields)
      return "OS/2 compression " + std::to_string(h.compression) + " is not supported";
    const std::uint32_t c = h.compression, bpp = h.bpp;
    // After this check bpp is 1, 4, 8, 16, 24 or 32, which the palette size, the stride and the
    // switch in plain() count on.
    const bool fits =
        (c == kRgb && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
        (c == kRle8 && bpp == 8) || (c == kRle4 && bpp == 4) ||
        ((c == kBitfields || c == kAlphaBitfields) && (bpp == 16 || bpp == 32));
    if (!fits) {
      if (c == kJpeg || c == kPng)
        return std::string("embedded ") + (c == kJpeg ? "JPEG" : "PNG") + " is not supported";
      if (c > kAlphaBitfields) return "unknown compression " + std::to_string(c);
      return "compression " + std::to_string(c) + " with " + std::to_string(bpp) +
             " bits per pixel";
    }
    if (h.topDown && (c == kRle8 || c == kRle4)) return "a compressed bitmap can not be top-down";
    h.paletteAt = 14 + h.size;
    if (c == kBitfields || c == kAlphaBitfields) {
      const std::size_t count = c == kAlphaBitfields ? 4 : 3;
      // Headers of 52 bytes and more hold three masks at this offset, those of 56 and more all
      // four. With a 40-byte header and three masks, the masks are read at byte 54 instead and the
      // palette start moves from 54 to 66.
      const std::uint8_t* m = p + 40;
      if (h.size < 40 + 4 * count) {  // the masks follow the header
        if (n_ < h.paletteAt + 4 * count) return "the file ends inside its colour masks";
        m = b_ + h.paletteAt;
        h.paletteAt += 4 * count;
      }
      for (std::size_t i = 0; i < count; ++i) h.masks[i] = u32(m + 4 * i);
      // Otherwise the fourth mask stays 0 and the pixels are opaque.
      if (c == kBitfields && h.size >= 56) h.masks[3] = u32(p + 52);
      h.hasMasks = true;
    } else if (bpp == 16) {
      // Five bits a channel. The top bit belongs to no mask, so it is ignored and alpha is 255.
      h.masks[0] = 0x7C00;
      h.masks[1] = 0x03E0;
      h.masks[2] = 0x001F;
      h.hasMasks = true;
    } else if (bpp == 32) {
      h.masks[0] = 0xFF0000;
      h.masks[1] = 0x00FF00;
      h.masks[2] = 0x0000FF;
      h.masks[3] = 0xFF000000;
      h.hasMasks = true;
      h.alphaUnlessZero = true;
    }
    return {};
  }

  // Fills the first entries of palette_; the rest keep the opaque black set by the constructor, so
  // an index beyond the stored entries still finds a colour.
  std::string palette(const Header& h, std::size_t offBits) {
    if (h.bpp > 8) return {};
    // A count of 0 stands for all that the depth can index, such as 16 at 4 bits. Larger counts
    // are cut to the 256 entries palette_ has.
    std::size_t count = h.coloursUsed != 0 ? h.coloursUsed : std::size_t(1) << h.bpp;
    if (count > 256) count = 256;
    // Some writers keep fewer entries than they count; the data begins where
    // the file says.
    const std::size_t room = (offBits - h.paletteAt) / h.entrySize;
    if (room < count) count = room;
    if (count == 0) return "the palette is empty";
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* e = b_ + h.paletteAt + i * h.entrySize;
      // Entries are stored blue, green, red; a fourth byte is not read, and alpha is 255.
      palette_[i] = pixels::word(layout_, e[2], e[1], e[0], 255);
    }
    return {};
  }

  // In a picture 10 rows high, stored row 0 goes to output row 9 unless top-down.
  std::uint8_t* row(const Header& h, std::size_t y) {
    // y counts rows as stored: from the bottom unless top-down.
    const std::size_t out = h.topDown ? y : static_cast<std::size_t>(h.height) - 1 - y;
    return picture_.pixels.data() + out * static_cast<std::size_t>(h.width) * 4;
  }

  // `opaque` stays true when every pixel's alpha is 255.
  std::string plain(const Header& h, std::size_t offBits, bool& opaque) {
    const auto width = static_cast<std::size_t>(h.width);
    const auto height = static_cast<std::size_t>(h.height);
    const std::size_t stride = (width * h.bpp + 31) / 32 * 4;
    Channel r, g, bl, a;
    // Only 16 and 32 bits have masks here; for other depths the channels stay unset and unused.
    if (h.hasMasks && (!Channel::of(h.masks[0], r) || !Channel::of(h.masks[1], g) ||
                       !Channel::of(h.masks[2], bl) || !Channel::of(h.masks[3], a)))
      return "a colour mask is not one run of bits";
    // A fourth byte that is 0 throughout is no alpha: known before any pixel
    // is written, as a premultiplied colour could not be taken back.
    if (h.alphaUnlessZero && fourthBytesZero(h, offBits, stride)) a = Channel{};
    const std::uint32_t* pal = palette_.data();
    // ANDed with each masked pixel's alpha, so it is still 0xFF at the end only if all were 255.
    // Palette and 24-bit pixels are opaque and leave it alone.
    std::uint32_t alphas = 0xFF;
    for (std::size_t y = 0; y < height; ++y) {
      // Worked out afresh for each row, which skips the padding wherever the previous row's
      // reading stopped.
      const std::uint8_t* in = b_ + offBits + y * stride;
      std::uint8_t* out = row(h, y);
      switch (h.bpp) {
        case 8: {  // the common case: four at a time
          std::size_t x = 0;
          for (; x + 4 <= width; x += 4) {
            pixels::put(out + 4 * x, pal[in[x]]);
            pixels::put(out + 4 * x + 4, pal[in[x + 1]]);
            pixels::put(out + 4 * x + 8, pal[in[x + 2]]);
            pixels::put(out + 4 * x + 12, pal[in[x + 3]]);
          }
          for (; x < width; ++x) pixels::put(out + 4 * x, pal[in[x]]);
          break;
        }
        case 1:
        case 4: {
          // The leftmost pixel sits in the highest bits: at 4 bits x = 0 shifts by 4 and x = 1 by
          // 0; at 1 bit x = 0 shifts by 7.
          const unsigned per = 8 / h.bpp, mask = (1u << h.bpp) - 1;
          for (std::size_t x = 0; x < width; ++x) {
            const unsigned shift = (per - 1 - x % per) * h.bpp;
            pixels::put(out + 4 * x, pal[(in[x / per] >> shift) & mask]);
          }
          break;
        }
        case 24:
          for (std::size_t x = 0; x < width; ++x, in += 3)
            pixels::put(out + 4 * x, pixels::word(layout_, in[2], in[1], in[0], 255));
          break;
        default: {
          const std::size_t bytes = h.bpp / 8;
          for (std::size_t x = 0; x < width; ++x, in += bytes) {
            const std::uint32_t px = bytes == 2 ? u16(in) : u32(in);
            const std::uint8_t alpha = a(px, 255);
            alphas &= alpha;
            pixels::put(out + 4 * x, pixels::word(layout_, r(px, 0), g(px, 0), bl(px, 0), alpha));
          }
        }
      }
    }
    opaque = alphas == 0xFF;
    return {};
  }

  // Whether the fourth byte of every 32-bit pixel is 0.
  bool fourthBytesZero(const Header& h, std::size_t offBits, std::size_t stride) const {
    const auto width = static_cast<std::size_t>(h.width);
    // Collects the bits of every fourth byte; a single set bit anywhere means that the byte is
    // used as alpha.
    std::uint8_t any = 0;
    for (std::size_t y = 0; y < static_cast<std::size_t>(h.height); ++y) {
      const std::uint8_t* in = b_ + offBits + y * stride;
      for (std::size_t x = 0; x < width; ++x) any |= in[4 * x + 3];
    }
    return any == 0;
  }

  // Runs go into a buffer of palette indices first and become colours at the end, so that pixels
  // skipped by deltas, short lines or an early end code keep index 0.
  std::string compressed(const Header& h, std::size_t offBits) {
    const auto width = static_cast<std::size_t>(h.width);
    const auto height = static_cast<std::size_t>(h.height);
    const bool four = h.compression == kRle4;
    std::vector<std::uint8_t> index(width * height, 0);  // rows as stored
    std::size_t x = 0, y = 0, at = offBits;
    // x moves on even outside the picture, so a run that is too long is dropped at the row's edge
    // rather than carried into the next row.
    auto put = [&](std::uint8_t i) {
      if (x < width && y < height) index[y * width + x] = i;
      ++x;
    };
    bool ended = false;
    while (!ended) {
      // `at` never passes n_, as each step below checks or limits its advance, so this subtraction
      // can not wrap.
      if (n_ - at < 2) {
        if (y >= height) break;  // every row was there, only the end code is not
        return "the compressed pixel data ends in row " + std::to_string(y + 1) + " of " +
               std::to_string(height);
      }
      // The pair 05 1A gives five pixels of index 0x1A in RLE8, but 1, A, 1, A, 1 in RLE4, where
      // the two halves alternate.
      const std::uint8_t count = b_[at], value = b_[at + 1];
      at += 2;
      if (count > 0) {
        for (unsigned k = 0; k < count; ++k)
          put(four ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        continue;
      }
      switch (value) {
        case 0:  // end of line
          x = 0;
          ++y;
          break;
        case 1:  // end of bitmap
          ended = true;
          break;
        case 2:  // delta
          if (n_ - at < 2) return "the compressed pixel data ends inside a delta";
          // Deltas only move forward, and may leave the picture; put() then ignores pixels until x
          // and y are back in range.
          x += b_[at];
          y += b_[at + 1];
          at += 2;
          break;
        default: {  // literal pixels, padded to a whole word
          // Value is 3 to 255 here. Five RLE4 pixels take 3 bytes and are padded to 4.
          const std::size_t bytes = four ? (value + 1u) / 2 : value;
          const std::size_t padded = (bytes + 1) & ~std::size_t(1);
          if (n_ - at < bytes)
            return "the compressed pixel data ends inside literal pixels in row " +
                   std::to_string(y + 1);
          for (unsigned k = 0; k < value; ++k)
            put(four ? (k % 2 == 0 ? b_[at + k / 2] >> 4 : b_[at + k / 2] & 0x0F) : b_[at + k]);
          // The padding byte may be missing at the end of the file, so the step is limited to what
          // is left.
          at += std::min(padded, n_ - at);
        }
      }
    }
    for (std::size_t yy = 0; yy < height; ++yy) {
      // header() has refused top-down here, so row() always flips the rows.
      std::uint8_t* out = row(h, yy);
      const std::uint8_t* in = index.data() + yy * width;
      for (std::size_t xx = 0; xx < width; ++xx) pixels::put(out + 4 * xx, palette_[in[xx]]);
    }
    return {};
  }

  const std::uint8_t* b_;
  std::size_t n_;
  const std::string& name_;
  PixelLayout layout_;  // Rgba or Premultiplied
  Picture picture_;
  std::array<std::uint32_t, 256> palette_{};  // words in layout_
};

}  // namespace

bool isBitmap(std::span<const std::uint8_t> file) {
  return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

Result<Picture> decodeBitmap(std::span<const std::uint8_t> file, const std::string& fileName,
                             PixelLayout wanted) {
  return Decoder(file, fileName, wanted).run();
}

}  // namespace morvantis
