#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/element.h"
#include "platform/value.h"

namespace morvantis {

// The elements of the HMI runtime on the panel's surface. The runtime
// implements the binding to its variables; the geometry is the common model.

// Variable server: follows one variable and raises Change on every change.
class VarServer : public Element {
 public:
  VarServer(std::string name, int index)
      : Element(ElementKind::VarServer, "VWSVarServer", std::move(name), index) {}
  bool hasPlace() const override { return false; }

  // Binding never fails; a defined variable delivers its value at once.
  virtual void setVariablenName(const std::string& name) = 0;
  virtual const std::string& variablenName() const = 0;
  // The variable's latest value as the runtime holds it; Empty when unbound.
  virtual Value Wert() const = 0;

  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

  // index, new value, and three arguments the panel ignores.
  std::function<void(std::int16_t index, const Value& value, const Value& quality,
                     std::int32_t code, double date)>
      onChange;
};

// Input field bound to an HMI variable; the input mask edits its value.
class VarIn : public Element {
 public:
  VarIn(std::string name, int index)
      : Element(ElementKind::VarIn, "VWSVarIn", std::move(name), index) {}

  virtual void setVariablenName(const std::string& name) = 0;
  virtual const std::string& variablenName() const = 0;
  virtual Value Wert() const = 0;
  virtual void setWert(const Value& v) = 0;

  const std::string& Untergrenze() const { return untergrenze_; }
  const std::string& Obergrenze() const { return obergrenze_; }
  void setUntergrenze(std::string s) { change(untergrenze_, std::move(s)); }
  void setObergrenze(std::string s) { change(obergrenze_, std::move(s)); }
  std::uint32_t foreColor() const { return foreColor_; }
  void setForeColor(std::uint32_t c) { change(foreColor_, c); }
  bool hasFont() const override { return true; }
  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

  // A press of any mouse button; a disabled field raises nothing.
  void mouseDown(std::int16_t button, std::int16_t shift, float x, float y);
  std::function<void(std::int16_t index, std::int16_t button, std::int16_t shift, float x, float y)>
      onMouseDown;

 private:
  std::string untergrenze_;
  std::string obergrenze_;
  std::uint32_t foreColor_ = 0;
};

// Output field: shows the named variable's value.
class VarOut : public Element {
 public:
  VarOut(std::string name, int index)
      : Element(ElementKind::VarOut, "VWSVarOut", std::move(name), index) {}

  virtual void setVariablenName(const std::string& name) = 0;
  virtual const std::string& variablenName() const = 0;
  virtual Value Wert() const = 0;
  bool hasFont() const override { return true; }
  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

  void click();
  std::function<void(std::int16_t index)> onClick;
};

// Language caption: shows the current language's text for its key.
class LanguageCaption : public Element {
 public:
  explicit LanguageCaption(std::string name)
      : Element(ElementKind::LanguageCaption, "VWSIndex", std::move(name)) {}

  const std::string& TextKey() const { return textKey_; }
  void setTextKey(std::string key) { change(textKey_, std::move(key)); }
  // The text shown for the key in the current language.
  virtual std::string text() const = 0;
  virtual bool rightToLeft() const = 0;

  const std::string& FontClass() const { return fontClass_; }
  void setFontClass(std::string c) { change(fontClass_, std::move(c)); }
  // 0..2 left, centre, right; 3..5 their right-to-left counterparts.
  std::int16_t Alignment() const { return alignment_; }
  void setAlignment(std::int16_t a) { change(alignment_, a); }
  // Multi-line layout: 1 lets the text wrap within the caption's width.
  std::int16_t Mehrzeilig() const { return mehrzeilig_; }
  void setMehrzeilig(std::int16_t v) { change(mehrzeilig_, v); }
  // 0 transparent: the text over what lies below; 1 opaque: over BackColor.
  std::int16_t BackStyle() const { return backStyle_; }
  void setBackStyle(std::int16_t v) { change(backStyle_, v); }
  std::uint32_t BackColor() const { return backColor_; }
  void setBackColor(std::uint32_t c) { change(backColor_, c); }
  bool hasFont() const override { return true; }
  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

  void click();
  std::function<void()> onClick;

 private:
  std::string textKey_;
  std::string fontClass_;
  std::int16_t alignment_ = 0;
  std::int16_t mehrzeilig_ = 0;
  std::int16_t backStyle_ = 0;
  std::uint32_t backColor_ = 0xC0C0C0;
};

// Language selector: texts of the current language by key.
class LanguageSelect : public Element {
 public:
  explicit LanguageSelect(std::string name)
      : Element(ElementKind::LanguageSelect, "VWSLangSelect", std::move(name)) {}
  bool hasPlace() const override { return false; }
  virtual std::string TextLesen(const std::string& key) const = 0;
  void accept(ElementVisitor& visitor) override;
};

}  // namespace morvantis
