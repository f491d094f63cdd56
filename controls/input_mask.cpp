#include "controls/input_mask.h"

#include <optional>

#include "platform/failure.h"
#include "platform/runtime_elements.h"

namespace morvantis {

namespace {

// A limit that is empty or no number does not bound its side.
std::optional<double> grenze(const std::string& text) {
  try {
    if (text.empty()) return std::nullopt;
    return Value(text).toDouble();
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

bool sameEntry(const Value& a, const Value& b) {
  try {
    if ((a.isNumeric() || a.isString()) && (b.isNumeric() || b.isString()))
      return a.toDouble() == b.toDouble();
  } catch (const Failure&) {
  }
  return a == b;
}

void InputMaskControl::setAktiv(bool a) {
  change(aktiv_, a);
}

void InputMaskControl::setEingabefeld(VarIn* field) {
  change(feld_, field);
}

void InputMaskControl::type(const Value& eingabe) {
  if (!feld_) return;
  Value neu = eingabe;
  try {
    double v = eingabe.toDouble();
    double bounded = v;
    if (auto lo = grenze(feld_->Untergrenze()); lo && bounded < *lo) bounded = *lo;
    if (auto hi = grenze(feld_->Obergrenze()); hi && bounded > *hi) bounded = *hi;
    if (bounded != v) neu = Value::number(bounded);
  } catch (const Failure&) {
    return;  // the mask takes numbers only
  }
  Value alt = feld_->Wert();
  try {
    feld_->setWert(neu);
  } catch (const Failure&) {
    return;  // the field keeps its value; nothing changed, nothing to announce
  }
  touched();
  if (!sameEntry(alt, neu)) {
    feld_->setForeColor(kGeaendert);
    if (onEingabeAenderung) onEingabeAenderung();
  }
}

void InputMaskControl::enter() {
  if (onEingabefertig) onEingabefertig();
}

}  // namespace morvantis
