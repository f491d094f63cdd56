/*
 * Turns finished BMP and GIF files into other forms, decodes files with ImageMagick for reference,
 * and describes a file's form as a short text. The rewrites take a whole file as bytes and return
 * a new one, patching the sizes and offsets that their change moves. They refuse input of the
 * wrong form with a logic_error. Most keep the picture as it is; runLength() alters some pixels so
 * that every kind of code occurs. The small helpers at the top hold the knowledge of both formats
 * that the rest relies on.
 */
#include "picture_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace morvantis::test {

namespace {

// Little-endian: it starts at the last byte and shifts earlier ones in below, so 28 00 in hex
// gives 40. Reading past the end throws.
std::uint32_t get(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// The counterpart of get(), lowest byte first. A negative number passed as unsigned is stored in
// two's complement, as a bitmap height needs.
void set(Bytes& b, std::size_t at, int n, std::uint32_t v) {
  for (int i = 0; i < n; ++i) b.at(at + static_cast<std::size_t>(i)) = (v >> (8 * i)) & 0xFF;
}

// The header fields the rewrites need; stride is the length of a stored row with its padding.
struct Layout {
  std::uint32_t offBits, header, bpp, compression;
  std::int32_t width, height;
  std::size_t stride;
};

Layout layout(const Bytes& b) {
  Layout l{};
  l.offBits = get(b, 10, 4);
  l.header = get(b, 14, 4);
  // A 12-byte header has two-byte sizes at other offsets, so the reads below would return
  // nonsense.
  if (l.header == 12) throw std::logic_error("rewrites take Windows headers only");
  l.width = static_cast<std::int32_t>(get(b, 18, 4));
  l.height = static_cast<std::int32_t>(get(b, 22, 4));
  l.bpp = get(b, 28, 2);
  l.compression = get(b, 30, 4);
  // Rows are padded to whole groups of 32 bits: 5 pixels of 24 bits are 120 bits, rounded up to 4
  // groups, 16 bytes.
  l.stride = (static_cast<std::size_t>(l.width) * l.bpp + 31) / 32 * 4;
  return l;
}

// Where the first image descriptor of a GIF begins.
std::size_t firstFrame(const Bytes& g, int* frames = nullptr, bool* transparent = nullptr) {
  // Six bytes of signature and seven of screen descriptor come before the global palette or the
  // first block.
  std::size_t i = 13;
  // The low three bits give the palette size as a power of two: 7 means 256 colours, 768 bytes.
  if (g.at(10) & 0x80) i += 3u << ((g[10] & 7) + 1);
  std::size_t first = 0;
  int count = 0;
  // The walk goes on to the trailer even after the first frame is found, because the frames are
  // counted.
  while (i < g.size() && g[i] != 0x3B) {
    if (g[i] == 0x21) {
      // A graphic control extension applies to the frame after it, so the transparency flag is
      // taken only while no frame has been seen.
      if (g.at(i + 1) == 0xF9 && transparent && first == 0) *transparent = g.at(i + 3) & 1;
      // After introducer and label come sub-blocks, each a length byte and that many bytes, up to
      // a length of zero.
      i += 2;
      while (g.at(i) != 0) i += g[i] + 1u;
      ++i;
    } else if (g[i] == 0x2C) {
      if (count++ == 0) first = i;
      const std::uint8_t packed = g.at(i + 9);
      // The descriptor is ten bytes long, and its last byte tells whether a local palette follows.
      i += 10;
      if (packed & 0x80) i += 3u << ((packed & 7) + 1);
      ++i;  // code size
      while (g.at(i) != 0) i += g[i] + 1u;
      ++i;
    } else {
      throw std::logic_error("unknown GIF block");
    }
  }
  if (frames) *frames = count;
  // Still 0 when the file has no frame; a real frame cannot begin there.
  return first;
}

// Appends [first, last) by growing and copying: GCC 12 at -O2 takes
// vector::insert of a range for a write past the end (-Warray-bounds).
void append(Bytes& out, Bytes::const_iterator first, Bytes::const_iterator last) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(last - first));
  std::copy(first, last, out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Bytes readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::filesystem::path& p, const Bytes& b) {
  // The stream is a temporary, closed at the end of the statement, so the file can be read once
  // this returns.
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The arguments go through the shell, so callers quote their paths and can redirect the output.
bool convert(const std::string& arguments) {
  return std::system(("convert " + arguments + " 2>&1").c_str()) == 0;
}

bool decodeWithImageMagick(const std::filesystem::path& file, Decoded& out) {
  const std::filesystem::path raw = file.string() + ".rgba";
  const std::filesystem::path size = file.string() + ".size";
  // [0] picks the first frame. Raw RGBA carries no dimensions, so they are printed and redirected
  // to a file of their own.
  if (!convert("'" + file.string() + "[0]' -print '%w %h' -depth 8 'rgba:" + raw.string() +
               "' > '" + size.string() + "'"))
    return false;
  std::ifstream(size) >> out.width >> out.height;
  out.rgba = readBytes(raw);
  // Four bytes for each pixel: a 3 by 2 picture must give exactly 24.
  return out.rgba.size() == static_cast<std::size_t>(out.width) * out.height * 4;
}

// Mirrors the stored rows and negates the height, which marks them as running from the top; of
// three rows, row 0 goes to place 2. Rows are moved by stride, so the pixels must be uncompressed
// and the height positive.
Bytes topDown(const Bytes& bmp) {
  const Layout l = layout(bmp);
  Bytes out = bmp;
  for (std::int32_t y = 0; y < l.height; ++y)
    std::copy_n(
        bmp.begin() + l.offBits + static_cast<std::ptrdiff_t>(y * l.stride), l.stride,
        out.begin() + l.offBits + static_cast<std::ptrdiff_t>((l.height - 1 - y) * l.stride));
  set(out, 22, 4, static_cast<std::uint32_t>(-l.height));
  return out;
}

// A V5 header is a V4 header with 16 more bytes at its end. Those are dropped and whatever follows
// moves up, so a pixel offset of 138 becomes 122.
Bytes v4Header(const Bytes& bmp) {
  const Layout l = layout(bmp);
  if (l.header != 124) throw std::logic_error("a V5 header is cut to V4");
  Bytes out(bmp.begin(), bmp.begin() + 14 + 108);
  append(out, bmp.begin() + 14 + 124, bmp.end());
  set(out, 2, 4, static_cast<std::uint32_t>(out.size()));
  set(out, 10, 4, l.offBits - 16);
  set(out, 14, 4, 108);
  return out;
}

// Cuts the header to 40 bytes. With masks, the three colour masks follow it and the pixels begin
// at 66; without, compression becomes 0 and they begin at 54. A reader then assumes the default
// channel layout, so the pixels must already have it.
Bytes win3Header(const Bytes& bmp, bool masks) {
  const Layout l = layout(bmp);
  if (l.header != 124 || l.compression != 3) throw std::logic_error("a V5 header with masks");
  Bytes out(bmp.begin(), bmp.begin() + 14 + 40);
  if (masks) append(out, bmp.begin() + 14 + 40, bmp.begin() + 14 + 52);
  const std::uint32_t offBits = static_cast<std::uint32_t>(out.size());
  append(out, bmp.begin() + l.offBits, bmp.end());
  set(out, 2, 4, static_cast<std::uint32_t>(out.size()));
  set(out, 10, 4, offBits);
  set(out, 14, 4, 40);
  set(out, 30, 4, masks ? 3 : 0);
  return out;
}

// Each pixel gets a fourth byte of zero. Rows of 32-bit pixels are always a multiple of four
// bytes, so the source padding is left out and none is added.
Bytes rgb32(const Bytes& bmp) {
  const Layout l = layout(bmp);
  if (l.bpp != 24 || l.header != 40) throw std::logic_error("a 24-bit bitmap is widened");
  Bytes out(bmp.begin(), bmp.begin() + l.offBits);
  for (std::int32_t y = 0; y < l.height; ++y) {
    const std::size_t row = l.offBits + static_cast<std::size_t>(y) * l.stride;
    for (std::int32_t x = 0; x < l.width; ++x) {
      for (int c = 0; c < 3; ++c) out.push_back(bmp.at(row + 3 * static_cast<std::size_t>(x) + c));
      out.push_back(0);
    }
  }
  set(out, 2, 4, static_cast<std::uint32_t>(out.size()));
  set(out, 28, 2, 32);
  set(out, 34, 4, static_cast<std::uint32_t>(out.size() - l.offBits));
  return out;
}

Bytes runLength(const Bytes& bmp) {
  const Layout l = layout(bmp);
  if ((l.bpp != 4 && l.bpp != 8) || l.compression != 0 || l.height <= 0)
    throw std::logic_error("an uncompressed bottom-up 4- or 8-bit bitmap is compressed");
  const bool four = l.bpp == 4;
  const auto w = static_cast<std::size_t>(l.width), h = static_cast<std::size_t>(l.height);
  // The fixed places below need this room: the delta in row 2 lands on column 20, and row 9 must
  // exist with rows after it.
  if (w < 24 || h < 12) throw std::logic_error("too small for every code");
  std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(w));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t byte = bmp.at(l.offBits + y * l.stride + (four ? x / 2 : x));
      // With four bits per pixel the left pixel is the high half of the byte. From here on both
      // depths have one entry per pixel.
      rows[y][x] = four ? (x % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte;
    }
  // What the codes will skip, as stored from the bottom: a delta across in
  // row 2, a delta down from row 5 to row 7 and a short row 9. (ImageMagick
  // refuses an end of bitmap before the top row, so there is none.)
  const std::size_t across = 8, acrossTo = 20, downAt = 5, shortAt = w - 6;
  for (std::size_t x = across; x < acrossTo; ++x) rows[2][x] = 0;
  for (std::size_t x = downAt; x < w; ++x) rows[5][x] = 0;
  std::fill(rows[6].begin(), rows[6].end(), 0);
  for (std::size_t x = 0; x < downAt; ++x) rows[7][x] = 0;
  for (std::size_t x = shortAt; x < w; ++x) rows[9][x] = 0;
  // A run, and two entries in turn, so that every kind of code is there.
  for (std::size_t x = 0; x < 7; ++x) rows[3][x] = rows[3][10];
  for (std::size_t x = 0; x < 8; ++x) rows[4][x] = x % 2 ? 1 : 2;

  Bytes data;
  // Encodes the pixels from `from` up to but not including `to`, choosing at each position between
  // an alternating run, a plain run and a literal stretch. It writes no end of line, so the caller
  // can put a delta between two calls.
  auto code = [&](const std::vector<std::uint8_t>& r, std::size_t from, std::size_t to) {
    std::size_t x = from;
    while (x < to) {
      // Two pixels always fit a pattern made of themselves, so the alternating count starts at 2.
      std::size_t run = 1, alternating = 2;
      while (x + run < to && run < 255 && r[x + run] == r[x]) ++run;
      while (x + alternating < to && alternating < 255 &&
             r[x + alternating] == r[x + alternating % 2])
        ++alternating;
      if (four && x + 1 < to && r[x] != r[x + 1] && alternating >= 4) {
        // A run of four bits takes the two halves of its byte in turn.
        data.push_back(static_cast<std::uint8_t>(alternating));
        // Eight pixels 2 1 2 1 2 1 2 1 become the two bytes 08 21 in hex.
        data.push_back(static_cast<std::uint8_t>(r[x] << 4 | r[x + 1]));
        x += alternating;
      } else if (run >= 3 || to - x < 3) {
        // Fewer than three remaining pixels must go out as runs: after a zero byte the counts 0, 1
        // and 2 mean end of line, end of bitmap and delta.
        data.push_back(static_cast<std::uint8_t>(run));
        // Times 17 puts the value in both halves of the byte: 5 becomes 55 in hex.
        data.push_back(four ? static_cast<std::uint8_t>(r[x] * 17) : r[x]);
        x += run;
      } else {
        std::size_t n = 3;
        // The literal stretch stops where three equal pixels begin, leaving them to a run.
        while (x + n < to && n < 255 &&
               !(x + n + 2 < to && r[x + n] == r[x + n + 1] && r[x + n] == r[x + n + 2]))
          ++n;
        data.push_back(0);
        data.push_back(static_cast<std::uint8_t>(n));
        const std::size_t start = data.size();
        for (std::size_t k = 0; k < n; ++k) {
          if (four && k % 2 == 1)
            data.back() |= r[x + k];
          else
            data.push_back(four ? static_cast<std::uint8_t>(r[x + k] << 4) : r[x + k]);
        }
        // Literal data must fill an even number of bytes: five 4-bit pixels take three, so one
        // zero is added.
        if ((data.size() - start) % 2) data.push_back(0);
        x += n;
      }
    }
  };
  for (std::size_t y = 0; y < h; ++y) {
    if (y == 2) {
      code(rows[y], 0, across);
      // A delta of 12 to the right and no rows up, from column 8 to column 20.
      data.insert(data.end(), {0, 2, static_cast<std::uint8_t>(acrossTo - across), 0});
      code(rows[y], acrossTo, w);
    } else if (y == 5) {
      code(rows[y], 0, downAt);
      data.insert(data.end(), {0, 2, 0, 2});  // to row 7, same column
      code(rows[7], downAt, w);
      // Rows 5, 6 and 7 are done with, so the loop must go on at row 8.
      y = 7;
    } else if (y == 9) {
      code(rows[y], 0, shortAt);
    } else {
      code(rows[y], 0, w);
    }
    // Also closes the short row 9, whose last six pixels get no code. The last row is closed by
    // the end of bitmap instead.
    if (y + 1 < h) data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});

