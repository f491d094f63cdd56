#include "platform/element.h"

#include "platform/controls.h"
#include "platform/failure.h"
#include "platform/runtime_elements.h"

namespace morvantis {

namespace {
Value colour(std::uint32_t c) {
  return Value::long32(static_cast<std::int32_t>(c));
}
Value str(const std::string& s) {
  return Value(s);
}
}  // namespace

std::string Element::displayName() const {
  if (index_ == kNoIndex) return name_;
  return name_ + "(" + std::to_string(index_) + ")";
}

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
  left_ = v;
  touched();
}
void Element::setTop(float v) {
  requirePlace("Top");
  top_ = v;
  touched();
}
void Element::setWidth(float v) {
  requirePlace("Width");
  width_ = v;
  touched();
}
void Element::setHeight(float v) {
  requirePlace("Height");
  height_ = v;
  touched();
}
void Element::setGeometry(float l, float t, float w, float h) {
  left_ = l;
  top_ = t;
  width_ = w;
  height_ = h;
  touched();
}

void Element::setVisible(bool v) {
  visible_ = v;
  touched();
}
void Element::setEnabled(bool v) {
  enabled_ = v;
  touched();
}

Font& Element::font() {
  if (!hasFont()) throw failures::unknownProperty("Font");
  touched();
  return font_;
}
const Font& Element::font() const {
  if (!hasFont()) throw failures::unknownProperty("Font");
  return font_;
}

std::optional<Property> Element::property(std::string_view n, int) const {
  if (n == "Visible") return Value::boolean(visible_);
  if (n == "Enabled") return Value::boolean(enabled_);
  if (hasPlace()) {
    if (n == "Left") return Value::single(left_);
    if (n == "Top") return Value::single(top_);
    if (n == "Width") return Value::single(width_);
    if (n == "Height") return Value::single(height_);
  }
  if (hasFont()) {
    if (n == "FontSize") return Value::single(font_.size);
    if (n == "FontName") return str(font_.name);
  }
  return std::nullopt;
}

void PanelSurface::setPicture(PictureHandle p) {
  picture_ = std::move(p);
  touched();
}
std::optional<Property> PanelSurface::property(std::string_view n, int i) const {
  if (n == "Picture") return picture_;
  if (n == "BackColor") return colour(backColor_);
  return Element::property(n, i);
}

void Label::setCaption(std::string c) {
  caption_ = std::move(c);
  touched();
}
void Label::setForeColor(std::uint32_t c) {
  foreColor_ = c;
  touched();
}
void Label::setBackColor(std::uint32_t c) {
  backColor_ = c;
  touched();
}
void Label::setAlignment(std::int16_t a) {
  alignment_ = a;
  touched();
}
void Label::click() {
  if (onClick) onClick(static_cast<std::int16_t>(index()));
}
std::optional<Property> Label::property(std::string_view n, int i) const {
  if (n == "Caption") return str(caption_);
  if (n == "ForeColor") return colour(foreColor_);
  if (n == "BackColor") return colour(backColor_);
  if (n == "Alignment") return Value::integer(alignment_);
  return Element::property(n, i);
}

void Image::setPicture(PictureHandle p) {
  picture_ = std::move(p);
  touched();
}
void Image::click() {
  if (onClick) onClick(static_cast<std::int16_t>(index()));
}
std::optional<Property> Image::property(std::string_view n, int i) const {
  if (n == "Picture") return picture_;
  return Element::property(n, i);
}

void Shape::setBorderStyle(BorderStyle s) {
  borderStyle_ = s;
  touched();
}
std::optional<Property> Shape::property(std::string_view n, int i) const {
  if (n == "BorderStyle") return borderStyle_;
  if (n == "BorderColor") return colour(borderColor_);
  if (n == "BorderWidth") return Value::integer(static_cast<std::int16_t>(borderWidth_));
  return Element::property(n, i);
}

void Timer::setInterval(int ms) {
  interval_ = ms;
  touched();
}
void Timer::tick() {
  if (enabled() && onTimer) onTimer();
}
std::optional<Property> Timer::property(std::string_view n, int i) const {
  if (n == "Interval") return Value::long32(interval_);
  return Element::property(n, i);
}

