/*
 * Joins the status panel's elements, event handlers and working state in one class. The
 * constructor creates the elements and connects their events, the creation entry point then runs
 * UserControl_Initialize, and each UserControl_Show reads the setup and gives the status servers
 * their variable names. Changes reported by those servers arrive at the handler stored in their
 * channel. Inputs, outputs and flags have the same structure, StatusKanal, so code can loop over
 * the three instead of repeating itself. The handlers work on the same public state fields, while
 * values common to all panels are reached through modul().
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel/element_array.h"
#include "panel/module_state.h"
#include "panel/names.h"
#include "persistence/preset_def.h"
#include "platform/controls.h"
#include "platform/element.h"
#include "platform/host.h"
#include "platform/module.h"
#include "platform/runtime_elements.h"

namespace morvantis {

// The status panel. Its elements and state are its own; the values shared by
// all panels of the process live in the module (modul()). Each procedure is
// one event or step of the panel's behaviour and runs under the failure
// convention of Procedure.
class Morvantis : public PanelInstance {
 public:
  // Builds the surface with its design layout and wires the element events.
  // Start-up does not run here; the creation entry point runs it.
  explicit Morvantis(Host& host);
  ~Morvantis() override;

  // ---- Host events -------------------------------------------------------
  void UserControl_Initialize();
  // Runs its steps one by one under Procedure, so a failed step is reported and the later ones
  // still run. The ini reader is open only while the footer keys are read and is closed again
  // before IniLesen. maschinenBez, aktuelleMaschine and ocxName must be set beforehand, since
  // section, file and variable names are built from them.
  void UserControl_Show() override;
  void UserControl_Resize() override;
  void UserControl_Terminate() override;

  // ---- Element events ----------------------------------------------------
  void EingangEmpfang_Change(std::int16_t index, const Value& wert, const Value& qualitaet,
                             std::int32_t code, double datum);
  void AusgangEmpfang_Change(std::int16_t index, const Value& wert, const Value& qualitaet,
                             std::int32_t code, double datum);
  void MerkerEmpfang_Change(std::int16_t index, const Value& wert, const Value& qualitaet,
                            std::int32_t code, double datum);
  void EinNichtEmpfang_Change(std::int16_t index, const Value& wert, const Value& qualitaet,
                              std::int32_t code, double datum);
  void AusNichtEmpfang_Change(std::int16_t index, const Value& wert, const Value& qualitaet,
                              std::int32_t code, double datum);
  void MerNichtEmpfang_Change(std::int16_t index, const Value& wert, const Value& qualitaet,
                              std::int32_t code, double datum);
  void Sollwert_MouseDown(std::int16_t index, std::int16_t button, std::int16_t shift, float x,
                          float y);
  void Eingabemaske_EingabeAenderung();
  void Eingabemaske_Eingabefertig();
  void Fußzeile_TasteClick(std::int16_t Taste);
  void IniEingabe_EingabeFertig();
  void IniEingabe_LostFocus();
  void MaPosition_Click(std::int16_t index);
  void PosBeschrIma_Click(std::int16_t index);
  void PosBeschrLab_Click(std::int16_t index);
  void HilfeText_Click();
  void Timer_Timer();

  // ---- Procedures used by several events ---------------------------------
  void Werteanzeigen(std::int16_t art, const Value& wert, const Value& nichtEmpfangen);
  void EingabeDarstellen(bool markierungBehalten);
  void FußzeileFreigabe(bool freigeben);
  void WerteLesen();
  void WerteSchreiben();
  void IniLesen();
  void IniSchreiben();
  std::int16_t KurvenExtErfassen();
  void RahmenGedrueckt(std::int16_t position);
  std::string HoleOCXNamen();

  // ---- PanelInstance -----------------------------------------------------
  PanelSurface& surface() override { return panel_; }
  std::vector<Element*> elements() override;
  Element* element(std::string_view name, int index) override;
  // Qualified because the accessor Timer() below hides the type's name within the class.
  morvantis::Timer& timer() override { return *timer_; }
  std::optional<Property> state(std::string_view name, std::optional<int> index,
                                std::string_view member) override;
  std::optional<Property> shared(std::string_view name, std::optional<int> index,
                                 std::string_view member) override;
  // The counter belongs to the module, so the number covers all panels of the process and not just
  // this one.
  long pictureLoads() override { return modul().ladeBildAufrufe; }

  // ---- Elements, by their layout names -----------------------------------
  PanelSurface& Panel() { return panel_; }
  morvantis::Header& Header() { return *header_; }
  LanguageCaption& Überschrift() { return *ueberschrift_; }
  // This and the indexed accessors below are const yet return a modifiable element, because the
  // array guards its pointers and not what they point to. An index outside the array's range
  // throws a missing-element failure.
  VarIn& Sollwert(int k) const { return sollwert_(k); }
  Image& EingangLinks(int j) const { return eingang_.links(j); }
  Image& EingangRechts(int j) const { return eingang_.rechts(j); }
  Image& AusgangLinks(int j) const { return ausgang_.links(j); }
  Image& AusgangRechts(int j) const { return ausgang_.rechts(j); }
  Image& MerkerLinks(int j) const { return merker_.links(j); }
  Image& MerkerRechts(int j) const { return merker_.rechts(j); }
  Label& EingangIstwert(int j) const { return eingang_.istwert(j); }
  Label& AusgangIstwert(int j) const { return ausgang_.istwert(j); }
  Label& MerkerIstwert(int j) const { return merker_.istwert(j); }
  LanguageCaption& BeschriftungEingang() { return *beschriftungEingang_; }
  LanguageCaption& BeschriftungAusgang() { return *beschriftungAusgang_; }
  LanguageCaption& BeschriftungMerker() { return *beschriftungMerker_; }
  LanguageCaption& HilfeText() { return *hilfeText_; }
  LanguageSelect& VWLanguage() { return *vwLanguage_; }
  VarServer& EingangEmpfang(int i) const { return eingang_.empfang(i); }
  VarServer& AusgangEmpfang(int i) const { return ausgang_.empfang(i); }
  VarServer& MerkerEmpfang(int i) const { return merker_.empfang(i); }
  VarServer& EinNichtEmpfang(int i) const { return eingang_.nichtEmpfang(i); }
  VarServer& AusNichtEmpfang(int i) const { return ausgang_.nichtEmpfang(i); }
  VarServer& MerNichtEmpfang(int i) const { return merker_.nichtEmpfang(i); }
  Footer& Fußzeile() { return *fusszeile_; }
  InputMask& Eingabemaske() { return *eingabemaske_; }
  IniInput& IniEingabe() { return *iniEingabe_; }
  VarOut& MaPosition(int i) const { return maPosition_(i); }
  Label& PosBeschrLab(int i) const { return posBeschrLab_(i); }
  Image& PosBeschrIma(int i) const { return posBeschrIma_(i); }
  morvantis::Timer& Timer() { return *timer_; }
  Shape& Rahmen() { return *rahmen_; }

  // ---- The status channels, one row each --------------------------------
  using ServerEreignis = void (Morvantis::*)(std::int16_t, const Value&, const Value&, std::int32_t,
                                             double);
  // A channel's elements and the change events of its servers; its
  // variables are named by its kanal (names::status).
  struct StatusKanal {
    // Also the channel's row in the layout tables and its place in statusKanaele(), so the enum's
    // values and those orders must agree.
    names::Kanal kanal;
    ElementArray<VarServer> empfang;       // bytes 1 and 2
    ElementArray<VarServer> nichtEmpfang;  // their not-received flags
    ElementArray<Image> links;             // the bits of byte 1
    ElementArray<Image> rechts;            // the bits of byte 2
    ElementArray<Label> istwert;           // byte 1, byte 2, the word
    // Both handlers are kept as member pointers of one type, which lets verbindeEreignisse bind
    // them in a loop. A handler with another parameter list cannot be stored here.
    ServerEreignis empfangChange;
    ServerEreignis nichtEmpfangChange;
  };
  // Inputs, outputs, flags.
  std::array<const StatusKanal*, 3> statusKanaele() const {
    // The order is relied upon: statusKanal() indexes this array by enum value, and bitBild() by
    // (art - 1) / 2.
    return {&eingang_, &ausgang_, &merker_};
  }
  const StatusKanal& statusKanal(names::Kanal kanal) const;
  // The bit row of a kind code: 1 and 2 the input bytes, 3 and 4 the
  // outputs, 5 and 6 the flags; another code is an index failure.
  Image& bitBild(std::int16_t art, int i) const;

  // ---- State of the panel ------------------------------------------------
  struct FussTaste {
    // When it holds nothing but blanks, UserControl_Show leaves the key's picture and enabling
    // untouched.
    std::string bild;
    // A machine section without an entry for the key reads as false, so keys are unused unless the
    // setup names them. Key 4 is looked at regardless of this flag.
    bool freigabe = false;
  };

  // Serves as both folder and file name of the panel's own files, for example in names::iniDatei.
  std::string ocxName;
  // Selects the ini section and the key captions: machine 2, key 3 gives text number 2 * 100 +
  // 1003 = 1203. Up to machine 317 all ten numbers fit into 16 bits (31700 + 1010 = 32710); from
  // 318 on they overflow, and the caption step fails and is reported.
  std::int16_t aktuelleMaschine = 0;
  // Part of every status variable name. The servers receive finished names, so a new value reaches
  // them only when the names are set again.
  std::string maschinenBez;
  // UserControl_Show puts it into the file name of key 3's picture, and level 5 gives key 4 the
  // engine picture.
  std::int16_t passwortStufe = 0;
  std::int16_t eingabeErlaubt = 0;
  bool werteGeaendert = false;
  bool iniModus = false;
  bool okEscAktiv = false;
  std::int16_t aktuellesSoll = 0;
  Bounded<std::uint32_t, 1, 11> tastenFarbe;
  // Ends at 10 because key 11 has no setup entry: UserControl_Show gives it the exit picture and
  // enables it directly. Index 11 throws here, though tastenFarbe accepts it.
  Bounded<FussTaste, 1, 10> fussTaste;
  Bounded<PresetDef, 1, 6> sollDaten;
  Bounded<std::int16_t, 1, 6> letzterWert;
  // Set by UserControl_Show between naming the value servers and naming the not-received servers;
  // that order must stay, as the bits are drawn by the second group.
  bool anzeigeBereit = false;
  bool camExt = false;
  std::int16_t kurvenAnzahl = 0;
  // Wider than the 35 position elements: indexes 36 to 40 are valid here, but MaPosition() throws
  // for them.
  Bounded<std::int16_t, 1, 40> kurvenStellung;
  std::int16_t rahmenPhase = 0;
  std::int16_t rahmenPosition = 0;

 private:
  void erzeugeElemente();
  void verbindeEreignisse();
  // The handlers of a channel's two servers, shared by its three names.
  void empfangAenderung(const char* prozedur, names::Kanal kanal, std::int16_t index,
                        const Value& wert);
  void nichtEmpfangAenderung(const char* prozedur, names::Kanal kanal, std::int16_t index);

  // Held by reference and not owned, so the host must outlive every use the panel makes of it.
  Host& host_;
  PanelSurface panel_;
  std::unique_ptr<morvantis::Header> header_;
  std::unique_ptr<LanguageCaption> ueberschrift_;
  // The array starts empty with its range fixed; until erzeugeElemente has added an element, even
  // an index within the range throws.
  ElementArray<VarIn> sollwert_{"Sollwert", 1, 6};
  // The values follow the member order of StatusKanal. The arrays share their kinds of initialiser
  // and the two handlers share one type, so swapped entries would still compile; a change to the
  // struct must be carried through all three channels.
  StatusKanal eingang_{names::Kanal::Eingang,
                       {"EingangEmpfang", 1, 2},
                       {"EinNichtEmpfang", 1, 2},
                       {"EingangLinks", 0, 7},
                       {"EingangRechts", 0, 7},
                       {"EingangIstwert", 1, 3},
                       &Morvantis::EingangEmpfang_Change,
                       &Morvantis::EinNichtEmpfang_Change};
  StatusKanal ausgang_{names::Kanal::Ausgang,
                       {"AusgangEmpfang", 1, 2},
                       {"AusNichtEmpfang", 1, 2},
                       {"AusgangLinks", 0, 7},
                       {"AusgangRechts", 0, 7},
                       {"AusgangIstwert", 1, 3},
                       &Morvantis::AusgangEmpfang_Change,
                       &Morvantis::AusNichtEmpfang_Change};
  StatusKanal merker_{names::Kanal::Merker,
                      {"MerkerEmpfang", 1, 2},
                      {"MerNichtEmpfang", 1, 2},
                      {"MerkerLinks", 0, 7},
                      {"MerkerRechts", 0, 7},
                      {"MerkerIstwert", 1, 3},
                      &Morvantis::MerkerEmpfang_Change,
                      &Morvantis::MerNichtEmpfang_Change};
  // This and the other owning pointers are null until erzeugeElemente fills them; the accessors
  // dereference them without a test.
  std::unique_ptr<LanguageCaption> beschriftungEingang_;
  std::unique_ptr<LanguageCaption> beschriftungAusgang_;
  std::unique_ptr<LanguageCaption> beschriftungMerker_;
  std::unique_ptr<LanguageCaption> hilfeText_;
  std::unique_ptr<LanguageSelect> vwLanguage_;
  std::unique_ptr<Footer> fusszeile_;
  std::unique_ptr<InputMask> eingabemaske_;
  std::unique_ptr<IniInput> iniEingabe_;
  // The three arrays run in parallel: one index names the value, the label and the picture of the
  // same position.
  ElementArray<VarOut> maPosition_{"MaPosition", 1, 35};
  ElementArray<Label> posBeschrLab_{"PosBeschrLab", 1, 35};
  ElementArray<Image> posBeschrIma_{"PosBeschrIma", 1, 35};
  std::unique_ptr<morvantis::Timer> timer_;
  std::unique_ptr<Shape> rahmen_;

  // Every element in drawing order, back to front.
  std::vector<Element*> alle_;
};

}  // namespace morvantis
