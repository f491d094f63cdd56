#pragma once

#include "platform/controls.h"

namespace morvantis {

// Whether two entries of a field are one value: 5 and "5.0" are.
bool sameEntry(const Value& a, const Value& b);

// The input mask: edits the value of one set-point field in place, within
// the field's limits.
class InputMaskControl : public InputMask {
 public:
  static constexpr std::uint32_t kGeaendert = 0x008000;

  bool Aktiv() const override { return aktiv_; }
  void setAktiv(bool a) override;
  VarIn* Eingabefeld() const override { return feld_; }
  void setEingabefeld(VarIn* field) override;
  void type(const Value& v) override;
  void enter() override;

 private:
  bool aktiv_ = false;
  VarIn* feld_ = nullptr;
};

}  // namespace morvantis
