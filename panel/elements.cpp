// The panel's surface at design time: every element with its layout on the
// 19200 x 15360 twips design surface and its design-time settings.
#include "panel/morvantis.h"

namespace morvantis {

namespace {

constexpr float kDesignBreite = 19200;
constexpr float kDesignHoehe = 15360;
// Indexed by the channel's enum value and, for the set-value fields, by (k - 1) / 2, so the three
// row tables must keep one order.
constexpr float kKanalTop[] = {3240, 5520, 7800};  // inputs, outputs, flags
constexpr float kIstwertTop[] = {3870, 6150, 8430};
constexpr float kWortTop[] = {4320, 6600, 8900};
// One left edge for each of the five position columns. The spacing is uneven (4800 to 8835 is
// 4035, 8835 to 12970 is 4135), so a formula would not give these values.
constexpr float kPosLabLeft[] = {765, 4800, 8835, 12970, 16905};

void fontSize(Element& e, float size) {
  e.setFontSize(size);
}

}  // namespace

// The order is fixed: verbindeEreignisse reaches into elements that erzeugeElemente has just
// created. The handlers it installs hold this object's address, so a panel must stay where it was
// built.
Morvantis::Morvantis(Host& host) : host_(host) {
  erzeugeElemente();
  verbindeEreignisse();
}

Morvantis::~Morvantis() = default;

// Elements are set up first and then listed in alle_. ElementArray::add() appends, so each index
// loop must run upward from the array's lower bound, or an element would be found under another
// index than its own.
void Morvantis::erzeugeElemente() {
  panel_.setGeometry(0, 0, kDesignBreite, kDesignHoehe);

  header_ = host_.createHeader();
  header_->setGeometry(0, 0, 19200, 1560);

  ueberschrift_ = host_.createLanguageCaption("Überschrift");
  ueberschrift_->setGeometry(0, 1560, 19200, 680);
  ueberschrift_->setTextKey(names::kUeberschrift);
  ueberschrift_->setAlignment(1);
  fontSize(*ueberschrift_, 16);

  // element refers to the panel's own pointer, so an assignment through the loop's copy b still
  // fills the panel's member.
  struct Beschriftung {
    std::unique_ptr<LanguageCaption>& element;
    const char* name;
    const char* key;
    float top;
  };
  for (auto b : {Beschriftung{beschriftungEingang_, "BeschriftungEingang",
                              names::kBeschriftungEingang, 2490},
                 Beschriftung{beschriftungAusgang_, "BeschriftungAusgang",
                              names::kBeschriftungAusgang, 4800},
                 Beschriftung{beschriftungMerker_, "BeschriftungMerker", names::kBeschriftungMerker,
                              7080}}) {
    b.element = host_.createLanguageCaption(b.name);
    b.element->setGeometry(165, b.top, 16005, 450);
    b.element->setTextKey(b.key);
    fontSize(*b.element, 12);
  }

  for (int k = 1; k <= 6; ++k) {
    auto feld = host_.createVarIn("Sollwert", k);
    // Odd fields stand left and even ones right, two to a row: field 4 gets left 9810 and row (4 -
    // 1) / 2 = 1, so top 5520.
    feld->setGeometry(k % 2 == 1 ? 225 : 9810, kKanalTop[(k - 1) / 2], 1125, 525);
    fontSize(*feld, 12);
    // These names do not depend on the machine and can be set at once; the status servers get
    // theirs in UserControl_Show, from maschinenBez.
    feld->setVariablenName(names::sollwertFeld(k));
    sollwert_.add(std::move(feld));
  }

  StatusKanal* kanaele[] = {&eingang_, &ausgang_, &merker_};
  for (StatusKanal* k : kanaele) {
    const auto zeile = static_cast<std::size_t>(k->kanal);
    for (int j = 0; j <= 7; ++j) {
      auto l = std::make_unique<Image>(k->links.name(), j);
      // Index 0 stands rightmost at 5805 and index 7 leftmost at 5805 - 4095 = 1710.
      l->setGeometry(5805 - 585.0f * j, kKanalTop[zeile], 525, 525);
      k->links.add(std::move(l));
      auto r = std::make_unique<Image>(k->rechts.name(), j);
      r->setGeometry(15390 - 585.0f * j, kKanalTop[zeile], 525, 525);
      k->rechts.add(std::move(r));
    }
  }

  for (StatusKanal* k : kanaele) {
    const auto zeile = static_cast<std::size_t>(k->kanal);
    for (int j = 1; j <= 3; ++j) {
      auto l = std::make_unique<Label>(k->istwert.name(), j);
      float left = j == 1 ? 5535 : 15120;
      // Label 3 stands under label 2: both have left 15120, but only label 3 takes its top from
      // kWortTop.
      float top = j == 3 ? kWortTop[zeile] : kIstwertTop[zeile];
      l->setGeometry(left, top, 1065, 525);
      l->setCaption("00000");
      l->setAlignment(1);
      fontSize(*l, 12);
      k->istwert.add(std::move(l));
    }
  }

  hilfeText_ = host_.createLanguageCaption("HilfeText");
  hilfeText_->setGeometry(105, 8910, 18990, 600);
  hilfeText_->setVisible(false);
  fontSize(*hilfeText_, 12);
  // It stands over the row above the frame: readable only on its own ground.
  hilfeText_->setBackStyle(1);

  vwLanguage_ = host_.createLanguageSelect("VWLanguage");

  // Every value server before every not-received server.
  ElementArray<VarServer>* server[] = {&eingang_.empfang,      &ausgang_.empfang,
                                       &merker_.empfang,       &eingang_.nichtEmpfang,
                                       &ausgang_.nichtEmpfang, &merker_.nichtEmpfang};
  for (auto* s : server)
    for (int i = 1; i <= 2; ++i) s->add(host_.createVarServer(s->name(), i));

  fusszeile_ = host_.createFooter();
  fusszeile_->setGeometry(0, 13740, 19200, 1620);

  eingabemaske_ = host_.createInputMask();
  eingabemaske_->setGeometry(18000, 2235, 4200, 9315);

  iniEingabe_ = host_.createIniInput();
  iniEingabe_->setGeometry(18000, 2235, 7530, 4920);

  for (int i = 1; i <= 35; ++i) {
    // The grid fills column by column, seven to a column: i = 9 gives c = 1 and r = 1, so its
    // picture stands at 4170, 9975 and its label reads "2=".
    int c = (i - 1) / 7, r = (i - 1) % 7;
    auto bild = std::make_unique<Image>("PosBeschrIma", i);
    bild->setGeometry(135 + 4035.0f * c, 9390 + 585.0f * r, 570, 525);
    bild->setVisible(false);
    posBeschrIma_.add(std::move(bild));

    auto lab = std::make_unique<Label>("PosBeschrLab", i);
    lab->setGeometry(kPosLabLeft[c], 9435 + 585.0f * r, 780, 480);
    lab->setBackColor(0xC0C0C0);
    lab->setCaption(std::to_string(r + 1) + "=");
    lab->setVisible(false);
    fontSize(*lab, 12);
    posBeschrLab_.add(std::move(lab));

    auto pos = host_.createVarOut("MaPosition", i);
    pos->setGeometry(1680 + 4035.0f * c, 9405 + 585.0f * r, 990, 480);
    pos->setVisible(false);
    fontSize(*pos, 12);
    maPosition_.add(std::move(pos));
  }

  // The type is qualified because inside the class the plain name Timer means the accessor
  // function.
  timer_ = std::make_unique<morvantis::Timer>("Timer");
  timer_->setEnabled(false);
  timer_->setInterval(100);

  rahmen_ = std::make_unique<Shape>("Rahmen");
  rahmen_->setGeometry(240, 8820, 2175, 1005);
  rahmen_->setVisible(false);

  // Drawing order, back to front; the editors lie on top of everything.
  alle_ = {header_.get(), ueberschrift_.get(), beschriftungEingang_.get(),
           beschriftungAusgang_.get(), beschriftungMerker_.get()};
  // An index that was not added throws here, so the list can only be built after all creation
  // loops. The stored addresses stay valid because the arrays hold their elements by pointer.
  for (StatusKanal* k : kanaele)
    for (auto* arr : {&k->links, &k->rechts})
      for (int j = 0; j <= 7; ++j) alle_.push_back(&(*arr)(j));
  for (StatusKanal* k : kanaele)
    for (int j = 1; j <= 3; ++j) alle_.push_back(&k->istwert(j));
  for (int k = 1; k <= 6; ++k) alle_.push_back(&sollwert_(k));
  for (int i = 1; i <= 35; ++i) {
    alle_.push_back(&posBeschrIma_(i));
    alle_.push_back(&posBeschrLab_(i));
    alle_.push_back(&maPosition_(i));
  }
  // Listed after the position grid, whose first row begins at 9390, because the text reaches down
  // to 9510 and must cover it.
  alle_.push_back(hilfeText_.get());
  alle_.push_back(rahmen_.get());
  alle_.push_back(fusszeile_.get());
  alle_.push_back(eingabemaske_.get());
  alle_.push_back(iniEingabe_.get());
  // The servers, the language selector and the timer get no geometry here; being in the list lets
  // element() find them by name.
  for (auto* s : server)
    for (int i = 1; i <= 2; ++i) alle_.push_back(&(*s)(i));
  alle_.push_back(vwLanguage_.get());
  alle_.push_back(timer_.get());
}

void Morvantis::verbindeEreignisse() {
  using namespace std::placeholders;
  for (StatusKanal* k : {&eingang_, &ausgang_, &merker_}) {
    for (int i = 1; i <= 2; ++i) {
      // The channel supplies its own handler as a member pointer, so one loop wires all three.
      // Both servers of a pair share a handler and are told apart by the index in the first
      // argument.
      k->empfang(i).onChange = std::bind(k->empfangChange, this, _1, _2, _3, _4, _5);
      k->nichtEmpfang(i).onChange = std::bind(k->nichtEmpfangChange, this, _1, _2, _3, _4, _5);
    }
  }
  for (int k = 1; k <= 6; ++k)
    sollwert_(k).onMouseDown = std::bind(&Morvantis::Sollwert_MouseDown, this, _1, _2, _3, _4, _5);
  eingabemaske_->onEingabeAenderung = [this] { Eingabemaske_EingabeAenderung(); };
  eingabemaske_->onEingabefertig = [this] { Eingabemaske_Eingabefertig(); };
  fusszeile_->onTasteClick = [this](std::int16_t taste) { Fußzeile_TasteClick(taste); };
  iniEingabe_->onEingabeFertig = [this] { IniEingabe_EingabeFertig(); };
  iniEingabe_->onLostFocus = [this] { IniEingabe_LostFocus(); };
  for (int i = 1; i <= 35; ++i) {
    maPosition_(i).onClick = [this](std::int16_t index) { MaPosition_Click(index); };
    posBeschrIma_(i).onClick = [this](std::int16_t index) { PosBeschrIma_Click(index); };
    posBeschrLab_(i).onClick = [this](std::int16_t index) { PosBeschrLab_Click(index); };
  }
  hilfeText_->onClick = [this] { HilfeText_Click(); };
  timer_->onTimer = [this] { Timer_Timer(); };
}

// The enum value is used directly as the array index without a range check, so kanal must be one
// of the three channels.
const Morvantis::StatusKanal& Morvantis::statusKanal(names::Kanal kanal) const {
  return *statusKanaele()[static_cast<std::size_t>(kanal)];
}

// Kind 4 gives (4 - 1) / 2 = 1, the outputs, and being even the right-hand block. The kind is
// tested before it is used as an index; i is checked by the element array, which throws outside 0
// to 7.
Image& Morvantis::bitBild(std::int16_t art, int i) const {
  if (art < 1 || art > 6) throw failures::indexOutOfBounds();
  const StatusKanal& k = *statusKanaele()[static_cast<std::size_t>((art - 1) / 2)];
  return art % 2 == 1 ? k.links(i) : k.rechts(i);
}

std::vector<Element*> Morvantis::elements() {
  return alle_;
}

Element* Morvantis::element(std::string_view name, int index) {
  // The surface is a plain member and not in alle_, so it needs its own test, and it is found only
  // without an index.
  if (name == "Panel" && index == Element::kNoIndex) return &panel_;
  for (Element* e : alle_)
    if (e->name() == name && e->index() == index) return e;
  return nullptr;
}

}  // namespace morvantis