std::optional<Property> VarServer::property(std::string_view n, int i) const {
  if (n == "VariablenName") return str(variablenName());
  if (n == "Wert") return Wert();
  return Element::property(n, i);
}

void VarIn::setUntergrenze(std::string s) {
  untergrenze_ = std::move(s);
  touched();
}
void VarIn::setObergrenze(std::string s) {
  obergrenze_ = std::move(s);
  touched();
}
void VarIn::setForeColor(std::uint32_t c) {
  foreColor_ = c;
  touched();
}
void VarIn::mouseDown(std::int16_t button, std::int16_t shift, float x, float y) {
  if (enabled() && onMouseDown)
    onMouseDown(static_cast<std::int16_t>(index()), button, shift, x, y);
}
std::optional<Property> VarIn::property(std::string_view n, int i) const {
  if (n == "VariablenName") return str(variablenName());
  if (n == "Wert") return Wert();
  if (n == "Untergrenze") return str(untergrenze_);
  if (n == "Obergrenze") return str(obergrenze_);
  if (n == "ForeColor") return colour(foreColor_);
  return Element::property(n, i);
}

void VarOut::click() {
  if (onClick) onClick(static_cast<std::int16_t>(index()));
}
std::optional<Property> VarOut::property(std::string_view n, int i) const {
  if (n == "VariablenName") return str(variablenName());
  if (n == "Wert") return Wert();
  return Element::property(n, i);
}

void LanguageCaption::setTextKey(std::string key) {
  textKey_ = std::move(key);
  touched();
}
void LanguageCaption::setFontClass(std::string c) {
  fontClass_ = std::move(c);
  touched();
}
void LanguageCaption::setAlignment(std::int16_t a) {
  alignment_ = a;
  touched();
}
void LanguageCaption::setMehrzeilig(std::int16_t v) {
  mehrzeilig_ = v;
  touched();
}
void LanguageCaption::click() {
  if (onClick) onClick();
}
std::optional<Property> LanguageCaption::property(std::string_view n, int i) const {
  if (n == "TextKey") return str(textKey_);
  if (n == "Caption") return str(this->text());
  if (n == "FontClass") return str(fontClass_);
  if (n == "Alignment") return Value::integer(alignment_);
  if (n == "Mehrzeilig") return Value::integer(mehrzeilig_);
  return Element::property(n, i);
}

std::optional<Property> Footer::property(std::string_view n, int k) const {
  bool indexed = n == "TasteBild" || n == "TasteFreigabe" || n == "TasteText" || n == "TasteFarbe";
  if (indexed && (k < 1 || k > kKeys)) return std::nullopt;
  if (n == "TasteBild") return str(TasteBild(k));
  if (n == "TasteFreigabe") return Value::boolean(TasteFreigabe(k));
  if (n == "TasteText") return Value::integer(TasteText(k));
  if (n == "TasteFarbe") return colour(TasteFarbeAktuell(k));
  return Element::property(n, k);
}

std::optional<Property> InputMask::property(std::string_view n, int i) const {
  if (n == "Aktiv") return Value::boolean(Aktiv());
  if (n == "Eingabefeld") return static_cast<const Element*>(Eingabefeld());
  return Element::property(n, i);
}

std::optional<Property> IniInput::property(std::string_view n, int i) const {
  if (n == "Aktiv") return Value::boolean(Aktiv());
  if (n == "Eingabefeld") return static_cast<const Element*>(Eingabefeld());
  if (n == "Min") return Value::number(Min());
  if (n == "Max") return Value::number(Max());
  if (n == "Pass") return Value::integer(Pass());
  if (n == "AbsMin") return Value::number(AbsMin());
  if (n == "AbsMax") return Value::number(AbsMax());
  if (n == "Param1") return str(Param1());
  if (n == "Param2") return str(Param2());
  if (n == "Focused") return Value::boolean(Focused());
  return Element::property(n, i);
}

}  // namespace morvantis
