#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "hosts/hmi/element_painter.h"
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

  // Marks the host draws over an element for what the panel cannot know,
  // leaving the element model as the panel set it: a value its PLC no
  // longer feeds (dimmed and hatched), one the PLC did not take (a red
  // frame) and one sent that the PLC did not confirm, which it may hold
  // (an amber dashed frame: check the machine), and a picture that could not
  // be loaded (a crossed box). Elements the view does not draw take no marks.
  enum class Mark : unsigned { Stale = 1, NotWritten = 2, NotConfirmed = 4, NoPicture = 8 };
  void setMark(const Element& e, Mark mark, bool on);
  bool marked(const Element& e, Mark mark) const;

  // Where the element was last drawn, in pixels: its own place, except for
  // a caption on its own ground over values drawn before it (the help text
  // of a selected cam stands over the row above the cam), which is drawn
  // beside them, never over them.
  QRect drawnPlace(const Element& e) const;

  // After every action handed to an element.
  std::function<void()> acted;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  class Placer;
  // An element drawn here, in the panel's order, with what was last drawn.
  struct Drawn {
    Element* element;
    std::unique_ptr<ElementPainter> painter;
    std::uint64_t revision = ~std::uint64_t{0};
    QRect rect;  // pixels, with the margin a change repaints
    std::uint64_t placedRevision = ~std::uint64_t{0};
    QRect placed;  // pixels when last painted
    unsigned marks = 0;
    // The element's pixels, worked out again only after it changed.
    const QRect& place();
  };
  void adopt(CompanionWidget* c);
  // The part of caption i's band beside the values it would cover.
  QRect clearOfValues(std::size_t i, const QRect& band);

  PanelInstance& panel_;
  PaintResources resources_;
  std::vector<Drawn> drawn_;
  std::vector<std::pair<QRect, Drawn*>> touched_;  // by the region being painted
  std::vector<QRect> covers_, ground_;             // of the area being painted
  std::vector<CompanionWidget*> companions_;
  std::uint64_t surfaceSeen_ = ~std::uint64_t{0};
  QSize size_;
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
