/*
 * Implements the elements' by-name property access, their checked geometry and font accessors, and
 * their events. A lookup starts at the table returned by the virtual properties(), walks its rows
 * and then its base table, and calls the getter or setter of the row it finds. Setters pass
 * through change() or touched(), so a write by name advances the revision just as a direct call
 * does.
 */
#include "platform/element.h"

#include "platform/element_visitor.h"
#include "platform/failure.h"
#include "platform/property_table.h"

namespace morvantis {

// Searches the most derived table first, so a row there would hide one of the same name in the
// base. "Visible" on a label misses the label's rows and is found in kElementRows.
const PropertyRow* PropertyTable::find(const Element& e, std::string_view name, int key) const {
  for (const PropertyTable* t = this; t; t = t->base)
    for (const PropertyRow& r : t->rows) {
      if (r.name != name) continue;
      // A name that matches but does not apply ends the search: "Left" on a timer yields nullptr
      // because hasPlace() is false.
      if (r.has && !(e.*r.has)()) return nullptr;
      // Keys count from 1. With 11 keys, 0 and 12 are refused; a row with keys 0 ignores the key
      // altogether.
      if (r.keys && (key < 1 || key > r.keys)) return nullptr;
      return &r;
    }
  return nullptr;
}

namespace property {
// Overloads are chosen by the getter's return type. Scalars and strings are wrapped in a Value
// that keeps their width, while pictures, border styles and elements fill their own alternatives
// of Property.
Property toProperty(bool v) {
  return Value::boolean(v);
}
Property toProperty(std::int16_t v) {
  return Value::integer(v);
}
Property toProperty(std::int32_t v) {
  return Value::long32(v);
}
Property toProperty(std::uint32_t v) {
  // Keeps the bit pattern: 0xC0C0C0 stays positive, but a value above 0x7FFFFFFF reads back
  // negative, so 0xFFFFFFFF becomes -1.
  return Value::long32(static_cast<std::int32_t>(v));
}
Property toProperty(float v) {
  return Value::single(v);
}
Property toProperty(double v) {
  return Value::number(v);
}
Property toProperty(const std::string& v) {
  return Value(v);
}
Property toProperty(const Value& v) {
  return v;
}
Property toProperty(const PictureHandle& v) {
  return v;
}
Property toProperty(BorderStyle v) {
  return v;
}
// The pointer does not own the element and is valid only while that element lives.
Property toProperty(const Element* v) {
  return v;
}
}  // namespace property

namespace {

// Written by hand because the size is a member of Font, not an accessor of Element. font() cannot
// throw here, since find() has already checked hasFont.
Property fontSize(const Element& e, int) {
  return Value::single(e.font().size);
}
Property fontName(const Element& e, int) {
  return Value(e.font().name);
}

constexpr PropertyRow kElementRows[] = {
    row<&Element::visible, &Element::setVisible>("Visible"),
    row<&Element::enabled, &Element::setEnabled>("Enabled"),
    row<&Element::left, &Element::setLeft>("Left", 0, &Element::hasPlace),
    row<&Element::top, &Element::setTop>("Top", 0, &Element::hasPlace),
    row<&Element::width, &Element::setWidth>("Width", 0, &Element::hasPlace),
    row<&Element::height, &Element::setHeight>("Height", 0, &Element::hasPlace),
    {"FontSize", &fontSize, &property::set<&Element::setFontSize>, 0, &Element::hasFont},
    {"FontName", &fontName, nullptr, 0, &Element::hasFont},
};

constexpr PropertyRow kPanelRows[] = {
    row<&PanelSurface::picture, &PanelSurface::setPicture>("Picture"),
    row<&PanelSurface::backColor>("BackColor"),
};
constexpr PropertyRow kLabelRows[] = {
    row<&Label::caption, &Label::setCaption>("Caption"),
    row<&Label::foreColor, &Label::setForeColor>("ForeColor"),
    row<&Label::backColor, &Label::setBackColor>("BackColor"),
    row<&Label::alignment, &Label::setAlignment>("Alignment"),
};
constexpr PropertyRow kImageRows[] = {
    row<&Image::picture, &Image::setPicture>("Picture"),
};
constexpr PropertyRow kShapeRows[] = {
    row<&Shape::borderStyle, &Shape::setBorderStyle>("BorderStyle"),
    row<&Shape::borderColor>("BorderColor"),
    row<&Shape::borderWidth>("BorderWidth"),
};
constexpr PropertyRow kTimerRows[] = {
    row<&Timer::interval, &Timer::setInterval>("Interval"),
};

}  // namespace

// Constant initialization matters because tables in other source files store this address and may
// be used during static start-up.
constinit const PropertyTable kElementProperties{nullptr, kElementRows};

const PropertyTable& Element::properties() const {
  return kElementProperties;
}
const PropertyTable& PanelSurface::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kPanelRows};
  return t;
}
const PropertyTable& Label::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kLabelRows};
  return t;
}
const PropertyTable& Image::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kImageRows};
  return t;
}
const PropertyTable& Shape::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kShapeRows};
  return t;
}
const PropertyTable& Timer::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kTimerRows};
  return t;
}

