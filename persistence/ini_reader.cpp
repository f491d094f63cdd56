// The ini reader of the module MService: the settings file as lines in memory.
#include "persistence/ini_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "module/module_base.h"
#include "module/procedure.h"
#include "platform/value.h"

namespace morvantis {

namespace {

struct DateiSchliessen {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Datei = std::unique_ptr<std::FILE, DateiSchliessen>;

// The file for reading, or none when it cannot be opened; a folder counts
// as a file that cannot be opened.
Datei oeffnen(const std::string& name) {
  if (name.find('\0') != std::string::npos) return nullptr;
  Datei f(std::fopen(name.c_str(), "rb"));
  if (!f) return nullptr;
  struct stat st {};
  if (::fstat(fileno(f.get()), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
  return f;
}

std::string ueberlaufText(const std::string& datei) {
  return "The file '" + datei + "' has more than " + std::to_string(IniReader::kMaxZeilen) +
         " lines; it is not used";
}

}  // namespace

bool IniReader::OpenIni(const std::string& dateiName, bool aufloesen, bool meldung) {
  Procedure p("OpenIni", modul_);
  // 1.
  iniAnzahlZeilen = 0;
  // 2.
  if (aufloesen)
    p.step([&] { iniDateiName = modul_.dienste().PfadHolen(dateiName); });
  else
    iniDateiName = dateiName;
  // 3.
  if (iniOffen) return false;
  // 4.
  Datei datei = oeffnen(iniDateiName);
  if (!datei) {
    if (meldung)
      p.step([&] { modul_.wirt().messageBox("File '" + iniDateiName + "' not found", ""); });
    iniOffen = true;
    return false;
  }
  // 5. A failure while reading ends OpenIni for the caller to report; the
  // store then counts 0 lines and the reader stays free.
  int k = 0;
  bool ueberlauf = false;
  std::string zeile;
  bool inZeile = false;  // bytes since the last line end
  bool nachCR = false;   // an LF right here still belongs to that CR
  auto ablegen = [&] {
    if (k == kMaxZeilen) {
      ueberlauf = true;
      return;
    }
    iniZeilen[static_cast<std::size_t>(++k)] = zeile;
    zeile.clear();
    inZeile = false;
  };
  char puffer[65536];
  while (!ueberlauf) {
    const std::size_t n = std::fread(puffer, 1, sizeof puffer, datei.get());
    if (n == 0) {
      if (std::ferror(datei.get()))
        throw Failure(failures::kReadFailed,
                      "The file '" + iniDateiName + "' could not be read: " + std::strerror(errno));
      break;
    }
    for (std::size_t i = 0; i < n && !ueberlauf; ++i) {
      const char c = puffer[i];
      if (nachCR) {
        nachCR = false;
        if (c == '\n') continue;
      }
      if (c == '\r') {
        ablegen();
        nachCR = true;
      } else if (c == '\n') {
        ablegen();
      } else {
        zeile += c;
        inZeile = true;
      }
    }
  }
  if (!ueberlauf && inZeile) ablegen();
  if (ueberlauf) {
    // The store holds the first lines and look-ups answer from them; the rest
    // is announced once, and the result says the file was not read whole.
    iniAnzahlZeilen = static_cast<std::int16_t>(k);
    iniOffen = true;
    datei.reset();
    p.report(Failure(failures::kIndexOutOfBounds, ueberlaufText(iniDateiName)));
    return false;
  }
  iniAnzahlZeilen = static_cast<std::int16_t>(k);
  // 6.
  iniOffen = true;
  datei.reset();
  return true;
}

void IniReader::CloseIni() {
  Procedure p("CloseIni", modul_);
  if (p.when([&] { return iniOffen; })) p.step([&] { iniOffen = false; });
}

std::string IniReader::FindeIniEintrag(const std::string& sektion, const std::string& eintrag,
                                       bool meldung) {
  Procedure p("FindeIniEintrag", modul_);
  const int n = iniAnzahlZeilen;
  auto zeile = [&](int i) -> const std::string& { return iniZeilen[static_cast<std::size_t>(i)]; };
  int i = 1;
  // 1.
  // Names compare without regard to the case of ASCII letters only: the
  // file is bytes, and a UTF-8 value must come back exactly as it stands.
  const std::string kopf = "[" + sektion + "]";
  while (i <= n && !equalsIgnoringAsciiCase(zeile(i), kopf)) ++i;
  // 2.
  const int start = i + 1;
  // 3.
  i = start;
  while (i <= n && (zeile(i).empty() || zeile(i)[0] != '[')) ++i;
  const int ende = i;
  // 4.
  const std::string gesucht = eintrag + "=";
  for (i = start; i <= ende && i <= n; ++i) {
    const std::string& z = zeile(i);
    if (z.size() >= gesucht.size() &&
        equalsIgnoringAsciiCase(std::string_view(z).substr(0, gesucht.size()), gesucht))
      return z.substr(gesucht.size());  // 5.
  }
  // 6.
  if (meldung)
    p.step([&] {
      modul_.wirt().messageBox("Section [" + sektion + "] or Entry '" + eintrag + "' in file '" +
                                   iniDateiName + "' not found",
                               "");
    });
  return {};
}

std::string IniReader::InputIniString(const std::string& sektion, const std::string& eintrag,
                                      bool meldung) {
  Procedure p("InputIniString", modul_);
  std::string wert;
  p.step([&] { wert = FindeIniEintrag(sektion, eintrag, meldung); });
  return wert;
}

bool IniReader::InputIniBoolean(const std::string& sektion, const std::string& eintrag,
                                bool meldung) {
  Procedure p("InputIniBoolean", modul_);
  bool wert = false;
  p.step(
      [&] { wert = equalsIgnoringAsciiCase(FindeIniEintrag(sektion, eintrag, meldung), "TRUE"); });
  return wert;
}

}  // namespace morvantis
