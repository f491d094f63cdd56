#include "hosts/hmi/cached_decoder.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace morvantis::hmi {

namespace {

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Uncompressed 8- and 24-bit bitmaps with the common header, decoded here:
// the panel's background is one, and the general decoder takes several times
// as long for it, before the first frame. Null for anything else, which the
// general decoder then reads, so the pixels and failures stay its own.
PictureHandle plainBitmap(const std::string& path, const std::string& relativeName) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return nullptr;
  std::vector<std::uint8_t> b;
  std::uint8_t head[2] = {};
  if (std::fread(head, 1, 2, f.get()) != 2 || head[0] != 'B' || head[1] != 'M') return nullptr;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return nullptr;
  long size = std::ftell(f.get());
  if (size < 54 || std::fseek(f.get(), 0, SEEK_SET) != 0) return nullptr;
  b.resize(static_cast<std::size_t>(size));
  if (std::fread(b.data(), 1, b.size(), f.get()) != b.size()) return nullptr;
  std::size_t offBits = le(b, 10, 4), header = le(b, 14, 4);
  auto w = static_cast<std::int32_t>(le(b, 18, 4)), h = static_cast<std::int32_t>(le(b, 22, 4));
  std::uint32_t planes = le(b, 26, 2), bpp = le(b, 28, 2), compression = le(b, 30, 4);
  if (header != 40 || planes != 1 || compression != 0 || (bpp != 8 && bpp != 24) || w <= 0 ||
      w > 16384 || h == 0 || h < -16384 || h > 16384)
    return nullptr;
  bool topDown = h < 0;
  auto height = static_cast<std::size_t>(topDown ? -h : h), width = static_cast<std::size_t>(w);
  std::size_t stride = (width * bpp + 31) / 32 * 4;
  if (offBits < 54 || offBits > b.size() || (b.size() - offBits) / stride < height) return nullptr;
  std::size_t colours = 0;
  if (bpp == 8) {
    colours = (offBits - 54) / 4;
    if (std::uint32_t used = le(b, 46, 4); used != 0 && used < colours) colours = used;
    if (colours == 0 || colours > 256) return nullptr;
  }
  auto p = std::make_shared<Picture>();
  p->name = relativeName;
  p->width = w;
  p->height = static_cast<int>(height);
  p->rgba.resize(width * height * 4);
  // RGBA of each palette entry, opaque.
  std::uint8_t palette[256][4] = {};
  for (std::size_t c = 0; c < colours; ++c) {
    const std::uint8_t* bgr = b.data() + 54 + c * 4;
    palette[c][0] = bgr[2];
    palette[c][1] = bgr[1];
    palette[c][2] = bgr[0];
    palette[c][3] = 255;
  }
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = b.data() + offBits + (topDown ? y : height - 1 - y) * stride;
    std::uint8_t* out = p->rgba.data() + y * width * 4;
    if (bpp == 8) {
      for (std::size_t x = 0; x < width; ++x, out += 4) {
        if (in[x] >= colours) return nullptr;
        std::memcpy(out, palette[in[x]], 4);
      }
    } else {
      for (std::size_t x = 0; x < width; ++x, out += 4, in += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
      }
    }
  }
  return p;
}

}  // namespace

PictureHandle CachedDecoder::load(const std::string& fullPath, const std::string& relativeName) {
  auto it = cache_.find(fullPath);
  if (it != cache_.end() && it->second.checked == turn_ && it->second.relativeName == relativeName)
    return it->second.picture;
  // One stat for size and time: this runs for every picture the panel loads.
  struct stat st {};
  if (::stat(fullPath.c_str(), &st) != 0) {
    if (it != cache_.end()) cache_.erase(it);
    return inner_.load(fullPath, relativeName);  // fails as the decoder fails
  }
  std::int64_t stamp = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  std::int64_t size = st.st_size;
  if (it != cache_.end() && it->second.stamp == stamp && it->second.size == size &&
      it->second.relativeName == relativeName) {
    it->second.checked = turn_;
    return it->second.picture;
  }
  PictureHandle p = plainBitmap(fullPath, relativeName);
  if (!p) p = inner_.load(fullPath, relativeName);
  cache_[fullPath] = {stamp, size, relativeName, p, turn_};
  return p;
}

}  // namespace morvantis::hmi
