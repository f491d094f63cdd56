#pragma once

#include <gtest/gtest.h>

#include <string>

#include "panel/morvantis.h"
#include "test_host.h"

namespace morvantis::test {

// A panel of machine 1 ("M1") at 1280 pixels without start-up: the state a
// test needs is set directly; the runtime, the footer and the editors are the
// standard ones.
class SetpointPanel : public ::testing::Test {
 protected:
  SetpointPanel() : panel(t.host) {
    modul().aufloesungText = "1280";
    modul().faktorX = 1;
    panel.ocxName = "Morvantis";
    panel.aktuelleMaschine = 1;
    panel.maschinenBez = "M1";
    panel.eingabeErlaubt = 1;
    panel.tastenFarbe.fill(0xC0C0C0);
    set(names::kMaschinenanzahl, Value::integer(1));
    panel.Eingabemaske().setAktiv(false);
    panel.IniEingabe().setAktiv(false);
  }

  void set(const std::string& name, const Value& v) { t.host.store().set(name, v); }
  Footer& fuss() { return panel.Fußzeile(); }

  // Reports made under one procedure's name.
  int berichte(const std::string& prozedur) const { return t.rec.berichte(prozedur); }

  TestHost t;
  Morvantis panel;
};

}  // namespace morvantis::test
