#include "hosts/hmi/qt_pictures.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "hosts/hmi/wmf_picture.h"

namespace morvantis::hmi {

QColor qtColour(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

QFont qtFont(const std::string& family, float points) {
  QFont f(QString::fromStdString(family));
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 20.0 / 15.0))));
  return f;
}

const QImage& ImageCache::image(const PictureHandle& picture) {
  static const QImage none;
  if (!picture || picture->width <= 0 || picture->height <= 0 ||
      picture->rgba.size() <
          static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
    return none;
  auto it = images_.find(picture.get());
  if (it != images_.end() && it->second.picture.lock() == picture) return it->second.image;
  QImage img(picture->rgba.data(), picture->width, picture->height, picture->width * 4,
             QImage::Format_RGBA8888);
  Entry& e = images_[picture.get()];
  e.picture = picture;
  bool opaque = true;
  for (std::size_t i = 3; i < picture->rgba.size() && opaque; i += 4)
    opaque = picture->rgba[i] == 255;
  // An opaque picture is copied, not blended, when drawn.
  e.image =
      img.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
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
