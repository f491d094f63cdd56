// Captions drawn from their kept layout are, pixel for pixel, what
// QPainter::drawText draws of them: every caption of the demo's panel at
// each width and in each language, and after each change of what the
// layout was made for. Labels and fields drawn from their kept pictures
// are, likewise, what drawing them directly gives.
#include <QPainter>

#include "hosts/hmi/caption_text.h"
#include "hosts/hmi/element_painter.h"
#include "hosts/hmi/label_pictures.h"
#include "platform/runtime_elements.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

// The text drawn by `draw` over a ground, in one of the formats a view's
// backing store may have.
template <class Draw>
QImage drawn(QSize size, QImage::Format format, const QFont& font, Draw draw) {
  QImage img(size, format);
  img.fill(QColor(0xc8, 0xd4, 0xe0));
  QPainter p(&img);
  p.setFont(font);
  p.setPen(Qt::black);
  draw(p);
  return img;
}

const QImage::Format kFormats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};

// Draws the look with drawText and with a kept layout, twice (made, then
// kept); true when the kept layout was used.
bool sameAsDrawText(const CaptionLook& look, QSize size) {
  bool kept = false;
  for (QImage::Format format : kFormats) {
    SCOPED_TRACE(int(format));
    const QImage reference = drawn(size, format, look.font, [&](QPainter& p) {
      p.drawText(look.rect, look.text, look.option);
    });
    CaptionText text;
    for (int pass = 0; pass < 2; ++pass) {
      const QImage mine = drawn(size, format, look.font, [&](QPainter& p) {
        text.draw(p, look.rect, look.text, look.option);
      });
      EXPECT_EQ(mine, reference) << "pass " << pass;
    }
    kept = text.kept();
  }
  return kept;
}

struct Look {
  int width;
  const char* language;
};

// One station per process: the panel module's state is the process's.
class CaptionLooks : public StationTest, public ::testing::WithParamInterface<Look> {};

TEST_P(CaptionLooks, EveryCaptionOfThePanelIsDrawnAsDrawTextDrawsIt) {
  const Look c = GetParam();
  start([&](Project& p) {
    p.screenWidth = c.width;
    p.language = c.language;
  });
  // The help text too, which a touch on a position's label shows.
  click(element("PosBeschrLab", 3));
  PaintResources resources;
  const QSize size = station_->view()->size();
  int captions = 0, kept = 0, rightToLeft = 0;
  for (Element* e : station_->panel()->elements()) {
    if (e->kind() != ElementKind::LanguageCaption || !e->hasPlace()) continue;
    const auto& caption = static_cast<const LanguageCaption&>(*e);
    const CaptionLook look = captionLook(caption, resources, PanelView::pixels(caption));
    if (look.text.isEmpty()) continue;
    SCOPED_TRACE(caption.name() + " \"" + caption.text() + "\"");
    ++captions;
    kept += sameAsDrawText(look, size);
    rightToLeft += look.option.textDirection() == Qt::RightToLeft;
  }
  // The title, the three channels' names and the help text; each drawn from
  // its kept layout, not left to drawText. (Wrapped captions: the table below.)
  EXPECT_GE(captions, 5);
  EXPECT_EQ(kept, captions);
  EXPECT_EQ(rightToLeft == captions, std::string(c.language) == "ar");
}

// Draws the painter's element into an image of the view's size over a
// ground, clipped to the element or (half) to its left half as a view's area may be.
QImage painted(ElementPainter& painter, const QRect& r, QSize size, QImage::Format format,
               bool half) {
  QImage img(size, format);
  img.fill(QColor(0x20, 0x90, 0x40));
  QPainter p(&img);
  p.setLayoutDirection(Qt::LeftToRight);
  if (half) p.setClipRect(r.adjusted(-3, -3, -r.width() / 2, 3));
  painter.paint(p, r);
  return img;
}