std::optional<Property> Element::property(std::string_view name, int key) const {
  const PropertyRow* r = properties().find(*this, name, key);
  if (!r) return std::nullopt;
  return r->get(*this, key);
}

// Returns false before any setter runs, so a refused write leaves the element and its revision
// untouched.
bool Element::setProperty(std::string_view name, const Property& value, int key) {
  const PropertyRow* r = properties().find(*this, name, key);
  if (!r || !r->set) return false;
  r->set(*this, value, key);
  return true;
}

// Index 0 is a real array position and gets brackets; only kNoIndex leaves them out.
std::string Element::displayName() const {
  if (index_ == kNoIndex) return name_;
  return name_ + "(" + std::to_string(index_) + ")";
}

// Direct accessors throw for an element without a place, whereas access by name reports the same
// case as nullopt or false.
void Element::requirePlace(const char* property) const {
  if (!hasPlace()) throw failures::unknownProperty(property);
}

float Element::left() const {
  requirePlace("Left");
  return left_;
}
float Element::top() const {
  requirePlace("Top");
  return top_;
}
float Element::width() const {
  requirePlace("Width");
  return width_;
}
float Element::height() const {
  requirePlace("Height");
  return height_;
}
void Element::setLeft(float v) {
  requirePlace("Left");
  change(left_, v);
}
void Element::setTop(float v) {
  requirePlace("Top");
  change(top_, v);
}
void Element::setWidth(float v) {
  requirePlace("Width");
  change(width_, v);
}
void Element::setHeight(float v) {
  requirePlace("Height");
  change(height_, v);
}
// Counts one revision for the whole move, where the four single setters would count four.
void Element::setGeometry(float l, float t, float w, float h) {
  left_ = l;
  top_ = t;
  width_ = w;
  height_ = h;
  touched();
}

const Font& Element::font() const {
  if (!hasFont()) throw failures::unknownProperty("Font");
  return font_;
}
// Counts as a change even when the size is the same as before.
void Element::setFontSize(float points) {
  if (!hasFont()) throw failures::unknownProperty("Font");
  change(font_.size, points);
}

void PanelSurface::accept(ElementVisitor& v) {
  v.visit(*this);
}
void Label::accept(ElementVisitor& v) {
  v.visit(*this);
}
void Image::accept(ElementVisitor& v) {
  v.visit(*this);
}
void Shape::accept(ElementVisitor& v) {
  v.visit(*this);
}
void Timer::accept(ElementVisitor& v) {
  v.visit(*this);
}

// A single element reports 0: kNoIndex is INT_MIN, whose low 16 bits are all zero. A handler
// therefore cannot tell it from array element 0.
void Label::click() {
  if (onClick) onClick(static_cast<std::int16_t>(index()));
}
void Image::click() {
  if (onClick) onClick(static_cast<std::int16_t>(index()));
}
// Checks enabled() itself, so a tick that arrives after the timer was disabled does nothing.
void Timer::tick() {
  if (enabled() && onTimer) onTimer();
}

}  // namespace morvantis