  Bytes out(bmp.begin(), bmp.begin() + l.offBits);
  out.insert(out.end(), data.begin(), data.end());
  set(out, 2, 4, static_cast<std::uint32_t>(out.size()));
  set(out, 30, 4, four ? 2 : 1);
  set(out, 34, 4, static_cast<std::uint32_t>(data.size()));
  return out;
}

// Moves the global palette behind the descriptor of the first frame. Only that frame receives it;
// the bytes of later frames are copied unchanged.
Bytes localPalette(const Bytes& gif) {
  const std::uint8_t flags = gif.at(10);
  if (!(flags & 0x80)) throw std::logic_error("a GIF with a global palette is rewritten");
  const std::size_t size = 3u << ((flags & 7) + 1);
  const Bytes palette(gif.begin() + 13, gif.begin() + 13 + static_cast<std::ptrdiff_t>(size));
  const std::size_t frame = firstFrame(gif);
  if (gif.at(frame + 9) & 0x80) throw std::logic_error("the first frame has a palette already");
  Bytes out(gif.begin(), gif.begin() + 13);
  out[10] = flags & 0x70;  // no global palette; colour resolution kept
  // The background colour is an index into the global palette, which is gone.
  out[11] = 0;
  append(out, gif.begin() + 13 + static_cast<std::ptrdiff_t>(size),
         gif.begin() + static_cast<std::ptrdiff_t>(frame) + 10);
  // The last byte copied is the descriptor's flags. It keeps the interlace bit and gains the local
  // palette bit and the size of the moved palette.
  out.back() = static_cast<std::uint8_t>(0x80 | (gif[frame + 9] & 0x40) | (flags & 7));
  append(out, palette.begin(), palette.end());
  append(out, gif.begin() + static_cast<std::ptrdiff_t>(frame) + 10, gif.end());
  return out;
}

