// State variables and shared values by name, for tools and tests.
#include "panel/morvantis.h"

namespace morvantis {

namespace {

// Answers questions about the panel's state by text: a name, an optional index and an optional
// member name select one value, which comes back as a Property. state() covers the panel's own
// members and shared() the module's, and both use presetMember for preset entries. No value means
// that the name, index and member do not fit together, while an empty Value is a real answer.
// Names are compared exactly, including case, and nothing is changed by a query.
std::optional<Property> presetMember(const PresetDef& p, std::string_view m) {
  // An entry without a bookmark gives an empty Value, so the caller can tell it from an unknown
  // member, which gives no result.
  if (m == "bookmark")
    return p.bookmark ? Value::number(static_cast<double>(*p.bookmark)) : Value();
  if (m == "var_name") return Value(p.var_name);
  if (m == "offset_or_bitno") return Value::integer(p.offset_or_bitno);
  if (m == "abs_min") return Value::number(p.abs_min);
  if (m == "abs_max") return Value::number(p.abs_max);
  if (m == "Min") return Value::number(p.Min);
  if (m == "Max") return Value::number(p.Max);
  if (m == "Pass") return Value::integer(p.Pass);
  return std::nullopt;
}

// Takes the limits from the array's own type, so a changed index range needs no change here.
template <typename T, int Lo, int Hi, typename F>
std::optional<Property> entry(const Bounded<T, Lo, Hi>& a, std::optional<int> i, F&& f) {
  // The index is tested before the array is touched; a missing index is refused like one out of
  // range.
  if (!i || *i < Lo || *i > Hi) return std::nullopt;
  return f(a(*i));
}

Value b(bool v) {
  return Value::boolean(v);
}
Value i16(std::int16_t v) {
  return Value::integer(v);
}

}  // namespace

// The arguments must have the shape of the variable: nothing extra for a plain one, an index for a
// list, index and member for a list of records. "ocxName" with index 1 therefore gives no result.
std::optional<Property> Morvantis::state(std::string_view n, std::optional<int> i,
                                         std::string_view m) {
  if (!i && m.empty()) {
    if (n == "ocxName") return Value(ocxName);
    if (n == "aktuelleMaschine") return i16(aktuelleMaschine);
    if (n == "maschinenBez") return Value(maschinenBez);
    if (n == "passwortStufe") return i16(passwortStufe);
    if (n == "eingabeErlaubt") return i16(eingabeErlaubt);
    if (n == "werteGeaendert") return b(werteGeaendert);
    if (n == "iniModus") return b(iniModus);
    if (n == "okEscAktiv") return b(okEscAktiv);
    if (n == "aktuellesSoll") return i16(aktuellesSoll);
    if (n == "anzeigeBereit") return b(anzeigeBereit);
    if (n == "camExt") return b(camExt);
    if (n == "kurvenAnzahl") return i16(kurvenAnzahl);
    if (n == "rahmenPhase") return i16(rahmenPhase);
    if (n == "rahmenPosition") return i16(rahmenPosition);
    return std::nullopt;
  }
  auto none = [](auto&&) -> std::optional<Property> { return std::nullopt; };
  // An index is certain to be present here, since the block above has returned for every call with
  // neither index nor member.
  if (m.empty()) {
    if (n == "tastenFarbe")
      return entry(tastenFarbe, i, [](std::uint32_t c) -> std::optional<Property> {
        // The colour keeps its bits but becomes signed: 12632256 stays as it is, while a value
        // with the top bit set, such as 0xFFFFFFFF, reads as -1.
        return Value::long32(static_cast<std::int32_t>(c));
      });
    if (n == "letzterWert")
      return entry(letzterWert, i,
                   [](std::int16_t v) -> std::optional<Property> { return i16(v); });
    if (n == "kurvenStellung")
      return entry(kurvenStellung, i,
                   [](std::int16_t v) -> std::optional<Property> { return i16(v); });
    return none(0);
  }
  if (n == "fussTaste")
    return entry(fussTaste, i, [&](const FussTaste& t) -> std::optional<Property> {
      if (m == "bild") return Value(t.bild);
      if (m == "freigabe") return b(t.freigabe);
      return std::nullopt;
    });
  // Uses the same member names as presetTabelle in shared(), so a member added to presetMember
  // appears in both.
  if (n == "sollDaten")
    return entry(sollDaten, i, [&](const PresetDef& p) { return presetMember(p, m); });
  return std::nullopt;
}

// Reads the module's state, which the panels of the process share, so the answer does not depend
// on which panel is asked.
std::optional<Property> Morvantis::shared(std::string_view n, std::optional<int> i,
                                          std::string_view m) {
  ModuleState& s = modul();
  if (!i && m.empty()) {
    if (n == "aufloesung") return i16(s.aufloesung);
    if (n == "aufloesungText") return Value(s.aufloesungText);
    if (n == "faktorX") return Value::single(s.faktorX);
    if (n == "faktorY") return Value::single(s.faktorY);
    if (n == "twipsProPixelX") return Value::single(s.twipsProPixelX);
    if (n == "twipsProPixelY") return Value::single(s.twipsProPixelY);
    if (n == "arabisch") return b(s.arabisch);
    if (n == "fehlerAnzahl") return i16(s.fehlerAnzahl);
    if (n == "kennungU") return Value(s.kennungU);
    if (n == "kennungB") return b(s.kennungB);
    if (n == "kennungF") return Value::long32(s.kennungF);
    if (n == "iniAnzahlZeilen") return i16(s.ini.iniAnzahlZeilen);
    if (n == "iniOffen") return b(s.ini.iniOffen);
    if (n == "iniDateiName") return Value(s.ini.iniDateiName);
    if (n == "presetAnzahl") return i16(s.presets.presetAnzahl);
    return std::nullopt;
  }
  // The limit is the size of the store, not the number of lines loaded. OpenIni resets the count
  // without clearing the slots, so after a file of 3 lines slot 7 can still hold text from an
  // earlier one; iniAnzahlZeilen tells which are current.
  if (n == "iniZeilen" && i && m.empty() && *i >= 1 && *i <= IniReader::kMaxZeilen)
    return Value(s.ini.iniZeilen[static_cast<std::size_t>(*i)]);
  // Slot 0 is refused because entries are stored from 1. As with the lines, presetAnzahl and not
  // this range tells how many entries are loaded.
  if (n == "presetTabelle" && i && *i >= 1 && *i <= PresetDatabase::kMaxEintraege)
    return presetMember(s.presets.presetTabelle[static_cast<std::size_t>(*i)], m);
  return std::nullopt;
}

}  // namespace morvantis
