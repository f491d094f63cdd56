#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/element.h"

namespace morvantis::pixels {

// One pixel as the four bytes of a layout, written with one store.
inline std::uint32_t rgbaWord(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  if constexpr (std::endian::native == std::endian::little)
    return r | g << 8 | b << 16 | a << 24;
  else
    return r << 24 | g << 16 | b << 8 | a;
}

// c * a / 255 rounded, the way painters premultiply (the same bits as theirs,
// so that a picture looks as it did when they converted it).
inline std::uint32_t timesAlpha(std::uint32_t c, std::uint32_t a) {
  const std::uint32_t t = c * a;
  return (t + (t >> 8) + 0x80) >> 8;
}

inline std::uint32_t premultipliedWord(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                       std::uint32_t a) {
  if (a == 255) return 0xFF000000u | r << 16 | g << 8 | b;
  return a << 24 | timesAlpha(r, a) << 16 | timesAlpha(g, a) << 8 | timesAlpha(b, a);
}

// The word of a pixel in `layout` (Rgba or Premultiplied; Opaque is
// Premultiplied with every alpha 255).
inline std::uint32_t word(PixelLayout layout, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                          std::uint32_t a) {
  return layout == PixelLayout::Rgba ? rgbaWord(r, g, b, a) : premultipliedWord(r, g, b, a);
}

inline void put(std::uint8_t* at, std::uint32_t w) {
  std::memcpy(at, &w, 4);
}

// `count` pixels of Rgba as Premultiplied words, in one pass; true when
// every alpha is 255 (then they are Opaque).
inline bool premultiply(const std::uint8_t* rgba, std::size_t count, std::uint8_t* out) {
  std::uint32_t alphas = 0xFF;
  for (std::size_t i = 0; i < count * 4; i += 4) {
    alphas &= rgba[i + 3];
    put(out + i, premultipliedWord(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]));
  }
  return alphas == 0xFF;
}

}  // namespace morvantis::pixels
