/*
 * Connects the runtime's elements to hosts, tools and the panel along three paths. A property name
 * is looked up in the table of the element's kind, and the row found there calls the typed getter
 * or setter, converting through the dynamic value. accept hands the concrete type to a visitor,
 * and the input methods pass a press or click on to the handler set on the element, doing nothing
 * when there is none.
 */
#include "platform/runtime_elements.h"

#include "platform/element_visitor.h"
#include "platform/property_table.h"

namespace morvantis {

namespace {

constexpr PropertyRow kVarServerRows[] = {
    row<&VarServer::variablenName, &VarServer::setVariablenName>("VariablenName"),
    row<&VarServer::Wert>("Wert"),
};
// Wert has a setter in this table because the input field also writes its variable. The two limits
// are texts, so a number set by name is stored as its text, 5 as "5".
constexpr PropertyRow kVarInRows[] = {
    row<&VarIn::variablenName, &VarIn::setVariablenName>("VariablenName"),
    row<&VarIn::Wert, &VarIn::setWert>("Wert"),
    row<&VarIn::Untergrenze, &VarIn::setUntergrenze>("Untergrenze"),
    row<&VarIn::Obergrenze, &VarIn::setObergrenze>("Obergrenze"),
    row<&VarIn::foreColor, &VarIn::setForeColor>("ForeColor"),
};
constexpr PropertyRow kVarOutRows[] = {
    row<&VarOut::variablenName, &VarOut::setVariablenName>("VariablenName"),
    row<&VarOut::Wert>("Wert"),
};
// Caption has no setter because its text follows from TextKey and the current language; writing
// TextKey is the way to change it.
constexpr PropertyRow kLanguageCaptionRows[] = {
    row<&LanguageCaption::TextKey, &LanguageCaption::setTextKey>("TextKey"),
    row<&LanguageCaption::text>("Caption"),
    row<&LanguageCaption::FontClass, &LanguageCaption::setFontClass>("FontClass"),
    row<&LanguageCaption::Alignment, &LanguageCaption::setAlignment>("Alignment"),
    row<&LanguageCaption::Mehrzeilig, &LanguageCaption::setMehrzeilig>("Mehrzeilig"),
    row<&LanguageCaption::BackStyle, &LanguageCaption::setBackStyle>("BackStyle"),
    row<&LanguageCaption::BackColor, &LanguageCaption::setBackColor>("BackColor"),
};

}  // namespace

// The table has static storage, so the returned reference stays valid after the call and is shared
// by all instances.
const PropertyTable& VarServer::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kVarServerRows};
  return t;
}
const PropertyTable& VarIn::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kVarInRows};
  return t;
}
const PropertyTable& VarOut::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kVarOutRows};
  return t;
}
const PropertyTable& LanguageCaption::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kLanguageCaptionRows};
  return t;
}

void VarServer::accept(ElementVisitor& v) {
  v.visit(*this);
}
void VarIn::accept(ElementVisitor& v) {
  v.visit(*this);
}
void VarOut::accept(ElementVisitor& v) {
  v.visit(*this);
}
void LanguageCaption::accept(ElementVisitor& v) {
  v.visit(*this);
}
void LanguageSelect::accept(ElementVisitor& v) {
  v.visit(*this);
}

void VarIn::mouseDown(std::int16_t button, std::int16_t shift, float x, float y) {
  if (enabled() && onMouseDown)
    onMouseDown(static_cast<std::int16_t>(index()), button, shift, x, y);
}
// Raises the event without testing enabled(), unlike VarIn::mouseDown.
void VarOut::click() {
  if (onClick) onClick(static_cast<std::int16_t>(index()));
}
void LanguageCaption::click() {
  if (onClick) onClick();
}

}  // namespace morvantis
