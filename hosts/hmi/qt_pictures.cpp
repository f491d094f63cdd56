#include "hosts/hmi/qt_pictures.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>

#include "files/pictures/pixel_words.h"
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
// (copied, not blended, when drawn), others as premultiplied ARGB. A picture
// decoded in that layout is shown from its own pixels, kept alive by the
// image; one in Rgba (a metafile) is laid out once here.
QImage painterImage(const PictureHandle& picture) {
  if (picture->layout != PixelLayout::Rgba) {
    auto* held = new PictureHandle(picture);
    return QImage(
        picture->pixels.data(), picture->width, picture->height, picture->width * 4,
        picture->layout == PixelLayout::Opaque ? QImage::Format_RGB32
                                               : QImage::Format_ARGB32_Premultiplied,
        [](void* p) { delete static_cast<PictureHandle*>(p); }, held);
  }
  QImage img(picture->width, picture->height, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  const std::size_t pixels =
      static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height);
  // One buffer without padding: the width in bytes is a multiple of four.
  if (pixels::premultiply(picture->pixels.data(), pixels, img.bits()))
    img.reinterpretAsFormat(QImage::Format_RGB32);
  return img;
}

}  // namespace

const QImage& ImageCache::image(const PictureHandle& picture) {
  static const QImage none;
  if (!picture || picture->width <= 0 || picture->height <= 0 ||
      picture->pixels.size() <
          static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
    return none;
  auto it = images_.find(picture.get());
  if (it != images_.end() && it->second.picture.lock() == picture) return it->second.image;
  forgetUnused();
  Entry& e = images_[picture.get()];
  e.picture = picture;
  e.image = painterImage(picture);
  e.holds = picture->layout != PixelLayout::Rgba;
  return e.image;
}

void ImageCache::forgetUnused() {
  // An image that shows a picture's own pixels holds it; nobody else does.
  std::erase_if(images_, [](const auto& kv) {
    return kv.second.picture.use_count() <= (kv.second.holds ? 1 : 0);
  });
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
    result = once.image(p);  // shares the picture's pixels
    if (!result.isNull() && (result.width() > size.width() || result.height() > size.height()))
      result = result.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } catch (const std::exception& e) {
    if (onFailure) onFailure("Footer picture '" + relativeName + "': " + e.what());
  }
  cache_[key] = result;
  return result;
}

}  // namespace morvantis::hmi
