/*
 * Shows the footer element as a row of painted keys and hands clicks back to it. syncState() reads
 * picture, caption, colour and release of each key from the element and passes them to
 * FooterKey::show(), which stores them and asks for a repaint. A click goes to the footer's
 * press() and then to the host through afterAction(). The keys are not changed by the click
 * itself; they follow when the state is next taken over.
 */
#include "hosts/hmi/footer_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace morvantis::hmi {

void FooterKey::show(const QImage& picture, const QString& caption, const QColor& colour,
                     bool enabled) {
  picture_ = picture;
  colour_ = colour;
  setText(caption);
  setEnabled(enabled);
  // The picture and the colour are this class's own fields, so a change of them alone needs a
  // repaint asked for here.
  update();
}

QSize FooterKey::pictureSize() const {
  // A square that leaves room for the caption: a key of 100 by 80 gives min(92, 48), so 48. The
  // floor of 8 keeps the size positive while the key is still tiny.
  int s = std::max(8, std::min(width() - 8, height() * 6 / 10));
  return {s, s};
}

void FooterKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect().adjusted(1, 1, -1, -1);
  QColor face = colour_;
  if (isDown()) face = face.darker(125);
  p.fillRect(r, face);
  // Raised edge, pressed in while held.
  p.setPen(isDown() ? face.darker(160) : face.lighter(140));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(isDown() ? face.lighter(140) : face.darker(170));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());

  int captionHeight = r.height() * 3 / 10;
  QRect pictureArea = r.adjusted(3, 3, -3, -captionHeight);
  if (!picture_.isNull()) {
    QImage img = picture_;
    if (!isEnabled()) {
      // ARGB32 makes each scan line an array of QRgb, as the cast below needs. The work is done on
      // a copy, so picture_ keeps its colours for when the key is enabled again.
      img = img.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
          // Two thirds of the way to the grey 0xa0 (160): black becomes 106 and white 191, with
          // transparency kept.
          int g = qGray(line[x]);
          line[x] =
              qRgba((g + 2 * 0xa0) / 3, (g + 2 * 0xa0) / 3, (g + 2 * 0xa0) / 3, qAlpha(line[x]));
        }
      }
    }
    QSize s = img.size().scaled(pictureArea.size(), Qt::KeepAspectRatio);
    // A picture that already fits keeps its own size; only larger ones are scaled, so none is
    // blown up.
    if (img.width() <= pictureArea.width() && img.height() <= pictureArea.height()) s = img.size();
    QRect target(QPoint(0, 0), s);
    target.moveCenter(pictureArea.center());
    p.drawImage(target, img);
  }
  QFont f = font();
  // With a caption height of 24 the size is 14. A text twice as wide as its area would need 7, but
  // is held at 10 (three quarters of 14) and then elided.
  const int size = std::max(8, captionHeight * 6 / 10);
  f.setPixelSize(size);
  QRect captionArea(r.left() + 2, r.bottom() - captionHeight, r.width() - 4, captionHeight);
  // A long caption ("Station schließen") is set smaller, to three quarters,
  // before it is cut.
  if (const int wide = QFontMetrics(f).horizontalAdvance(text()); wide > captionArea.width())
    f.setPixelSize(std::max({8, size * 3 / 4, size * captionArea.width() / wide}));
  p.setFont(f);
  p.setPen(isEnabled() ? Qt::black : QColor(0x70, 0x70, 0x70));
  p.drawText(captionArea, Qt::AlignCenter | Qt::TextSingleLine,
             p.fontMetrics().elidedText(text(), Qt::ElideRight, captionArea.width()));
}

FooterWidget::FooterWidget(Footer& footer, FooterPictures& pictures, QWidget* parent)
    : CompanionWidget(footer, parent), footer_(footer), pictures_(pictures) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  for (int k = 1; k <= Footer::kKeys; ++k) {
    auto* key = new FooterKey(this);
    // A click leaves the keyboard focus where it was.
    key->setFocusPolicy(Qt::NoFocus);
    key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Keys are numbered from 1 for the footer but stored from 0.
    keys_[static_cast<std::size_t>(k - 1)] = key;
    layout->addWidget(key, 1);
    connect(key, &QAbstractButton::clicked, this, [this, k] {
      footer_.press(k);
      afterAction();
    });
  }
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x30, 0x3c, 0x48));
  setPalette(pal);
}

void FooterWidget::resizeEvent(QResizeEvent* e) {
  CompanionWidget::resizeEvent(e);
  // Pictures are asked for at the key's size, so a new size needs them fetched again.
  syncState();
}

void FooterWidget::syncState() {
  for (int k = 1; k <= Footer::kKeys; ++k) {
    FooterKey& key = this->key(k);
    // Without a works function every key counts as having one.
    if (works && !works(k)) {
      // A picture would promise a function the key does not have.
      key.show(QImage(), QString(), qtColour(footer_.TasteFarbeAktuell(k)), false);
      continue;
    }
    QImage picture;
    const std::string& bild = footer_.TasteBild(k);
    if (!bild.empty()) picture = pictures_.picture(bild, key.pictureSize());
    QString said = caption ? caption(k) : QString();
    // The host's caption goes first; the element's own fills in when that is empty.
    if (said.isEmpty()) said = QString::fromStdString(footer_.tasteBeschriftung(k));
    key.show(picture, said, qtColour(footer_.TasteFarbeAktuell(k)),
             footer_.TasteFreigabe(k) && footer_.enabled() && footer_.visible());
  }
}

}  // namespace morvantis::hmi
