// The change handlers of the status bytes and of their not-received flags.
#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

using names::Kanal;

namespace {

// A byte shown as no number names its variable, and a read of it tells why,
// mostly that its PLC cannot be reached; code and source stay the failure's.
Failure ohneZahl(const Failure& f, const VarServer& server) {
  const std::string& name = server.variablenName();
  std::string grund = "'" + name + "' holds no number";
  try {
    modul().variablen().VariableLesen(name);
  } catch (const Failure& lesen) {
    grund = lesen.description;
  } catch (...) {
  }
  return Failure(f.code, f.description + ": " + grund, f.source);
}

}  // namespace

void Morvantis::EingangEmpfang_Change(std::int16_t index, const Value& wert, const Value&,
                                      std::int32_t, double) {
  empfangAenderung("EingangEmpfang_Change", Kanal::Eingang, index, wert);
}

void Morvantis::AusgangEmpfang_Change(std::int16_t index, const Value& wert, const Value&,
                                      std::int32_t, double) {
  empfangAenderung("AusgangEmpfang_Change", Kanal::Ausgang, index, wert);
}

void Morvantis::MerkerEmpfang_Change(std::int16_t index, const Value& wert, const Value&,
                                     std::int32_t, double) {
  empfangAenderung("MerkerEmpfang_Change", Kanal::Merker, index, wert);
}

void Morvantis::EinNichtEmpfang_Change(std::int16_t index, const Value&, const Value&, std::int32_t,
                                       double) {
  nichtEmpfangAenderung("EinNichtEmpfang_Change", Kanal::Eingang, index);
}

void Morvantis::AusNichtEmpfang_Change(std::int16_t index, const Value&, const Value&, std::int32_t,
                                       double) {
  nichtEmpfangAenderung("AusNichtEmpfang_Change", Kanal::Ausgang, index);
}

void Morvantis::MerNichtEmpfang_Change(std::int16_t index, const Value&, const Value&, std::int32_t,
                                       double) {
  nichtEmpfangAenderung("MerNichtEmpfang_Change", Kanal::Merker, index);
}

void Morvantis::empfangAenderung(const char* prozedur, Kanal kanal, std::int16_t index,
                                 const Value& wert) {
  // 1.
  Procedure p(prozedur, modul());
  const ElementArray<VarServer>& nichtEmpfang = statusKanal(kanal).nichtEmpfang;
  const ElementArray<Label>& istwert = statusKanal(kanal).istwert;
  // Kind codes 1/2 for the inputs, 3/4 for the outputs, 5/6 for the flags.
  const std::int16_t ersteArt = static_cast<std::int16_t>(2 * static_cast<int>(kanal) + 1);
  std::int16_t b = 0;
  std::int16_t art = 0;

  // 2. Index 1 is byte 1; any other index is byte 2, without a range check.
  if (p.when([&] { return index == 1; })) {
    p.step([&] { b = 1; });
  } else {
    p.step([&] { b = 2; });
  }
  p.step([&] { art = static_cast<std::int16_t>(ersteArt + b - 1); });

  // 3.
  p.step([&] { Werteanzeigen(art, wert, nichtEmpfang(b).Wert()); });

  // 4. Only the flag True marks the byte; a failing read marks it as well.
  if (p.when([&] { return nichtEmpfang(b).Wert().equalsNumber(-1); })) {
    p.step([&] { istwert(b).setCaption("xxx"); });
  } else {
    p.step([&] { istwert(b).setCaption(wert.toString()); });
  }

  // 5. The word combines the shown texts, so the other byte is its last shown value.
  if (p.when([&] {
        const bool eins = istwert(1).caption() == "xxx";
        const bool zwei = istwert(2).caption() == "xxx";
        return eins || zwei;
      })) {
    p.step([&] { istwert(3).setCaption("xxxxx"); });
  } else {
    p.step([&] {
      auto zahl = [&](int c) {
        try {
          return Value(istwert(c).caption()).toDouble();
        } catch (const Failure& f) {
          throw ohneZahl(f, statusKanal(kanal).empfang(c));
        }
      };
      const double hoch = zahl(1);
      const double wort = hoch * 256 + zahl(2);
      istwert(3).setCaption(numberText(wort));
    });
  }
}

void Morvantis::nichtEmpfangAenderung(const char* prozedur, Kanal kanal, std::int16_t index) {
  // 1.
  Procedure p(prozedur, modul());
  const StatusKanal& k = statusKanal(kanal);
  Value wert;

  // 2. The byte's last value as the runtime holds it.
  if (!p.step([&] { wert = k.empfang(index).Wert(); })) return;

  // 3. The value handler redraws bits and numbers with it.
  p.step([&] { (this->*k.empfangChange)(index, wert, Value::integer(0), 0, 0.0); });
}

}  // namespace morvantis
