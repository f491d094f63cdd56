#pragma once

namespace morvantis {

class PanelSurface;
class Label;
class Image;
class Shape;
class Timer;
class VarServer;
class VarIn;
class VarOut;
class LanguageCaption;
class LanguageSelect;
class Header;
class Footer;
class InputMask;
class IniInput;

// What a host does with an element of each kind, chosen by the element
// itself (Element::accept), so that no host switches on its kind and casts.
// A kind the visitor does not care for does nothing.
class ElementVisitor {
 public:
  virtual ~ElementVisitor() = default;
  virtual void visit(PanelSurface&) {}
  virtual void visit(Label&) {}
  virtual void visit(Image&) {}
  virtual void visit(Shape&) {}
  virtual void visit(Timer&) {}
  virtual void visit(VarServer&) {}
  virtual void visit(VarIn&) {}
  virtual void visit(VarOut&) {}
  virtual void visit(LanguageCaption&) {}
  virtual void visit(LanguageSelect&) {}
  virtual void visit(Header&) {}
  virtual void visit(Footer&) {}
  virtual void visit(InputMask&) {}
  virtual void visit(IniInput&) {}
};

}  // namespace morvantis
