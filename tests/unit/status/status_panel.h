#pragma once

#include <gtest/gtest.h>

#include <string>

#include "panel/morvantis.h"
#include "test_host.h"

namespace morvantis::test {

// A panel at 1280 over a tree of the three bit pictures, its twelve status
// servers bound directly to the store variables of machine M1 in the order
// activation binds them. Events are real change events of the runtime.
class StatusPanel : public ::testing::Test {
 protected:
  StatusPanel() : t(MORVANTIS_TEST_DATA "/status"), panel(t.host) {
    panel.ocxName = "Morvantis";
    modul().aufloesungText = "1280";
    panel.letzterWert.fill(-1);
  }

  static std::string ist(names::Kanal k, int b) {
    return names::status("M1", k, names::Glied::Ist, b);
  }
  static std::string kon(names::Kanal k, int b) {
    return names::status("M1", k, names::Glied::Kon, b);
  }

  // Value servers first, then the display becomes ready, then the flags.
  void binde(bool bereit = true) {
    for (const auto* k : panel.statusKanaele())
      for (int b = 1; b <= 2; ++b) k->empfang(b).setVariablenName(ist(k->kanal, b));
    panel.anzeigeBereit = bereit;
    for (const auto* k : panel.statusKanaele())
      for (int b = 1; b <= 2; ++b) k->nichtEmpfang(b).setVariablenName(kon(k->kanal, b));
  }

  void set(const std::string& name, const Value& v) { t.host.store().set(name, v); }

  Image& bild(int art, int i) { return panel.bitBild(static_cast<std::int16_t>(art), i); }

  // A picture as one letter: '1' bit set, '0' bit clear, 'x' not received,
  // '-' no picture (the loader failed).
  static char zeichen(const PictureHandle& p) {
    if (!p) return '-';
    if (p->name.find("_01_") != std::string::npos) return 'x';
    if (p->name.find("_1_") != std::string::npos) return '1';
    if (p->name.find("_0_") != std::string::npos) return '0';
    return '?';
  }

  // What `event` assigned to the row of kind `art`, elements 0..7 from the
  // left of the text: the picture's letter, or '.' for an element untouched.
  template <typename F>
  std::string geladen(int art, F&& event) {
    std::uint64_t vorher[8];
    for (int i = 0; i <= 7; ++i) vorher[i] = bild(art, i).revision();
    event();
    std::string s;
    for (int i = 0; i <= 7; ++i)
      s += bild(art, i).revision() == vorher[i] ? '.' : zeichen(bild(art, i).picture());
    return s;
  }

  // The pictures a row shows now, elements 0..7 from the left of the text.
  std::string bilder(int art) {
    std::string s;
    for (int i = 0; i <= 7; ++i) s += zeichen(bild(art, i).picture());
    return s;
  }

  // Reports made under one procedure's name.
  int berichte(const std::string& prozedur) const { return t.rec.berichte(prozedur); }

  TestHost t;
  Morvantis panel;
};

}  // namespace morvantis::test
