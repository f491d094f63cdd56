#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvantis {

// Every name by which the panel reaches a variable or a text: PLC variables
// of the selected machine, HMI variables, machine parameters, text keys.
namespace names {

// HMI variables and machine parameters.
inline constexpr const char* kOcxName = "Ch-1.intern<.ocxname>";
inline constexpr const char* kAktuelleMaschine = "Ch-1.intern<.aktuelle_maschine>";
inline constexpr const char* kPasswort = "Ch-1.intern<.passwort>";
inline constexpr const char* kArabisch = "Ch-1.param_client<.arabisch>";
inline constexpr const char* kAufloesung = "parameter<.aufloesung>";
inline constexpr const char* kMaschinenanzahl = "parameter<.maschinenanzahl>";
std::string maschinenbez(std::int16_t m);
std::string kurvenAnzahl(std::int16_t m);
// The HMI variable set-point field k (1..6) is bound to.
std::string sollwertFeld(int k);

// The three status channels and the kinds of their members.
enum class Kanal { Eingang, Ausgang, Merker };
enum class Glied { Ist, Kon, Soll };

// "Ch1." + B + "_T_status<.m" + B + member.
std::string status(const std::string& bez, std::string_view member);
// The status member of a channel, kind and byte k (1 or 2): "_st_ein_ist_1>".
std::string statusGlied(Kanal kanal, Glied glied, int k);
std::string status(const std::string& bez, Kanal kanal, Glied glied, int k);
// The set-value variable of set-point field k (1..6).
std::string sollwert(const std::string& bez, int feld);

// "Ch1." + B + "_T_kurven<.m" + B + member.
std::string kurven(const std::string& bez, std::string_view member);
std::string kurvStell(const std::string& bez, std::int16_t cam);
std::string kurvOffset(const std::string& bez);
std::string kurvAnzahl(const std::string& bez);
std::string kurvAnzeige(const std::string& bez);

// Text keys.
inline constexpr const char* kUeberschrift = "@Morvantis.0";
inline constexpr const char* kBeschriftungEingang = "@Morvantis.10";
inline constexpr const char* kBeschriftungAusgang = "@Morvantis.11";
inline constexpr const char* kBeschriftungMerker = "@Morvantis.12";
inline constexpr const char* kEingabeVerboten = "Standard.15000";
std::string camHilfe(const std::string& bez, std::int32_t n);
std::string camExtHilfe(const std::string& bez, std::int32_t n);

// Files and pictures relative to the installation tree.
std::string iniDatei(const std::string& ocx);
std::string datenbankDatei(const std::string& ocx);
std::string hintergrundBild(const std::string& ocx, const std::string& breite);
std::string positionsBild(const std::string& ocx, const std::string& breite);
// tag "_0_", "_1_" or "_01_".
std::string bitBild(const std::string& ocx, std::string_view tag, const std::string& breite);
std::string leerBild(const std::string& breite);
std::string maschinenSymbol(const std::string& bez, const std::string& breite);
std::string motorBild(const std::string& breite);
std::string exitBild(const std::string& breite);
inline constexpr const char* kOkBild = "Standard\\OK.wmf";
inline constexpr const char* kEscBild = "Standard\\ESC.wmf";
inline constexpr const char* kCamExtOrdner = "CamExt";

}  // namespace names
}  // namespace morvantis
