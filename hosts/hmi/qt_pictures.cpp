#include "hosts/hmi/qt_pictures.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>

#include "hosts/hmi/wmf_picture.h"

namespace morvantis::hmi {

QColor qtColour(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

QFont qtFont(const std::string& family, float points) {
  // Each family name resolved once to the family installed for it: a name
  // that is not installed (the panel's own) would be searched for again, with
  // its fallbacks, for every new size.
  static std::map<std::string, QString> installed;
  auto it = installed.find(family);
  if (it == installed.end()) {
    QString name = QString::fromStdString(family);
    QString found;
    for (const QString& candidate : QStringList(name) + QFont::substitutes(name))
      if (QFontDatabase::hasFamily(candidate)) {
        found = candidate;
        break;
      }
    if (found.isEmpty()) {
      // Neither it nor a substitute: what the font system matches to it.
      QFont wanted(name);
      wanted.setStyleStrategy(QFont::NoFontMerging);
      found = QFontInfo(wanted).family();
    }
    it = installed.emplace(family, found).first;
  }
  QFont f(it->second);
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 20.0 / 15.0))));
  // The panel's texts are in the font's own script (the languages are
  // chosen with it): no search through fallback families for missing glyphs,
  // which costs the first frame more than the drawing.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

namespace {

// The picture in the painter's own format: an opaque picture as RGB32
// (copied, not blended, when drawn), laid out here in one pass; others as
// premultiplied ARGB. Qt's own conversion of a picture of screen size would
// start a pool of threads for it at the first frame.
QImage painterImage(const Picture& picture) {
  static_assert(std::endian::native == std::endian::little, "pixels read as 0xAABBGGRR");
  const std::uint8_t* src = picture.rgba.data();
  const std::size_t pixels =
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // Whole pixels at a time, so that the compiler can take many at once.
  auto pixel = [src](std::size_t i) {
    std::uint32_t p;
    std::memcpy(&p, src + i * 4, 4);
    return p;
  };
  std::uint32_t all = ~std::uint32_t{0};
  for (std::size_t i = 0; i < pixels; ++i) all &= pixel(i);
  if ((all >> 24) != 0xFF) {
    QImage rgba(src, picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888);
    return rgba.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  QImage img(picture.width, picture.height, QImage::Format_RGB32);
  if (img.isNull()) return img;
  const std::size_t width = static_cast<std::size_t>(picture.width);
  for (int y = 0; y < picture.height; ++y) {
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      std::uint32_t p = pixel(row + x);
      out[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
  }
  return img;
}

}  // namespace

const QImage& ImageCache::image(const PictureHandle& picture) {
  static const QImage none;
  if (!picture || picture->width <= 0 || picture->height <= 0 ||
      picture->rgba.size() <
          static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
    return none;
  auto it = images_.find(picture.get());
  if (it != images_.end() && it->second.picture.lock() == picture) return it->second.image;
  Entry& e = images_[picture.get()];
  e.picture = picture;
  e.image = painterImage(*picture);
  return e.image;
}

QImage FooterPictures::picture(const std::string& relativeName, QSize size) {
  auto key = std::make_pair(relativeName, std::make_pair(size.width(), size.height()));
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  QImage result;
  std::string path = resolve_(relativeName);
  try {
    std::string lower = relativeName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    PictureHandle p;
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".wmf") == 0)
      p = renderWmf(path, relativeName, size.width(), size.height());
    else
      p = decoder_.load(path, relativeName);
    ImageCache once;
    result = once.image(p).copy();
    if (!result.isNull() && (result.width() > size.width() || result.height() > size.height()))
      result = result.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } catch (const std::exception& e) {
    if (onFailure) onFailure("Footer picture '" + relativeName + "': " + e.what());
  }
  cache_[key] = result;
  return result;
}

}  // namespace morvantis::hmi
