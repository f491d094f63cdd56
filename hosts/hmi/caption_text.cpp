#include "hosts/hmi/caption_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace morvantis::hmi {

bool CaptionText::same(const QFont& font, const QRectF& r, const QString& text,
                       const QTextOption& option) const {
  return made_ && size_ == r.size() && alignment_ == option.alignment() &&
         wrap_ == option.wrapMode() && direction_ == option.textDirection() &&
         flags_ == option.flags() && text_ == text && font_ == font;
}

void CaptionText::layOut(const QFont& font, const QRectF& r, const QString& text,
                         const QTextOption& option) {
  made_ = true;
  font_ = font;
  text_ = text;
  size_ = r.size();
  alignment_ = option.alignment();
  wrap_ = option.wrapMode();
  direction_ = option.textDirection();
  flags_ = option.flags();
  layout_.reset();
  lineX_.clear();
  // Tabs, length variants, justification and option flags are laid out by
  // drawText in ways of its own; captions do not use them.
  byDrawText_ = text.contains(u'\t') || text.contains(QChar(0x9c)) ||
                (option.alignment() & Qt::AlignJustify) || option.flags() != QTextOption::Flags() ||
                !option.tabs().isEmpty();
  if (byDrawText_ || text.isEmpty() || r.isEmpty()) return;

  // As drawText takes the text: returns as spaces, new lines as line separators.
  QString shaped = text;
  for (QChar& c : shaped)
    if (c == u'\r')
      c = u' ';
    else if (c == u'\n')
      c = QChar::LineSeparator;
  const Qt::Alignment align = QStyle::visualAlignment(direction_, option.alignment());
  const bool wrap = option.wrapMode() != QTextOption::NoWrap;
  QTextOption laid = option;
  laid.setTextDirection(direction_);
  laid.setAlignment(Qt::AlignLeft);  // aligned here, within the rectangle
  layout_ = std::make_unique<QTextLayout>(shaped, font);
  layout_->setTextOption(laid);
  layout_->setCacheEnabled(true);

  const QFontMetricsF metrics(font);
  const qreal lineWidth = wrap ? std::max<qreal>(0, r.width()) : qreal(0x01000000);
  const qreal leading = metrics.leading();
  qreal height = -leading, width = 0;
  layout_->beginLayout();
  for (;;) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth);
    height += leading;
    height = std::ceil(height);  // lines on whole pixels
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    width = std::max(width, line.naturalTextWidth());
    if (height >= r.height()) break;  // the lines below would be clipped away
  }
  layout_->endLayout();

  laidOut_ = QSizeF(width, height);
  y_ = align & Qt::AlignBottom    ? r.height() - height
       : align & Qt::AlignVCenter ? (r.height() - height) / 2
                                  : 0;
  x_ = align & Qt::AlignRight     ? r.width() - width
       : align & Qt::AlignHCenter ? (r.width() - width) / 2
                                  : 0;
  const bool rtl = direction_ == Qt::RightToLeft;
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    const qreal advance = line.horizontalAdvance();
    if (align & Qt::AlignRight) {
      // drawText moves a right-to-left line by the width of its trailing
      // spaces (a line broken at a space ends with one).
      qreal trailing = 0;
      if (rtl) {
        const QString of = shaped.mid(line.textStart(), line.textLength());
        qsizetype spaces = 0;
        while (spaces < of.size() && of[of.size() - 1 - spaces].isSpace()) ++spaces;
        if (spaces > 0) trailing = metrics.horizontalAdvance(of.right(spaces));
      }
      lineX_.push_back(r.width() - advance - trailing);
    } else if (align & Qt::AlignHCenter) {
      lineX_.push_back((r.width() - advance) / 2);
    } else {
      lineX_.push_back(0);
    }
  }
}

void CaptionText::draw(QPainter& p, const QRectF& r, const QString& text,
                       const QTextOption& option) {
  if (!same(p.font(), r, text, option)) layOut(p.font(), r, text, option);
  if (byDrawText_) {
    p.drawText(r, text, option);
    return;
  }
  if (!layout_ || p.pen().style() == Qt::NoPen) return;
  // Clipped only when it runs out of the rectangle, as drawText does.
  const bool clip = !r.contains(QRectF(r.topLeft() + QPointF(x_, y_), laidOut_));
  if (clip) {
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
  }
  for (int i = 0; i < layout_->lineCount(); ++i)
    layout_->lineAt(i).draw(&p, QPointF(r.x() + lineX_[static_cast<std::size_t>(i)], r.y() + y_));
  if (clip) p.restore();
}

}  // namespace morvantis::hmi
