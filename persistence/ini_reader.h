#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morvantis {

class ModuleBase;

// The panel's ini reader: loads a whole settings file into a fixed store of
// lines and answers look-ups by section and entry from that store. One per
// loaded module, shared by every panel of the process.
class IniReader {
 public:
  static constexpr int kMaxZeilen = 5000;

  explicit IniReader(ModuleBase& modul) : modul_(modul) {}

  // Lines end at CR, CR LF or LF; nothing in a line is changed. Of a file of
  // more than kMaxZeilen lines the first kMaxZeilen are held and answer
  // look-ups; the rest is reported once under OpenIni, the file is closed and
  // the result is false. Other failures while reading are thrown for the
  // caller to report.
  bool OpenIni(const std::string& dateiName, bool aufloesen, bool meldung);
  void CloseIni();
  std::string FindeIniEintrag(const std::string& sektion, const std::string& eintrag, bool meldung);
  std::string InputIniString(const std::string& sektion, const std::string& eintrag, bool meldung);
  bool InputIniBoolean(const std::string& sektion, const std::string& eintrag, bool meldung);

  // Slots 1..kMaxZeilen; slot 0 is unused.
  std::array<std::string, kMaxZeilen + 1> iniZeilen;
  std::int16_t iniAnzahlZeilen = 0;
  bool iniOffen = false;
  std::string iniDateiName;

 private:
  ModuleBase& modul_;
};

}  // namespace morvantis
