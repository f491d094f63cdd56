#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/element.h"
#include "platform/host.h"

namespace morvantis::hmi {

// 0x00BBGGRR as the panel writes colours.
QColor qtColour(std::uint32_t bgr);
// A panel font (points, 20 twips each) at 15 twips per pixel.
QFont qtFont(const std::string& family, float points);

// Decoded pictures as Qt images, made once per picture; a picture decoded
// for the painter is shown from its own pixels.
class ImageCache {
 public:
  const QImage& image(const PictureHandle& picture);

 private:
  struct Entry {
    std::weak_ptr<const Picture> picture;
    QImage image;
    bool holds = false;  // the image holds the picture
  };
  // Drops the images of pictures nobody else holds any more.
  void forgetUnused();
  std::unordered_map<const Picture*, Entry> images_;
};

// The footer's pictures by relative name: bitmaps, GIFs and PNGs through the
// panel's decoder, Windows metafiles through libwmf at the size asked for.
class FooterPictures {
 public:
  FooterPictures(std::function<std::string(const std::string&)> resolve, PictureDecoder& decoder)
      : resolve_(std::move(resolve)), decoder_(decoder) {}
  // A null image when the picture cannot be loaded (reported once per name).
  QImage picture(const std::string& relativeName, QSize size);
  std::function<void(const std::string& message)> onFailure;

 private:
  std::function<std::string(const std::string&)> resolve_;
  PictureDecoder& decoder_;
  std::map<std::pair<std::string, std::pair<int, int>>, QImage> cache_;
};

}  // namespace morvantis::hmi
