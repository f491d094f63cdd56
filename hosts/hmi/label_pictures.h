#pragma once

#include <QColor>
#include <QFont>
#include <QHashFunctions>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace morvantis::hmi {

// Finished pictures of the texts of labels and fields on their opaque
// ground, kept so that a value seen before is one copy instead of glyph
// blending: a status byte's label shows at most 256 texts. Only the part the
// glyphs touch is kept (the ground around is a plain fill). Bounded in
// pictures and bytes, the least recently drawn going first.
class LabelPictures {
 public:
  // Everything that decides the pixels besides the painting code itself.
  struct Key {
    const QFont* font;  // one object per panel font, kept by PaintResources
    QString text;
    QRgb back, fore;
    QSize size;
    int alignment;
    int kind;  // which painting code: a label or a field's frame
    QImage::Format format;
    int hints;
    Qt::LayoutDirection direction;
    bool operator==(const Key&) const = default;
  };

  struct Picture {
    QImage image;  // null: the text cannot be kept, it is drawn directly
    QPoint at;     // its place in the box
  };

  explicit LabelPictures(std::size_t maxBytes, std::size_t maxPictures = 2048)
      : maxBytes_(maxBytes), maxPictures_(maxPictures) {}
  // The picture kept for key; null when there is none.
  const Picture* find(const Key& key);
  // Keeps picture for key unless it alone is beyond the bound; false then.
  bool keep(const Key& key, Picture picture);

  std::size_t size() const { return order_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct Hash {
    std::size_t operator()(const Key& k) const noexcept {
      return qHashMulti(0, k.font, k.text, k.back, k.fore, k.size.width(), k.size.height(),
                        k.alignment, k.kind, int(k.format), k.hints, int(k.direction));
    }
  };
  using Order = std::list<std::pair<Key, Picture>>;
  std::size_t maxBytes_, maxPictures_;
  std::size_t bytes_ = 0;
  Order order_;  // most recently drawn first
  std::unordered_map<Key, Order::iterator, Hash> index_;
};

}  // namespace morvantis::hmi
