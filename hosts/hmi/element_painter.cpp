/*
 * Draws the panel's elements with QPainter and passes mouse presses on to them. painterFor visits
 * an element once and returns a painter for its kind, which from then on works through references
 * to the element and the shared resources. Labels and fields go through paintTextBox, which pastes
 * a kept picture of the text where the target allows it and otherwise draws the box directly;
 * captions get their font, place and options from captionLook. The laid-out lines and kept
 * pictures are found by the address of a font in PaintResources, so a font must stay where it is
 * once handed out.
 */
#include "hosts/hmi/element_painter.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "hosts/hmi/caption_text.h"
#include "platform/element_visitor.h"
#include "platform/failure.h"
#include "platform/runtime_elements.h"

namespace morvantis::hmi {

namespace {

// Twips in a pixel: a press 10 pixels into an element is handed on as 150.
constexpr float kTwips = 15;

// An empty value shows as nothing, and one whose text cannot be made shows as "#", so that a
// Failure from one value does not end the painting of the panel.
QString shown(const Value& v) {
  try {
    return v.isEmpty() ? QString() : QString::fromStdString(v.toString());
  } catch (const Failure&) {
    return QStringLiteral("#");
  }
}

// The caption's font size: its font class ("LSU10") when it has one.
float captionSize(const LanguageCaption& c) {
  // The size is read after the first three characters: "LSU10" gives 10. A class of three
  // characters or fewer, or one where no number follows, falls back to the size of the caption's
  // own font.
  const std::string& fc = c.FontClass();
  if (fc.size() > 3) {
    try {
      return std::stof(fc.substr(3));
    } catch (const std::exception&) {
    }
  }
  return c.font().size;
}

// Where drawStaticText places the laid-out line in r, vertically centred, as
// drawText with Qt::TextSingleLine places it; nullopt when it does not fit,
// for drawText itself to draw and clip.
std::optional<QPointF> placed(const PaintResources::Line& line, const QRect& r,
                              Qt::Alignment align) {
  const QSizeF size = line.size;
  // A line exactly as large as r still fits.
  if (size.width() > r.width() || size.height() > r.height()) return std::nullopt;
  qreal x = r.x();
  if (align & Qt::AlignRight)
    x += r.width() - size.width();
  else if (align & Qt::AlignHCenter)
    x += (r.width() - size.width()) / 2;
  return QPointF(x, r.y() + (r.height() - size.height()) / 2);
}

// Draws in the pen already set on p; the caller chooses the colour.
void drawLine(QPainter& p, PaintResources& resources, const QRect& r, Qt::Alignment align,
              const QFont& font, const QString& text) {
  if (text.isEmpty()) return;
  p.setFont(font);
  // The reference may die at the next call of line, which can clear the store, so it is used up
  // here.
  const PaintResources::Line& line = resources.line(font, text);
  if (const auto at = placed(line, r, align))
    p.drawStaticText(*at, line.text);
  else
    p.drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

QRect innerOf(const QRect& r, TextBox::Kind kind) {
  // Room at the sides for a field's edge: of 100 pixels a field leaves 95 for text, a label 98.
  return kind == TextBox::Field ? r.adjusted(2, 0, -3, 0) : r.adjusted(1, 0, -1, 0);
}

// The box's ground: all of it but its text.
void drawGround(QPainter& p, const QRect& r, const TextBox& box) {
  p.fillRect(r, box.back);
  if (box.kind == TextBox::Field) {
    // Grey above and left, white below and right make the field look sunken. White comes last and
    // so owns the two corners that both colours reach.
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  }
}

// The box as drawn without a kept picture.
void drawBox(QPainter& p, PaintResources& resources, const QRect& r, const TextBox& box) {
  drawGround(p, r, box);
  p.setPen(box.fore);
  drawLine(p, resources, innerOf(r, box.kind), box.alignment, *box.font, box.text);
}

// The format of the image p draws into when a copy of a picture is, pixel
// for pixel, what drawing there would give; Invalid otherwise.
QImage::Format copyableTarget(QPainter& p) {
  // Each test rules out a case where pasted pixels would differ from drawn ones or could not be
  // placed exactly.
  QPaintEngine* engine = p.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return QImage::Format_Invalid;
  QPaintDevice* device = engine->paintDevice();
  // With another pixel ratio, one unit of r is not one pixel and a picture of r's size would be
  // scaled.
  if (!device || device->devType() != QInternal::Image || device->devicePixelRatio() != 1)
    return QImage::Format_Invalid;
  // paintTextBox relies on this test too: it sets the mode back to SourceOver when done, which is
  // right only if that was the mode before.
  if (p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return QImage::Format_Invalid;
  // Glyphs are placed on sub-pixels: only whole-pixel moves keep them.
  const QTransform t = p.combinedTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
      t.dy() != std::floor(t.dy()))
    return QImage::Format_Invalid;
  // The cast holds because devType was found to be Image above.
  const QImage::Format format = static_cast<QImage*>(device)->format();
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
             ? format
             : QImage::Format_Invalid;
}

// The pixels the box's glyphs touch when all lie inside r, else an empty
// rectangle: their edge would be blended over what lies below, which a
// picture cannot hold. A line too long for its box is clipped to it.
QRect inkOf(PaintResources& resources, const QRect& r, const TextBox& box) {
  const QRect inner = innerOf(r, box.kind);
  const PaintResources::Line& line = resources.line(*box.font, box.text);
  const auto at = placed(line, inner, box.alignment);
  // drawText clips a line that does not fit to the inner rectangle, so no glyph pixel lies outside
  // it.
  if (!at) return inner;
  // Rounded outwards, so that pixels a glyph covers only in part are included.
  const QRect ink = line.ink.translated(*at).toAlignedRect();
  return r.contains(ink) ? ink : QRect();
}

// Elements whose press is a click.
template <class E>
class Clicked : public ElementPainter {
 public:
  Clicked(E& e, PaintResources& resources) : e_(e), resources_(resources) {}
  // Acts on the press itself, with whichever button, and does not wait for the release.
  bool press(const QMouseEvent&, const QRect&) override {
    if (e_.enabled()) e_.click();
    return true;
  }

 protected:
  const E& element() const { return e_; }
  PaintResources& resources() const { return resources_; }

 private:
  E& e_;
  PaintResources& resources_;
};

class LabelPainter : public Clicked<Label> {
 public:
  using Clicked::Clicked;
  void paint(QPainter& p, const QRect& r) override {
    const Label& l = element();
    Qt::Alignment align = l.alignment() == 1   ? Qt::AlignRight
                          : l.alignment() == 2 ? Qt::AlignHCenter
                                               : Qt::AlignLeft;
    // The ground is filled over all of r, which is why covers can answer r.
    paintTextBox(
        p, resources(), r,
        {TextBox::Label, qtColour(l.backColor()), qtColour(l.foreColor()), align,
         &resources().font(l.font().name, l.font().size), QString::fromStdString(l.caption())});
  }
  QRect covers(const QRect& r) override { return r; }
};

class ImagePainter : public Clicked<Image> {
 public:
  using Clicked::Clicked;
  void paint(QPainter& p, const QRect& r) override {
    const QImage& img = resources().image(element().picture());
    // A picture that is null draws nothing, and covers answers empty for it as well.
    if (img.isNull()) return;
    p.drawImage(r.topLeft(), img, shownPart(img, r));
  }
  QRect covers(const QRect& r) override {
    const QImage& img = resources().image(element().picture());
    // Without alpha the picture is copied over what lies below.
    if (img.isNull() || img.hasAlphaChannel()) return {};
    // shownPart counts from the picture's own corner and is moved to the element's: a 50 by 40
    // picture in a 30 by 60 element at (100, 50) covers 30 by 40 pixels from (100, 50).
    return shownPart(img, r).translated(r.topLeft());
  }
  // Its pixels are the picture's part within the rectangle, nothing around.
  int margin() const override { return 0; }

 private:
  // Only the part within the element, as a clip to it would leave.
  static QRect shownPart(const QImage& img, const QRect& r) {
    // The picture is never scaled: a larger one is cut at the right and bottom, a smaller one
    // leaves the rest of the element bare.
    return QRect(0, 0, std::min(img.width(), r.width()), std::min(img.height(), r.height()));
  }
};

class OutputFieldPainter : public Clicked<VarOut> {
 public:
  using Clicked::Clicked;
  void paint(QPainter& p, const QRect& r) override {
    const VarOut& f = element();
    paintTextBox(p, resources(), r,
                 {TextBox::Field, QColor(0xf4, 0xf4, 0xec), Qt::black, Qt::AlignRight,
                  &resources().font(f.font().name, f.font().size), shown(f.Wert())});
  }
  QRect covers(const QRect& r) override { return r; }
};

class CaptionPainter : public Clicked<LanguageCaption> {
 public:
  using Clicked::Clicked;
  void paint(QPainter& p, const QRect& r) override {
    const LanguageCaption& c = element();
    // covers makes the same test and the two must agree: without a ground, what lies below shows
    // between the glyphs and has to be drawn first.
    if (c.BackStyle() == 1) p.fillRect(r, qtColour(c.BackColor()));
    const CaptionLook look = captionLook(c, resources(), r);
    p.setFont(look.font);
    p.setPen(Qt::black);
    text_.draw(p, look.rect, look.text, look.option);
  }
  QRect covers(const QRect& r) override { return element().BackStyle() == 1 ? r : QRect(); }

 private:
  CaptionText text_;
};

class InputFieldPainter : public ElementPainter {
 public:
  InputFieldPainter(VarIn& f, PaintResources& resources) : f_(f), resources_(resources) {}
  void paint(QPainter& p, const QRect& r) override {
    const VarIn& f = f_;
    // The ground turns grey while the field is disabled but stays opaque, so covers holds in both
    // states.
    paintTextBox(p, resources_, r,
                 {TextBox::Field, f.enabled() ? QColor(Qt::white) : QColor(0xe8, 0xe8, 0xe8),
                  qtColour(f.foreColor()), Qt::AlignRight,
                  &resources_.font(f.font().name, f.font().size), shown(f.Wert())});
  }
  QRect covers(const QRect& r) override { return r; }
  bool press(const QMouseEvent& e, const QRect& r) override {
    // Left is 1, right 2 and middle 4; a button of another kind counts as left.
    std::int16_t button = e.button() == Qt::RightButton    ? 2
                          : e.button() == Qt::MiddleButton ? 4
                                                           : 1;
    // One bit for each key: Shift with Alt gives 1 + 4 = 5.
    std::int16_t shift = (e.modifiers() & Qt::ShiftModifier ? 1 : 0) |
                         (e.modifiers() & Qt::ControlModifier ? 2 : 0) |
                         (e.modifiers() & Qt::AltModifier ? 4 : 0);
    QPoint at = e.position().toPoint();
    // The place is counted from the element's corner, in twips: a press at (130, 57) on a field at
    // (100, 50) arrives as (450, 105).
    if (f_.enabled())
      f_.mouseDown(button, shift, float(at.x() - r.left()) * kTwips,
                   float(at.y() - r.top()) * kTwips);
    return true;
  }

 private:
  VarIn& f_;
  PaintResources& resources_;
};

// Draws a border and leaves the inside open. It keeps the base class's covers and press, so the
// view must draw what lies below, and a press goes through to it.
class ShapePainter : public ElementPainter {
 public:
  explicit ShapePainter(const Shape& s) : s_(s) {}
  void paint(QPainter& p, const QRect& r) override {
    // At least 1, since Qt takes a pen of width 0 as a hairline whatever the scale, and the inset
    // below counts on a real width.
    int w = std::max<int>(1, s_.borderWidth());
    QPen pen(qtColour(s_.borderColor()), w);
    // Qt's default square cap lengthens a dash by half the pen's width at both ends, which would
    // close the gaps of the dotted pattern.
    pen.setCapStyle(Qt::FlatCap);
    // Dotted: short even dots; dash-dot: long dashes between dots.
    if (s_.borderStyle() == BorderStyle::Dot) pen.setDashPattern({1, 1});
    // Dash patterns count in pen widths: at width 2 this is a dash of 8, a gap of 3, a dot of 2
    // and a gap of 3.
    if (s_.borderStyle() == BorderStyle::DashDot) pen.setDashPattern({4, 1.5, 1, 1.5});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its outline, so the outline moves in by half the width to keep the
    // border within r: at width 3 a rectangle 100 wide is outlined 97 wide from 1.5.
    p.drawRect(QRectF(r).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
  }

 private:
  const Shape& s_;
};

// The element's accept calls the visit for its kind, which puts the painter into made; a kind not
// handled here leaves made null.
class Chooser : public ElementVisitor {
 public:
  explicit Chooser(PaintResources& resources) : resources_(resources) {}
  void visit(Label& e) override { made = std::make_unique<LabelPainter>(e, resources_); }
  void visit(Image& e) override { made = std::make_unique<ImagePainter>(e, resources_); }
  void visit(Shape& e) override { made = std::make_unique<ShapePainter>(e); }
  void visit(VarIn& e) override { made = std::make_unique<InputFieldPainter>(e, resources_); }
  void visit(VarOut& e) override { made = std::make_unique<OutputFieldPainter>(e, resources_); }
  void visit(LanguageCaption& e) override {
    made = std::make_unique<CaptionPainter>(e, resources_);
  }
  std::unique_ptr<ElementPainter> made;

 private:
  PaintResources& resources_;
};

}  // namespace

const QFont& PaintResources::font(const std::string& family, float points) {
  // A map keeps its entries in place as others are added and none is removed here, so the address
  // of a font can stand for the font in other keys.
  auto key = std::make_pair(family, points);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) it = fonts_.emplace(key, qtFont(family, points)).first;
  return it->second;
}

// The font must come from font(), as its address is the key. The returned reference lasts until a
// later call finds the store full and clears it.
const PaintResources::Line& PaintResources::line(const QFont& font, const QString& text) {
  auto key = std::make_pair(&font, text);
  auto it = lines_.find(key);
  if (it != lines_.end()) return it->second;
  // Bounded: values that never repeat must not grow it without end.
  if (lines_.size() >= 4096) lines_.clear();
  Line line{QStaticText(text), {}, {}};
  // Without this QStaticText guesses the format, and a value that looks like markup would be shown
  // as rich text.
  line.text.setTextFormat(Qt::PlainText);
  line.text.setPerformanceHint(QStaticText::AggressiveCaching);
  // Laid out now, for the font it will be drawn with; drawing it with a different font would lay
  // it out again.
  line.text.prepare(QTransform(), font);
  QFontMetricsF metrics(font);
  line.size = QSizeF(line.text.size().width(), metrics.ascent() + metrics.descent());
  // Font metrics measure from the baseline, while a static text is placed by its top left corner.
  // With an ascent of 12, a glyph top at -9 becomes 3.
  line.ink = metrics.boundingRect(text).translated(0, metrics.ascent());
  return lines_.emplace(key, std::move(line)).first->second;
}

CaptionLook captionLook(const LanguageCaption& c, PaintResources& resources, const QRect& r) {
  // Codes 0, 1 and 2 are left, centre and right; 3, 4 and 5 read right to left and are right,
  // centre and left. Code 5 has base 2 and so ends at the left. The caption's own rightToLeft
  // changes the direction of the text but not this alignment.
  int a = c.Alignment();
  bool rtl = c.rightToLeft() || a >= 3;
  int base = a % 3;
  int align = base == 1 ? Qt::AlignHCenter : base == 2 ? Qt::AlignRight : Qt::AlignLeft;
  // The right-to-left codes start at the right edge.
  if (a >= 3) align = base == 1 ? Qt::AlignHCenter : base == 2 ? Qt::AlignLeft : Qt::AlignRight;
  // Absolute: the right-to-left direction must not mirror the alignment again.
  QTextOption opt(Qt::Alignment(align | Qt::AlignVCenter | Qt::AlignAbsolute));
  opt.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  opt.setWrapMode(c.Mehrzeilig() == 1 ? QTextOption::WordWrap : QTextOption::NoWrap);
  return {resources.font(c.font().name, captionSize(c)), QRectF(r.adjusted(2, 0, -2, 0)),
          QString::fromStdString(c.text()), opt};
}

void paintTextBox(QPainter& p, PaintResources& resources, const QRect& r, const TextBox& box) {
  const QImage::Format format = copyableTarget(p);
  // A ground that is not opaque would let the pixels below show through, and an empty box or text
  // has no glyphs worth keeping.
  if (format == QImage::Format_Invalid || box.back.alpha() != 255 || r.isEmpty() ||
      box.text.isEmpty()) {
    drawBox(p, resources, r, box);
    return;
  }
  // Everything that decides the pixels except the place, which copyableTarget has limited to
  // whole-pixel moves. Boxes that look alike therefore share one picture, and a box that moves
  // keeps its own. A new setting that changes the look must be added here.
  const LabelPictures::Key key{box.font,           box.text, box.back.rgba(),
                               box.fore.rgba(),    r.size(), int(box.alignment),
                               int(box.kind),      format,   int(p.renderHints()),
                               p.layoutDirection()};
  LabelPictures& pictures = resources.pictures();
  const LabelPictures::Picture* picture = pictures.find(key);
  if (!picture) {
    // Stays a null picture when inkOf finds no usable rectangle, and is offered to the store in
    // that form too; the test after this block then draws the box directly.
    LabelPictures::Picture made;
    if (const QRect ink = inkOf(resources, r, box); !ink.isEmpty()) {
      // Drawn as the whole box would be, only the part with glyphs kept.
      made = {QImage(ink.size(), format), ink.topLeft() - r.topLeft()};
      QPainter q(&made.image);
      q.setRenderHints(p.renderHints());
      q.setLayoutDirection(p.layoutDirection());
      // Moves the ink's corner to the image's corner while the box keeps its coordinates, so the
      // glyphs fall on the same sub-pixels as in a direct drawing.
      q.translate(-ink.x(), -ink.y());
      drawBox(q, resources, r, box);
    }
    // The painter q ended with the block above, before its image is moved away. When keep
    // declines, picture stays null and the box is drawn directly.
    if (pictures.keep(key, std::move(made))) picture = pictures.find(key);
  }
  if (!picture || picture->image.isNull()) {
    drawBox(p, resources, r, box);
    return;
  }
  // The picture holds only the part with glyphs, so the rest of the box and a field's edge are
  // drawn each time, before it is pasted.
  drawGround(p, r, box);
  // Every pixel of it is opaque: a plain copy.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(r.topLeft() + picture->at, picture->image);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

bool ElementPainter::press(const QMouseEvent&, const QRect&) {
  return false;
}

QRect ElementPainter::covers(const QRect&) {
  return {};
}

// The painter refers to both e and resources and must not outlive either.
std::unique_ptr<ElementPainter> painterFor(Element& e, PaintResources& resources) {
  Chooser chooser(resources);
  e.accept(chooser);
  return std::move(chooser.made);
}

}  // namespace morvantis::hmi
