/*
 * Presses on set value fields go straight to Sollwert_MouseDown, and the tests check which editor
 * opens, where it stands and what it receives. iniModus chooses between IniEingabe and
 * Eingabemaske, while eingabeErlaubt decides whether one opens at all. The fixture starts with
 * editing allowed and both editors closed.
 */
#include <vector>

#include "setpoint_panel.h"

namespace morvantis {
namespace {

class InputMaskOpening : public test::SetpointPanel {};

TEST_F(InputMaskOpening, EditorsStandBesideTheFieldsColumn) {
  struct Fall {
    std::int16_t feld;
    float faktorX;
    bool ini;
    float breite;
    float links;
  };
  // For even fields the editor's right edge stands at 9615 x factor: field 6 gives 6009.375 -
  // 4706.25 = 1303.125. For odd fields its left edge stands at 6720 x factor, whatever the width:
  // field 5 gives 6720 x 0.625 = 4200.
  const std::vector<Fall> faelle = {
      {4, 1.0f, false, 4200, 5415},                                          // right edge at 9615
      {3, 0.8f, false, 4200, 5376},           {2, 0.8f, false, 3360, 4332},  // 9615 x 0.8 - 3360
      {6, 0.625f, true, 4706.25f, 1303.125f}, {1, 1.0f, true, 7530, 6720},
      {5, 0.625f, false, 2625, 4200},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::Message() << "field " << f.feld << " factor " << f.faktorX);
    modul().faktorX = f.faktorX;
    panel.iniModus = f.ini;
    // The two editors are different classes; the cast gives both branches the common type Element.
    Element& editor = f.ini ? static_cast<Element&>(panel.IniEingabe()) : panel.Eingabemaske();
    editor.setWidth(f.breite);
    editor.setTop(1234);
    panel.Sollwert_MouseDown(f.feld, 2, 0, 0, 0);
    EXPECT_EQ(editor.left(), f.links);
    // Opening moves the editor sideways only.
    EXPECT_EQ(editor.top(), 1234);
    EXPECT_TRUE(editor.visible());
    // The panel is shared by the cases, so both editors are closed before the next press.
    panel.Eingabemaske().setAktiv(false);
    panel.IniEingabe().setAktiv(false);
  }
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(InputMaskOpening, RefusedEditingOnlyShowsTheText) {
  t.host.texts().setText("Standard.15000", "Editing is not allowed");
  panel.eingabeErlaubt = 0;
  fuss().setTasteFreigabe(1, true);
  panel.Sollwert_MouseDown(3, 1, 0, 0, 0);
  ASSERT_EQ(t.rec.messages.size(), 1u);
  EXPECT_EQ(t.rec.messages[0], "Editing is not allowed");
  EXPECT_FALSE(panel.Eingabemaske().Aktiv());
  // A refused press locks nothing, whereas an opened editor locks the fields.
  EXPECT_TRUE(panel.Sollwert(3).enabled());
  EXPECT_TRUE(fuss().TasteFreigabe(1));
}

TEST_F(InputMaskOpening, TheIniInputFieldGetsTheRecordAndTheFocus) {
  panel.eingabeErlaubt = 1;
  panel.iniModus = true;
  PresetDef& r = panel.sollDaten(5);
  // All five numbers differ, so limits handed over in the wrong order would show.
  r.abs_min = -10, r.abs_max = 300, r.Min = 1.5, r.Max = 200, r.Pass = 3;
  panel.Sollwert_MouseDown(5, 1, 0, 0, 0);
  IniInput& ini = panel.IniEingabe();
  EXPECT_EQ(ini.Eingabefeld(), &panel.Sollwert(5));
  EXPECT_EQ(panel.aktuellesSoll, 5);
  EXPECT_EQ(ini.AbsMin(), -10);
  EXPECT_EQ(ini.AbsMax(), 300);
  EXPECT_EQ(ini.Min(), 1.5);
  EXPECT_EQ(ini.Max(), 200);
  EXPECT_EQ(ini.Pass(), 3);
  EXPECT_EQ(ini.Param1(), "param_i1");
  EXPECT_EQ(ini.Param2(), "param_i2");
  EXPECT_TRUE(ini.Aktiv());
  EXPECT_TRUE(ini.Focused());
  // The field being edited is locked along with the other five.
  for (int k = 1; k <= 6; ++k) EXPECT_FALSE(panel.Sollwert(k).enabled());

  // While open it keeps the focus; once closed it lets it go.
  ini.blur();
  EXPECT_TRUE(ini.Focused());
  ini.setAktiv(false);
  ini.blur();
  EXPECT_FALSE(ini.Focused());
  EXPECT_TRUE(t.rec.reports.empty());
}

}  // namespace
}  // namespace morvantis
