#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "hosts/hmi/qt_pictures.h"
#include "platform/module.h"

namespace morvantis::hmi {

class CompanionWidget;
class FooterWidget;
class HeaderWidget;
class InputMaskWidget;
class IniInputWidget;

// Draws one panel from its element model and hands mouse actions to its
// elements. The companion controls are child widgets over their elements.
class PanelView : public QWidget {
 public:
  struct Companions {
    std::function<HeaderWidget*(Element&, QWidget*)> header;
    std::function<FooterWidget*(Element&, QWidget*)> footer;
    std::function<InputMaskWidget*(Element&, QWidget*)> inputMask;
    std::function<IniInputWidget*(Element&, QWidget*)> iniInput;
  };

  PanelView(PanelInstance& panel, const Companions& companions, QWidget* parent);
  ~PanelView() override;

  // Repaints what changed since the last call: cheap when nothing did.
  void refresh();
  PanelInstance& panel() const { return panel_; }
  // Pixel rectangle of an element (15 twips per pixel).
  static QRect pixels(const Element& e);

  FooterWidget* footer() const { return footer_; }
  HeaderWidget* header() const { return header_; }
  // The keypad and the limit editor are made when first shown or asked for:
  // the first frame does not show them. `make` false only looks.
  InputMaskWidget* inputMask(bool make = true);
  IniInputWidget* iniInput(bool make = true);

  // After every action handed to an element.
  std::function<void()> acted;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  struct Seen {
    std::uint64_t revision;
    QRect rect;
  };
  void draw(QPainter& p, const Element& e);
  void adopt(CompanionWidget* c);
  // The same QFont object for the same panel font: a new one per draw would
  // look its font engine up again.
  const QFont& font(const std::string& family, float points);

  PanelInstance& panel_;
  std::vector<Element*> drawn_;  // elements with a place, drawn here
  std::vector<CompanionWidget*> companions_;
  std::unordered_map<const Element*, Seen> seen_;
  std::uint64_t surfaceSeen_ = ~std::uint64_t{0};
  QSize size_;
  ImageCache images_;
  std::map<std::pair<std::string, float>, QFont> fonts_;
  FooterWidget* footer_ = nullptr;
  HeaderWidget* header_ = nullptr;
  InputMaskWidget* inputMask_ = nullptr;
  IniInputWidget* iniInput_ = nullptr;
  Companions make_;
  Element* inputMaskElement_ = nullptr;
  Element* iniInputElement_ = nullptr;
  Qt::LayoutDirection language_ = Qt::LeftToRight;
};

}  // namespace morvantis::hmi
