/*
 * Binds the companion controls to by-name property access and to visitor dispatch. Each table
 * pairs a name with a getter and, where hosts may write, a setter; Element::property and
 * Element::setProperty reach it through the virtual properties(). Names not found in a control's
 * own rows are looked up in kElementProperties, the base table.
 */
#include "platform/controls.h"

#include "platform/element_visitor.h"
#include "platform/property_table.h"
#include "platform/runtime_elements.h"

namespace morvantis {

namespace {

constexpr int kKeys = Footer::kKeys;
constexpr PropertyRow kFooterRows[] = {
    row<&Footer::TasteBild, &Footer::setTasteBild>("TasteBild", kKeys),
    row<&Footer::TasteFreigabe, &Footer::setTasteFreigabe>("TasteFreigabe", kKeys),
    row<&Footer::TasteText, &Footer::setTasteText>("TasteText", kKeys),
    // Reads what the key shows now: the last colour written or the default.
    row<&Footer::TasteFarbeAktuell, &Footer::setTasteFarbe>("TasteFarbe", kKeys),
};
// Eingabefeld has no setter in its row, so the field can be read by name but is assigned only
// through setEingabefeld.
constexpr PropertyRow kInputMaskRows[] = {
    row<&InputMask::Aktiv, &InputMask::setAktiv>("Aktiv"),
    row<&InputMask::Eingabefeld>("Eingabefeld"),
};
constexpr PropertyRow kIniInputRows[] = {
    row<&IniInput::Aktiv, &IniInput::setAktiv>("Aktiv"),
    row<&IniInput::Eingabefeld>("Eingabefeld"),
    row<&IniInput::Min, &IniInput::setMin>("Min"),
    row<&IniInput::Max, &IniInput::setMax>("Max"),
    row<&IniInput::Pass, &IniInput::setPass>("Pass"),
    row<&IniInput::AbsMin, &IniInput::setAbsMin>("AbsMin"),
    row<&IniInput::AbsMax, &IniInput::setAbsMax>("AbsMax"),
    row<&IniInput::Param1, &IniInput::setParam1>("Param1"),
    row<&IniInput::Param2, &IniInput::setParam2>("Param2"),
    row<&IniInput::Focused>("Focused"),
};

}  // namespace

// The table is static because callers keep a reference to it after the call returns.
const PropertyTable& Footer::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kFooterRows};
  return t;
}
const PropertyTable& InputMask::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kInputMaskRows};
  return t;
}
const PropertyTable& IniInput::properties() const {
  static constexpr PropertyTable t{&kElementProperties, kIniInputRows};
  return t;
}

// Here *this has the static type Header, which selects the visitor's Header overload; a shared
// body in Element could not make that choice.
void Header::accept(ElementVisitor& v) {
  v.visit(*this);
}
void Footer::accept(ElementVisitor& v) {
  v.visit(*this);
}
void InputMask::accept(ElementVisitor& v) {
  v.visit(*this);
}
void IniInput::accept(ElementVisitor& v) {
  v.visit(*this);
}

}  // namespace morvantis
