#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <array>
#include <functional>

#include "hosts/hmi/companion_widget.h"
#include "hosts/hmi/qt_pictures.h"
#include "platform/controls.h"

namespace morvantis::hmi {

// One key of the footer: picture over caption on the key's colour.
class FooterKey : public QAbstractButton {
 public:
  explicit FooterKey(QWidget* parent) : QAbstractButton(parent) {}
  void show(const QImage& picture, const QString& caption, const QColor& colour, bool enabled);
  QSize pictureSize() const;
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage picture_;
  QColor colour_;
};

// The footer with its eleven keys, drawn from the footer element.
class FooterWidget : public CompanionWidget {
 public:
  FooterWidget(Footer& footer, FooterPictures& pictures, QWidget* parent);
  FooterKey& key(int k) { return *keys_[static_cast<std::size_t>(k - 1)]; }
  Footer& footer() { return footer_; }
  // Whether key k does anything at this station; one that does not is drawn
  // blank and disabled, whatever the panel gave it. None: all may.
  std::function<bool(int k)> works;
  // The caption of a key whose function the station decides (sign-in, close);
  // empty: the panel's caption stands.
  std::function<QString(int k)> caption;
  // Draws the keys again, after what `works` answers changed.
  void refreshKeys() { syncState(); }

 protected:
  void syncState() override;
  void resizeEvent(QResizeEvent*) override;

 private:
  Footer& footer_;
  FooterPictures& pictures_;
  std::array<FooterKey*, Footer::kKeys> keys_{};
};

}  // namespace morvantis::hmi
