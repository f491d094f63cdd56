// Selecting a machine position: the blinking frame and the help text.
#include "module/procedure.h"
#include "panel/morvantis.h"

namespace morvantis {

void Morvantis::MaPosition_Click(std::int16_t index) {
  Procedure p("MaPosition_Click", modul());
  p.step([&] { RahmenGedrueckt(index); });
}

void Morvantis::PosBeschrIma_Click(std::int16_t index) {
  Procedure p("PosBeschrIma_Click", modul());
  p.step([&] { RahmenGedrueckt(index); });
}

void Morvantis::PosBeschrLab_Click(std::int16_t index) {
  Procedure p("PosBeschrLab_Click", modul());
  p.step([&] { RahmenGedrueckt(index); });
}

// Position 0 stands for no position, so a click on the help text clears the selection whichever
// position is framed.
void Morvantis::HilfeText_Click() {
  Procedure p("HilfeText_Click", modul());
  p.step([&] { RahmenGedrueckt(0); });
}

// rahmenPosition and rahmenPhase change together: 0 in both means nothing is selected. A second
// click on the framed position clears it, while a click on another moves the frame there without
// clearing first.
void Morvantis::RahmenGedrueckt(std::int16_t position) {
  Procedure p("RahmenGedrueckt", modul());
  ModuleState& m = modul();
  const float px = m.twipsProPixelX;
  const float py = m.twipsProPixelY;

  // 2. A click on the selected position, or position 0, clears the selection.
  if (p.when([&] { return position == 0 || (position == rahmenPosition && rahmenPhase != 0); })) {
    // 3.
    p.step([&] { rahmenPhase = 0; });
    p.step([&] { Timer().setEnabled(false); });
    p.step([&] { Rahmen().setVisible(false); });
    p.step([&] { rahmenPosition = 0; });
    p.step([&] { HilfeText().setVisible(false); });
    return;
  }

  // 4. Select the position.
  p.step([&] { Rahmen().setLeft(PosBeschrIma(position).left() - 2 * px); });
  p.step([&] { Rahmen().setTop(PosBeschrIma(position).top() - 2 * py); });
  // Width and height are measured from the frame's own left and top, so those must be set first.
  // With px = 15, a frame at 70 and a machine picture ending at 400, the width is 400 - 70 + 60 =
  // 390.
  p.step([&] {
    Rahmen().setWidth(MaPosition(position).left() + MaPosition(position).width() - Rahmen().left() +
                      4 * px);
  });
  p.step([&] {
    Rahmen().setHeight(MaPosition(position).top() + MaPosition(position).height() - Rahmen().top() +
                       4 * py);
  });
  p.step([&] { rahmenPhase = 1; });
  // The direct call turns phase 1 into 2 and sets the dotted border before the frame is shown,
  // without waiting for the first tick.
  p.step([&] { Timer_Timer(); });
  p.step([&] { Timer().setEnabled(true); });
  p.step([&] { Rahmen().setVisible(true); });
  p.step([&] { rahmenPosition = position; });
  p.step([&] { HilfeText().setTop(Rahmen().top() - HilfeText().height() - py); });
  // Without camExt the position becomes an angle in steps of 40: position 1 gives 0, position 3
  // gives 80.
  p.step([&] {
    if (camExt)
      HilfeText().setTextKey(names::camExtHilfe(maschinenBez, kurvenStellung(position)));
    else
      HilfeText().setTextKey(names::camHilfe(maschinenBez, (position - 1) * 40));
  });
  p.step([&] { HilfeText().setVisible(true); });
}

// Each tick swaps phases 1 and 2, and with them the border style, which makes the frame blink. In
// phase 0 it hides frame and help text instead, so a tick after deselection cannot bring them
// back.
void Morvantis::Timer_Timer() {
  Procedure p("Timer_Timer", modul());
  // 2.
  if (p.when([&] { return rahmenPhase != 0; })) {
    if (p.when([&] { return rahmenPhase == 1; })) {
      p.step([&] { rahmenPhase = 2; });
      p.step([&] { Rahmen().setBorderStyle(BorderStyle::Dot); });
    } else {
      p.step([&] { rahmenPhase = 1; });
      p.step([&] { Rahmen().setBorderStyle(BorderStyle::DashDot); });
    }
  }
  // 3.
  if (p.when([&] { return rahmenPhase == 0; })) {
    p.step([&] { Rahmen().setVisible(false); });
    p.step([&] { HilfeText().setVisible(false); });
  }
}

}  // namespace morvantis