// Finds the two places the damage tests need: the byte with the first code size, and the position
// just past the zero that ends the frame's data.
GifFrame firstGifFrame(const Bytes& gif) {
  GifFrame f;
  std::size_t i = firstFrame(gif);
  const std::uint8_t packed = gif.at(i + 9);
  i += 10;
  if (packed & 0x80) i += 3u << ((packed & 7) + 1);
  f.codeSizeAt = i++;
  while (gif.at(i) != 0) i += gif[i] + 1u;
  f.end = i + 1;
  return f;
}

// Builds the text a variant is checked against, such as "header 40 bits 24 compression 0". It
// reads the fields itself because layout() refuses 12-byte headers.
std::string bitmapFacts(const Bytes& b) {
  std::ostringstream s;
  const std::uint32_t header = get(b, 14, 4);
  if (header == 12) {
    s << "header 12 bits " << get(b, 24, 2);
  } else {
    const auto height = static_cast<std::int32_t>(get(b, 22, 4));
    s << "header " << header << " bits " << get(b, 28, 2) << " compression " << get(b, 30, 4)
      << (height < 0 ? " top-down" : "");
  }
  return s.str();
}

// The words come in a fixed order since the whole text is compared, for example "GIF89a interlaced
// transparent frames 3". Interlacing and local palette are those of the first frame.
std::string gifFacts(const Bytes& g) {
  int frames = 0;
  bool transparent = false;
  const std::size_t frame = firstFrame(g, &frames, &transparent);
  std::ostringstream s;
  s << std::string(g.begin(), g.begin() + 6);
  if (g.at(frame + 9) & 0x40) s << " interlaced";
  if (transparent) s << " transparent";
  if (g.at(frame + 9) & 0x80) s << " local";
  if (frames > 1) s << " frames " << frames;
  return s.str();
}

}  // namespace morvantis::test
