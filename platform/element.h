#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/value.h"

namespace morvantis {

// How a decoded picture's pixels lie in memory, four bytes each.
enum class PixelLayout : std::uint8_t {
  Rgba,  // the bytes red, green, blue, alpha; colours not multiplied by alpha
  // 32-bit words in the machine's byte order, 0xAARRGGBB, colours multiplied
  // by alpha as painters blend them.
  Premultiplied,
  Opaque,  // as Premultiplied, every alpha 255: painters may copy, not blend
};

// A decoded picture and the relative name it was loaded from.
struct Picture {
  std::string name;
  int width = 0;
  int height = 0;
  PixelLayout layout = PixelLayout::Rgba;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row by row
};
using PictureHandle = std::shared_ptr<const Picture>;

struct Font {
  std::string name = "Lucida Sans Unicode";
  float size = 12;
};

enum class BorderStyle { Solid, Dot, DashDot };

class Element;
class ElementVisitor;
struct PropertyTable;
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
  virtual void setVisible(bool v) { change(visible_, v); }
  bool enabled() const { return enabled_; }
  virtual void setEnabled(bool v) { change(enabled_, v); }

  // Elements with text have a font; the others fail. Reading it is no change.
  virtual bool hasFont() const { return false; }
  const Font& font() const;
  void setFontSize(float points);

  // Property by name for hosts and tools; nullopt for a property the element
  // does not have. `index` is the key of indexed properties (footer keys).
  std::optional<Property> property(std::string_view name, int index = 0) const;
  // False for a property the element does not have or that hosts only read;
  // a value of the wrong kind fails as the runtime's type mismatch.
  bool setProperty(std::string_view name, const Property& value, int index = 0);
  // The element kind's table of properties, each declared once.
  virtual const PropertyTable& properties() const;

  // Hands the element to the visitor's overload for its kind.
  virtual void accept(ElementVisitor& visitor) = 0;

  // Grows with every change, so that a host redraws only what changed.
  std::uint64_t revision() const { return revision_; }

 protected:
  void touched() { ++revision_; }
  // The one way a setter changes a member: assigned and counted.
  template <class T, class V>
  void change(T& member, V&& value) {
    member = std::forward<V>(value);
    touched();
  }

 private:
  void requirePlace(const char* property) const;

  ElementKind kind_;
  std::string className_;
  std::string name_;
  int index_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  Font font_;
  std::uint64_t revision_ = 0;
};

// The panel itself as the host sees it.
class PanelSurface : public Element {
 public:
  PanelSurface() : Element(ElementKind::Panel, "UserControl", "Panel") {}
  const PictureHandle& picture() const { return picture_; }
  void setPicture(PictureHandle p) { change(picture_, std::move(p)); }
  std::uint32_t backColor() const { return backColor_; }
  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

 private:
  PictureHandle picture_;
  std::uint32_t backColor_ = 0xC0C0C0;
};

class Label : public Element {
 public:
  Label(std::string name, int index = kNoIndex)
      : Element(ElementKind::Label, "Label", std::move(name), index) {}
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { change(caption_, std::move(c)); }
  std::uint32_t foreColor() const { return foreColor_; }
  void setForeColor(std::uint32_t c) { change(foreColor_, c); }
  std::uint32_t backColor() const { return backColor_; }
  void setBackColor(std::uint32_t c) { change(backColor_, c); }
  std::int16_t alignment() const { return alignment_; }
  void setAlignment(std::int16_t a) { change(alignment_, a); }
  bool hasFont() const override { return true; }
  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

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
  void setPicture(PictureHandle p) { change(picture_, std::move(p)); }
  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

  void click();
  std::function<void(std::int16_t index)> onClick;

 private:
  PictureHandle picture_;
};

class Shape : public Element {
 public:
  explicit Shape(std::string name) : Element(ElementKind::Shape, "Shape", std::move(name)) {}
  BorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(BorderStyle s) { change(borderStyle_, s); }
  std::uint32_t borderColor() const { return borderColor_; }
  std::int16_t borderWidth() const { return borderWidth_; }
  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

 private:
  BorderStyle borderStyle_ = BorderStyle::Solid;
  std::uint32_t borderColor_ = 0x0000FF;
  std::int16_t borderWidth_ = 2;
};

class Timer : public Element {
 public:
  explicit Timer(std::string name) : Element(ElementKind::Timer, "Timer", std::move(name)) {}
  bool hasPlace() const override { return false; }
  int interval() const { return interval_; }
  void setInterval(int ms) { change(interval_, ms); }
  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;

  // One period elapsed; the host calls it only while the timer is enabled.
  void tick();
  std::function<void()> onTimer;

 private:
  int interval_ = 0;
};

}  // namespace morvantis
