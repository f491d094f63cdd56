#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/value.h"

namespace morvantis {

// A decoded picture and the relative name it was loaded from.
struct Picture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row
};
using PictureHandle = std::shared_ptr<const Picture>;

struct Font {
  std::string name = "Lucida Sans Unicode";
  float size = 12;
};

enum class BorderStyle { Solid, Dot, DashDot };

class Element;
// What a host reads of an element by property name, to print or draw it.
using Property = std::variant<Value, PictureHandle, const Element*, BorderStyle>;

enum class ElementKind {
  Panel,
  Label,
  Image,
  Shape,
  Timer,
  VarServer,
  VarIn,
  VarOut,
  LanguageCaption,
  LanguageSelect,
  Header,
  Footer,
  InputMask,
  IniInput,
};

// One element of the panel's surface, in twips of single precision. Elements
// of arrays carry their index; kNoIndex marks a single element.
class Element {
 public:
  static constexpr int kNoIndex = INT_MIN;

  Element(ElementKind kind, std::string className, std::string name, int index = kNoIndex)
      : kind_(kind), className_(std::move(className)), name_(std::move(name)), index_(index) {}
  virtual ~Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  ElementKind kind() const { return kind_; }
  const std::string& className() const { return className_; }
  const std::string& name() const { return name_; }
  int index() const { return index_; }
  // "EingangIstwert(3)", or the bare name of a single element.
  std::string displayName() const;

  // Elements without a place on the surface (servers, timer, selector) fail
  // every geometry access, as a property they do not have.
  virtual bool hasPlace() const { return true; }
  float left() const;
  float top() const;
  float width() const;
  float height() const;
  void setLeft(float v);
  void setTop(float v);
  void setWidth(float v);
  void setHeight(float v);
  void setGeometry(float left, float top, float width, float height);

  bool visible() const { return visible_; }
  virtual void setVisible(bool v);
  bool enabled() const { return enabled_; }
  virtual void setEnabled(bool v);

  // Elements with text have a font; the others fail.
  virtual bool hasFont() const { return false; }
  Font& font();
  const Font& font() const;

  // Property by name for hosts and tools; nullopt for a property the element
  // does not have. `index` is the key of indexed properties (footer keys).
  virtual std::optional<Property> property(std::string_view name, int index = 0) const;

  // Grows with every change, so that a host redraws only what changed.
  std::uint64_t revision() const { return revision_; }

 protected:
  void touched() { ++revision_; }
  Font font_;

 private:
  void requirePlace(const char* property) const;

  ElementKind kind_;
  std::string className_;
  std::string name_;
  int index_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::uint64_t revision_ = 0;
};

// The panel itself as the host sees it.
class PanelSurface : public Element {
 public:
  PanelSurface() : Element(ElementKind::Panel, "UserControl", "Panel") {}
  const PictureHandle& picture() const { return picture_; }
  void setPicture(PictureHandle p);
  std::uint32_t backColor() const { return backColor_; }
  std::optional<Property> property(std::string_view name, int index) const override;

 private:
  PictureHandle picture_;
  std::uint32_t backColor_ = 0xC0C0C0;
};

class Label : public Element {
 public:
  Label(std::string name, int index = kNoIndex)
      : Element(ElementKind::Label, "Label", std::move(name), index) {}
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c);
  std::uint32_t foreColor() const { return foreColor_; }
  void setForeColor(std::uint32_t c);
  std::uint32_t backColor() const { return backColor_; }
  void setBackColor(std::uint32_t c);
  std::int16_t alignment() const { return alignment_; }
  void setAlignment(std::int16_t a);
  bool hasFont() const override { return true; }
  std::optional<Property> property(std::string_view name, int index) const override;

  void click();
  std::function<void(std::int16_t index)> onClick;

 private:
  std::string caption_;
  std::uint32_t foreColor_ = 0;
  std::uint32_t backColor_ = 0xC0C0C0;
  std::int16_t alignment_ = 0;
};

class Image : public Element {
 public:
  Image(std::string name, int index = kNoIndex)
      : Element(ElementKind::Image, "Image", std::move(name), index) {}
  const PictureHandle& picture() const { return picture_; }
  void setPicture(PictureHandle p);
  std::optional<Property> property(std::string_view name, int index) const override;

  void click();
  std::function<void(std::int16_t index)> onClick;

 private:
  PictureHandle picture_;
};

class Shape : public Element {
 public:
  explicit Shape(std::string name) : Element(ElementKind::Shape, "Shape", std::move(name)) {}
  BorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(BorderStyle s);
  std::uint32_t borderColor() const { return borderColor_; }
  int borderWidth() const { return borderWidth_; }
  std::optional<Property> property(std::string_view name, int index) const override;

 private:
  BorderStyle borderStyle_ = BorderStyle::Solid;
  std::uint32_t borderColor_ = 0x0000FF;
  int borderWidth_ = 2;
};

class Timer : public Element {
 public:
  explicit Timer(std::string name) : Element(ElementKind::Timer, "Timer", std::move(name)) {}
  bool hasPlace() const override { return false; }
  int interval() const { return interval_; }
  void setInterval(int ms);
  std::optional<Property> property(std::string_view name, int index) const override;

  // One period elapsed; the host calls it only while the timer is enabled.
  void tick();
  std::function<void()> onTimer;

 private:
  int interval_ = 0;
};

}  // namespace morvantis
