/*
 * Runs the transfer between the panel's six set value fields and their PLC variables, in both
 * directions, and the footer keys around it. Fields and store begin with different values, so what
 * they hold afterwards shows whether a transfer ran and which way. Injected faults show that one
 * bad variable does not stop the others, while the recorder collects reports and operator
 * messages. Keys 10 and 11 act according to okEscAktiv and werteGeaendert, which the tests set
 * directly.
 */
#include <vector>

#include "setpoint_panel.h"

namespace morvantis {
namespace {

class Transfer : public test::SetpointPanel {
 protected:
  void SetUp() override {
    // Field 3 starts at 30 and its variable at 0: a write turns the 0 into 30, a read turns the 30
    // into 0.
    for (int k = 1; k <= 6; ++k) {
      set(names::sollwert("M1", k), Value::integer(0));
      panel.Sollwert(k).setWert(Value::integer(static_cast<std::int16_t>(10 * k)));
    }
  }
  Value plc(int k) { return t.host.store().held(names::sollwert("M1", k)); }
};

TEST_F(Transfer, AFailedWriteIsReportedByNameAndShownToTheOperator) {
  t.faults->failWrites(names::sollwert("M1", 3), true);
  t.faults->failWrites(names::sollwert("M1", 5), true);
  panel.werteGeaendert = true;
  // A colour other than 0, so that the check at the end proves the write set it back.
  panel.Sollwert(1).setForeColor(0x008000);

  panel.WerteSchreiben();

  for (int k : {1, 2, 4, 6}) EXPECT_EQ(plc(k), Value::integer(static_cast<std::int16_t>(10 * k)));
  EXPECT_EQ(plc(3), Value::integer(0));
  ASSERT_EQ(t.rec.reports.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const auto& r = t.rec.reports[static_cast<std::size_t>(i)];
    EXPECT_EQ(r.code, failures::kWriteFailed);
    EXPECT_EQ(r.source, "Runtime");
    // Reports follow the field order: the first names field 3, the second field 5.
    EXPECT_NE(r.description.find("'" + names::sollwert("M1", i == 0 ? 3 : 5) + "'"),
              std::string::npos);
  }
  EXPECT_EQ(berichte("WerteSchreiben"), 2);
  ASSERT_EQ(t.rec.messages.size(), 1u);
  EXPECT_EQ(t.rec.messages[0], "Set values not written to the PLC: " + names::sollwert("M1", 3) +
                                   ", " + names::sollwert("M1", 5));
  // The pending change ends all the same; nothing is retried.
  EXPECT_FALSE(panel.werteGeaendert);
  EXPECT_EQ(panel.Sollwert(1).foreColor(), 0u);
}

TEST_F(Transfer, AWriteWithoutAnswerIsNotConfirmedRatherThanNotWritten) {
  t.faults->leaveWritesUnconfirmed(names::sollwert("M1", 2));
  t.faults->failWrites(names::sollwert("M1", 4), true);
  std::vector<std::string> journal;
  Subscription heard =
      t.host.onWriteResult.listen([&](const std::string& n, const Value&, const std::string& e) {
        // Keeps the error only up to its first colon. A write that succeeded has an empty error,
        // so find() gives npos, substr() returns an empty text, and the entry is the name and a
        // space.
        journal.push_back(n + " " + e.substr(0, e.find(':')));
      });
  panel.WerteSchreiben();

  EXPECT_EQ(plc(2), Value::integer(20));  // it arrived; only the answer did not
  ASSERT_EQ(t.rec.messages.size(), 2u);
  EXPECT_EQ(t.rec.messages[0], "Set values not written to the PLC: " + names::sollwert("M1", 4));
  EXPECT_EQ(t.rec.messages[1], "Set values not confirmed by the PLC: " + names::sollwert("M1", 2) +
                                   "; they may or may not have been written; check the value at "
                                   "the machine");
  ASSERT_EQ(t.rec.reports.size(), 2u);
  // Field 2 is written before field 4, so its report comes first although its message comes
  // second.
  EXPECT_EQ(t.rec.reports[0].code, failures::kWriteUnconfirmed);
  EXPECT_NE(t.rec.reports[0].description.find("' not confirmed: "), std::string::npos);
  EXPECT_EQ(journal[1], names::sollwert("M1", 2) + " not confirmed");
  EXPECT_EQ(journal[0], names::sollwert("M1", 1) + " ");
}

TEST_F(Transfer, WritingEverythingShowsNoMessage) {
  panel.WerteSchreiben();
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(plc(k), Value::integer(static_cast<std::int16_t>(10 * k)));
  EXPECT_TRUE(t.rec.messages.empty());
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(Transfer, AFailedReadLeavesItsFieldAndReadsTheOthers) {
  for (int k = 1; k <= 6; ++k)
    set(names::sollwert("M1", k), Value::integer(static_cast<std::int16_t>(k)));
  t.faults->failReads(names::sollwert("M1", 2), true);
  panel.WerteLesen();
  // Field 2 keeps its 20 from SetUp, while field 3, read after it, goes from 30 to 3.
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(panel.Sollwert(k).Wert(), Value::integer(static_cast<std::int16_t>(k == 2 ? 20 : k)));
  EXPECT_EQ(berichte("WerteLesen"), 1);
  EXPECT_TRUE(t.rec.messages.empty());
}

TEST_F(Transfer, NormalFaceOfKeys10And11AndTheirTextNumbersIn16Bits) {
  struct Fall {
    std::int16_t maschine;
    std::int16_t text10, text11;  // 0: left as it was
    int berichte;
  };
  // The numbers equal machine * 100 + 1000 + key: 317 gives 31700 + 1010 = 32710 for key 10, while
  // 318 gives 32810, above 32767. For -328 the sum -31790 would fit, but -32800 does not, so an
  // intermediate result out of range counts as well. The two reports are one per key.
  const std::vector<Fall> faelle = {
      {12, 2210, 2211, 0},       {317, 32710, 32711, 0}, {318, 0, 0, 2},
      {-327, -31690, -31689, 0}, {-328, 0, 0, 2},
  };
  panel.fussTaste(10).bild = "Standard\\F10_1280.gif";
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.maschine);
    t.rec.reports.clear();
    panel.aktuelleMaschine = f.maschine;
    // Zero marks a number that was not set. The OK picture and the green must give way to the
    // normal face even when the number overflows.
    fuss().setTasteText(10, 0);
    fuss().setTasteText(11, 0);
    fuss().setTasteBild(10, names::kOkBild);
    fuss().setTasteFarbe(10, 0x00FF00);
    panel.WerteLesen();
    EXPECT_EQ(fuss().TasteText(10), f.text10);
    EXPECT_EQ(fuss().TasteText(11), f.text11);
    EXPECT_EQ(berichte("WerteLesen"), f.berichte);
    EXPECT_EQ(fuss().TasteBild(10), "Standard\\F10_1280.gif");
    EXPECT_EQ(fuss().TasteBild(11), "Standard\\F_Exit_1280.gif");
    EXPECT_EQ(fuss().TasteFarbeAktuell(10), 0xC0C0C0u);
  }
}

TEST_F(Transfer, Key4SwitchesLimitEditingOnlyAtLevel5WithNothingOpen) {
  struct Fall {
    const char* name;
    std::int16_t stufe;
    bool maske, ini, okEsc;
    bool umgeschaltet;
  };
  // The rows after the first differ from it in one condition each, so a failing row points to the
  // check concerned.
  const std::vector<Fall> faelle = {
      {"level 5", 5, false, false, false, true},
      {"level 4", 4, false, false, false, false},
      {"mask open", 5, true, false, false, false},
      {"ini input open", 5, false, true, false, false},
      {"OK and ESC armed", 5, false, false, true, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    panel.passwortStufe = f.stufe;
    panel.Eingabemaske().setAktiv(f.maske);
    panel.IniEingabe().setAktiv(f.ini);
    panel.okEscAktiv = f.okEsc;
    panel.iniModus = false;
    fuss().setTasteFarbe(4, 0xC0C0C0);
    panel.Fußzeile_TasteClick(4);
    EXPECT_EQ(panel.iniModus, f.umgeschaltet);
    EXPECT_EQ(fuss().TasteFarbeAktuell(4), f.umgeschaltet ? 0x00FF00u : 0xC0C0C0u);
    if (f.umgeschaltet) {
      panel.Fußzeile_TasteClick(4);
      EXPECT_FALSE(panel.iniModus);
      EXPECT_EQ(fuss().TasteFarbeAktuell(4), 0xC0C0C0u);
    }
    // Switching recolours only the footer; the panel's own key colour stays grey.
    EXPECT_EQ(panel.tastenFarbe(4), 0xC0C0C0u);
  }
}

TEST_F(Transfer, Keys10And11InNormalOperationTransferNothing) {
  panel.Fußzeile_TasteClick(11);
  panel.Fußzeile_TasteClick(10);
  panel.okEscAktiv = true;
  panel.Fußzeile_TasteClick(10);  // armed but nothing changed
  EXPECT_FALSE(panel.okEscAktiv);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(plc(k), Value::integer(0));
  EXPECT_EQ(panel.Sollwert(1).Wert(), Value::integer(10));

  // ESC only while armed, and then it reloads.
  panel.werteGeaendert = true;
  panel.Fußzeile_TasteClick(11);
  // The click came unarmed; a reload would have cleared this flag.
  EXPECT_TRUE(panel.werteGeaendert);
  panel.okEscAktiv = true;
  panel.Fußzeile_TasteClick(11);
  EXPECT_FALSE(panel.werteGeaendert);
  EXPECT_EQ(panel.Sollwert(1).Wert(), Value::integer(0));
  EXPECT_TRUE(t.rec.reports.empty());
}

}  // namespace
}  // namespace morvantis