TEST_P(CaptionLooks, EveryLabelAndFieldIsFromItsPictureAsDrawnDirectly) {
  const Look c = GetParam();
  start([&](Project& p) {
    p.screenWidth = c.width;
    p.language = c.language;
  });
  PaintResources kept, none(0);
  const QSize size = station_->view()->size();
  int boxes = 0;
  for (Element* e : station_->panel()->elements()) {
    const ElementKind k = e->kind();
    if (k != ElementKind::Label && k != ElementKind::VarIn && k != ElementKind::VarOut) continue;
    if (!e->hasPlace() || !e->visible()) continue;
    SCOPED_TRACE(e->displayName());
    ++boxes;
    auto fromPicture = painterFor(*e, kept), direct = painterFor(*e, none);
    const QRect r = PanelView::pixels(*e);
    for (QImage::Format format : kFormats)
      for (bool half : {false, true}) {
        SCOPED_TRACE(int(format) * 2 + half);
        const QImage reference = painted(*direct, r, size, format, half);
        // Made, then drawn from what was kept.
        for (int pass = 0; pass < 2; ++pass)
          EXPECT_EQ(painted(*fromPicture, r, size, format, half), reference) << "pass " << pass;
      }
  }
  EXPECT_GE(boxes, 20);
  // Kept, not left to direct drawing: a picture per box and format, but for
  // empty boxes and alike ones sharing theirs.
  EXPECT_GE(kept.pictures().size(), std::size_t(boxes));
  EXPECT_EQ(none.pictures().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(WidthsAndLanguages, CaptionLooks,
                         ::testing::Values(Look{800, "de"}, Look{1024, "en"}, Look{1280, "de"},
                                           Look{800, "ar"}, Look{1024, "ar"}, Look{1280, "ar"}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + info.param.language;
                         });

// What a kept layout was made for, changed one thing at a time.
struct Step {
  const char* what;
  void (*change)(CaptionLook&);
};

TEST(CaptionText, ALayoutIsMadeAnewForEachChangeOfWhatItWasMadeFor) {
  const Step steps[] = {
      {"first", [](CaptionLook&) {}},
      {"text", [](CaptionLook& l) { l.text = QStringLiteral("Ausgänge der Maschine"); }},
      {"font size", [](CaptionLook& l) { l.font.setPixelSize(l.font.pixelSize() + 4); }},
      {"bold", [](CaptionLook& l) { l.font.setBold(true); }},
      {"width", [](CaptionLook& l) { l.rect.setWidth(l.rect.width() - 60); }},
      {"height", [](CaptionLook& l) { l.rect.setHeight(l.rect.height() + 17); }},
      {"alignment",
       [](CaptionLook& l) {
         l.option.setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
       }},
      {"wrap",
       [](CaptionLook& l) {
         l.option.setWrapMode(QTextOption::WordWrap);
         l.rect.setHeight(60);
       }},
      {"direction",
       [](CaptionLook& l) {
         l.text = QString::fromUtf8("مخرجات الآلة الأولى");
         l.option.setTextDirection(Qt::RightToLeft);
       }},
      {"centred", [](CaptionLook& l) { l.option.setAlignment(Qt::AlignCenter); }},
      {"too narrow", [](CaptionLook& l) { l.rect.setWidth(30); }},
  };
  CaptionLook look{QFont(QStringLiteral("DejaVu Sans")), QRectF(13, 7, 180, 24),
                   QStringLiteral("Eingänge"),
                   QTextOption(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute)};
  look.font.setPixelSize(14);
  look.font.setStyleStrategy(QFont::NoFontMerging);
  const QSize size(240, 80);
  CaptionText text;  // one, kept across the steps
  QImage before;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(look);
    for (QImage::Format format : kFormats) {
      const QImage reference = drawn(size, format, look.font, [&](QPainter& p) {
        p.drawText(look.rect, look.text, look.option);
      });
      const QImage mine = drawn(size, format, look.font, [&](QPainter& p) {
        text.draw(p, look.rect, look.text, look.option);
      });
      EXPECT_EQ(mine, reference);
      EXPECT_TRUE(text.kept());
      if (format == QImage::Format_RGB32) {
        // Each change shows: a layout kept too long would be caught.
        EXPECT_NE(reference, before);
        before = reference;
      }
    }
  }
}

// What a kept picture was made for, changed one thing at a time: each change
// is drawn anew (as directly), none takes another's picture.
using Change = void (*)(TextBox&, QRect&, QImage::Format&, QPainter::RenderHints&);
struct BoxStep {
  const char* what;
  Change change;
  bool newPicture;  // else the one kept before
  bool shows;       // the pixels differ from the step before
};

TEST(LabelPictures, APictureIsMadeAnewForEachChangeOfWhatItWasMadeFor) {
  using F = QImage::Format;
  using H = QPainter::RenderHints;
  static QFont other(QStringLiteral("DejaVu Sans"));
  other.setPixelSize(15);
  other.setBold(true);
  static QFont leaning(QStringLiteral("DejaVu Sans"));
  leaning.setPixelSize(28);
  leaning.setItalic(true);
  const BoxStep steps[] = {
      {"first", [](TextBox&, QRect&, F&, H&) {}, true, true},
      {"text", [](TextBox& b, QRect&, F&, H&) { b.text = "218"; }, true, true},
      {"font", [](TextBox& b, QRect&, F&, H&) { b.font = &other; }, true, true},
      {"ground", [](TextBox& b, QRect&, F&, H&) { b.back = QColor(0xff, 0xff, 0x00); }, true, true},
      {"colour", [](TextBox& b, QRect&, F&, H&) { b.fore = QColor(0xc0, 0x00, 0x00); }, true, true},
      {"alignment", [](TextBox& b, QRect&, F&, H&) { b.alignment = Qt::AlignHCenter; }, true, true},
      {"kind", [](TextBox& b, QRect&, F&, H&) { b.kind = TextBox::Field; }, true, true},
      {"width", [](TextBox&, QRect& r, F&, H&) { r.setWidth(r.width() + 9); }, true, true},
      {"height", [](TextBox&, QRect& r, F&, H&) { r.setHeight(r.height() + 7); }, true, true},
      {"place only", [](TextBox&, QRect& r, F&, H&) { r.translate(5, 3); }, false, true},
      {"format", [](TextBox&, QRect&, F& f, H&) { f = QImage::Format_ARGB32_Premultiplied; }, true,
       false},
      {"hints", [](TextBox&, QRect&, F&, H& h) { h = QPainter::Antialiasing; }, true, true},
      // Its glyphs lean out of the box: drawn directly, the marker kept.
      {"glyphs beyond it",
       [](TextBox& b, QRect& r, F&, H&) {
         b.font = &leaning;
         b.text = "j";
         b.alignment = Qt::AlignLeft;
         r.setHeight(36);
       },
       true, true},
      {"too long for it", [](TextBox& b, QRect&, F&, H&) { b.text = "Stillstand durch Störung"; },
       true, true},
  };
  PaintResources kept, none(0);
  TextBox box{TextBox::Label, QColor(0xf0, 0xf0, 0xf0),      Qt::black,
              Qt::AlignRight, &kept.font("DejaVu Sans", 10), QStringLiteral("17")};
  QRect r(11, 6, 48, 19);
  F format = QImage::Format_RGB32;
  H hints;
  auto draw = [&](PaintResources& resources) {
    QImage img(QSize(100, 60), format);
    img.fill(QColor(0x20, 0x90, 0x40));
    QPainter p(&img);
    p.setRenderHints(hints);
    paintTextBox(p, resources, r, box);
    return img.convertToFormat(QImage::Format_RGB32);
  };
  QImage before;
  for (const BoxStep& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(box, r, format, hints);
    const std::size_t pictures = kept.pictures().size();
    const QImage reference = draw(none);
    EXPECT_EQ(draw(kept), reference);
    EXPECT_EQ(draw(kept), reference);  // from what was kept
    EXPECT_EQ(kept.pictures().size(), pictures + (s.newPicture ? 1 : 0));
    EXPECT_EQ(reference != before, s.shows);
    before = reference;
  }
}

TEST(LabelPictures, KeepsTheLastDrawnWithinItsBounds) {
  const LabelPictures::Picture picture{QImage(QSize(40, 20), QImage::Format_RGB32),
                                       {}};  // 3,200 bytes
  LabelPictures pictures(10'000, 512);
  auto key = [](int n) {
    return LabelPictures::Key{
        nullptr, QString::number(n), 0, 0, QSize(40, 20), 0, 0, QImage::Format_RGB32,
        0,       Qt::LeftToRight};
  };
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(pictures.keep(key(n), picture));
  ASSERT_NE(pictures.find(key(0)), nullptr);  // drawn again: now the last to go
  EXPECT_TRUE(pictures.keep(key(3), picture));
  EXPECT_EQ(pictures.size(), 3u);
  EXPECT_LE(pictures.bytes(), 10'000u);
  EXPECT_NE(pictures.find(key(0)), nullptr);
  EXPECT_EQ(pictures.find(key(1)), nullptr);
  // Bounded in number too, and one beyond the bytes is not kept at all.
  LabelPictures few(1 << 20, 2);
  for (int n = 0; n < 5; ++n) few.keep(key(n), picture);
  EXPECT_EQ(few.size(), 2u);
  EXPECT_FALSE(pictures.keep(key(9), {QImage(QSize(200, 20), QImage::Format_RGB32), {}}));
  EXPECT_EQ(pictures.find(key(9)), nullptr);
}

}  // namespace
}  // namespace morvantis::hmi::test
