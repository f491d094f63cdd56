#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <memory>
#include <vector>

class QPainter;

namespace morvantis::hmi {

// A caption's text laid out once and drawn as often as asked, pixel for
// pixel as QPainter::drawText(rect, text, option) draws it: that lays the
// text out and shapes it anew on every call, and a caption is drawn again
// whenever a changing neighbour is. Laid out anew when the painter's font,
// the text, the option or the rectangle's size changed.
class CaptionText {
 public:
  void draw(QPainter& p, const QRectF& r, const QString& text, const QTextOption& option);
  // Whether the last draw came from a layout kept here (else drawText drew it).
  bool kept() const { return layout_ != nullptr; }

 private:
  bool same(const QFont& font, const QRectF& r, const QString& text,
            const QTextOption& option) const;
  void layOut(const QFont& font, const QRectF& r, const QString& text, const QTextOption& option);

  // What the layout was made for.
  QFont font_;
  QString text_;
  QSizeF size_;
  Qt::Alignment alignment_;
  QTextOption::WrapMode wrap_ = QTextOption::NoWrap;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;
  QTextOption::Flags flags_;
  bool made_ = false;
  // Texts this does not lay out itself (tabs, length variants): drawText draws them.
  bool byDrawText_ = false;
  std::unique_ptr<QTextLayout> layout_;
  std::vector<qreal> lineX_;  // each line's offset from the rectangle's left
  qreal x_ = 0, y_ = 0;       // the whole text's from the rectangle's corner
  QSizeF laidOut_;            // the whole text's size
};

}  // namespace morvantis::hmi
