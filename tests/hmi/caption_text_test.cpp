// Captions drawn from their kept layout are, pixel for pixel, what
// QPainter::drawText draws of them: every caption of the demo's panel at
// each width and in each language, and after each change of what the
// layout was made for.
#include <QPainter>

#include "hosts/hmi/caption_text.h"
#include "hosts/hmi/element_painter.h"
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

}  // namespace
}  // namespace morvantis::hmi::test
