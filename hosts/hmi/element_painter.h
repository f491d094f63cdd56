#pragma once

#include <QFont>
#include <QHashFunctions>
#include <QImage>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QTextOption>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "hosts/hmi/label_pictures.h"
#include "hosts/hmi/qt_pictures.h"
#include "platform/element.h"

class QMouseEvent;
class QPainter;

namespace morvantis {
class LanguageCaption;
}

namespace morvantis::hmi {

// What the painters of one view share: pictures converted for Qt once, and
// the same QFont object for the same panel font (a new one per draw would
// look its font engine up again).
class PaintResources {
 public:
  // pictureBytes bounds the kept pictures of labels and fields (0: none).
  explicit PaintResources(std::size_t pictureBytes = 8 << 20) : pictures_(pictureBytes) {}
  const QImage& image(const PictureHandle& picture) { return images_.image(picture); }
  const QFont& font(const std::string& family, float points);
  // One line of text in one of these fonts, laid out and shaped once: the
  // status labels cycle through a few hundred numbers.
  struct Line {
    QStaticText text;
    QSizeF size;  // advance and ascent + descent, as drawText places it
    QRectF ink;   // what its glyphs cover, from the top left where it is drawn
  };
  const Line& line(const QFont& font, const QString& text);
  LabelPictures& pictures() { return pictures_; }

 private:
  LabelPictures pictures_;
  ImageCache images_;
  std::map<std::pair<std::string, float>, QFont> fonts_;
  using LineKey = std::pair<const QFont*, QString>;
  // Hashed: looked up for every label drawn, where an ordered look-up
  // compared a dozen strings.
  struct LineHash {
    std::size_t operator()(const LineKey& k) const noexcept {
      return qHash(k.second, std::hash<const QFont*>{}(k.first));
    }
  };
  std::unordered_map<LineKey, Line, LineHash> lines_;
};

// Draws one element of the panel and takes the mouse presses on it; chosen
// once per element by its kind. Painters read their element only through its
// const side, so drawing is never a change.
class ElementPainter {
 public:
  virtual ~ElementPainter() = default;
  // Draws the element into its pixel rectangle.
  virtual void paint(QPainter& p, const QRect& r) = 0;
  // The part of r that paint fills with opaque pixels whatever lies below:
  // there the view need not draw the ground first. Empty: none.
  virtual QRect covers(const QRect& r);
  // How far beyond its rectangle its drawing may reach (glyphs of a text):
  // what a change of the element repaints around it.
  virtual int margin() const { return 3; }
  // A press inside the element; false when the element takes no presses, so
  // that the press goes on to the element below. A disabled element takes
  // the press and does nothing.
  virtual bool press(const QMouseEvent& e, const QRect& r);
};

// How a caption's text is drawn into the caption's pixel rectangle r: the
// font and pen (black) set, QPainter::drawText(rect, text, option) draws it.
struct CaptionLook {
  QFont font;
  QRectF rect;
  QString text;
  QTextOption option;
};
CaptionLook captionLook(const LanguageCaption& c, PaintResources& resources, const QRect& r);

// A line of text in a box with an opaque ground, as labels and fields show
// their values.
struct TextBox {
  enum Kind { Label, Field };
  Kind kind;
  QColor back, fore;
  Qt::Alignment alignment;
  const QFont* font;  // one of the resources' fonts
  QString text;
};
// Draws the box into r: from its kept picture where the pixels cannot depend
// on what lies below or on the painter, else directly.
void paintTextBox(QPainter& p, PaintResources& resources, const QRect& r, const TextBox& box);

// The painter of an element the view draws itself; null for the others (the
// surface, the companion controls and the elements without a place).
std::unique_ptr<ElementPainter> painterFor(Element& e, PaintResources& resources);

}  // namespace morvantis::hmi
