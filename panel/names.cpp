/*
 * Builds the names by which the panel reaches variables, help texts and files. The functions keep
 * no state and check nothing, so callers must pass values in range. Status and curve names are
 * assembled in layers: a base function writes the common front part, and the specific functions
 * supply the ending.
 */
#include "panel/names.h"

namespace morvantis::names {

std::string maschinenbez(std::int16_t m) {
  return "parameter<.maschinenbez_" + std::to_string(m) + ">";
}
std::string kurvenAnzahl(std::int16_t m) {
  return "parameter<.kurven_anzahl_" + std::to_string(m) + ">";
}
// The zero is fixed text, so k must be a single digit: 3 gives i1_03.
std::string sollwertFeld(int k) {
  return "Ch-1.intern_v<.i1_0" + std::to_string(k) + ">";
}

// Leaves the angle bracket open, so member must begin with its own underscore and end with the
// closing bracket.
std::string status(const std::string& bez, std::string_view member) {
  return "Ch1." + bez + "_T_status<.m" + bez + std::string(member);
}

// Both tables are indexed by enum value and must follow the enums' order. Eingang, Kon and 2 give
// "_st_ein_kon_2>".
std::string statusGlied(Kanal kanal, Glied glied, int k) {
  static constexpr const char* kKanal[] = {"_st_ein_", "_st_aus_", "_st_mer_"};
  static constexpr const char* kGlied[] = {"ist_", "kon_", "soll_"};
  return std::string(kKanal[static_cast<int>(kanal)]) + kGlied[static_cast<int>(glied)] +
         std::to_string(k) + ">";
}

std::string status(const std::string& bez, Kanal kanal, Glied glied, int k) {
  return status(bez, statusGlied(kanal, glied, k));
}

std::string sollwert(const std::string& bez, int feld) {
  // Fields 1, 2 are the input bytes, 3, 4 the outputs, 5, 6 the flags.
  auto kanal = static_cast<Kanal>((feld - 1) / 2);
  // Field 4 gives channel 3 / 2 = 1 and byte 3 % 2 + 1 = 2, so the name ends in "_st_aus_soll_2>".
  // Fields outside 1 to 6 have no valid name.
  return status(bez, kanal, Glied::Soll, (feld - 1) % 2 + 1);
}

// As with status(), member has to close the bracket opened here.
std::string kurven(const std::string& bez, std::string_view member) {
  return "Ch1." + bez + "_T_kurven<.m" + bez + std::string(member);
}
std::string kurvStell(const std::string& bez, std::int16_t cam) {
  return kurven(bez, "_kurv_stell_" + std::to_string(cam) + ">");
}
std::string kurvOffset(const std::string& bez) {
  return kurven(bez, "_kurv_offset>");
}
std::string kurvAnzahl(const std::string& bez) {
  return kurven(bez, "_kurv_anzahl>");
}
std::string kurvAnzeige(const std::string& bez) {
  return kurven(bez, "_kurv_anzeige>");
}

std::string camHilfe(const std::string& bez, std::int32_t n) {
  return "@Cam." + bez + "." + std::to_string(n);
}
std::string camExtHilfe(const std::string& bez, std::int32_t n) {
  return "@CamExt." + bez + "." + std::to_string(n);
}

std::string iniDatei(const std::string& ocx) {
  return ocx + "\\" + ocx + ".ini";
}
std::string datenbankDatei(const std::string& ocx) {
  return ocx + "\\" + ocx + ".mdb";
}
std::string hintergrundBild(const std::string& ocx, const std::string& breite) {
  return ocx + "\\" + ocx + "_" + breite + ".bmp";
}
std::string positionsBild(const std::string& ocx, const std::string& breite) {
  return ocx + "\\" + ocx + "_Angle_" + breite + ".gif";
}
// No separator is added around tag, so it must bring its own.
std::string bitBild(const std::string& ocx, std::string_view tag, const std::string& breite) {
  return ocx + "\\" + ocx + std::string(tag) + breite + ".gif";
}
// The Standard pictures do not depend on the panel's name, unlike the files above.
std::string leerBild(const std::string& breite) {
  return "Standard\\empty_" + breite + ".gif";
}
std::string maschinenSymbol(const std::string& bez, const std::string& breite) {
  return "Standard\\Machinesymbol_" + bez + "_" + breite + ".gif";
}
std::string motorBild(const std::string& breite) {
  return "Standard\\F_engine_" + breite + ".gif";
}
std::string exitBild(const std::string& breite) {
  return "Standard\\F_Exit_" + breite + ".gif";
}

}  // namespace morvantis::names
