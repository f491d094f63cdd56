/*
 * Stores what the panel sets for one ini input field and reports user actions back through
 * callbacks. The setters pass values on as they come; only edit() clamps them to the absolute
 * limits. SetFocus() and blur() switch the focus flag and then call their callbacks.
 */
#pragma once

#include <functional>
#include <string>

#include "platform/controls.h"

namespace morvantis {

// The ini input field: edits the lower and upper limit and the password
// level of one set value, keeping the limits within AbsMin and AbsMax.
class IniInputControl : public IniInput {
 public:
  // Hears when the field takes the input focus.
  explicit IniInputControl(std::function<void(Element&)> onFocus = {})
      : onFocus_(std::move(onFocus)) {}

  void setParam1(const std::string& p) override { change(param1_, p); }
  void setParam2(const std::string& p) override { change(param2_, p); }
  const std::string& Param1() const override { return param1_; }
  const std::string& Param2() const override { return param2_; }
  std::int16_t Pass() const override { return pass_; }
  void setPass(std::int16_t p) override { change(pass_, p); }
  double Min() const override { return min_; }
  void setMin(double v) override { change(min_, v); }
  double Max() const override { return max_; }
  void setMax(double v) override { change(max_, v); }
  double AbsMin() const override { return absMin_; }
  void setAbsMin(double v) override { change(absMin_, v); }
  double AbsMax() const override { return absMax_; }
  void setAbsMax(double v) override { change(absMax_, v); }
  bool Aktiv() const override { return aktiv_; }
  void setAktiv(bool a) override { change(aktiv_, a); }
  VarIn* Eingabefeld() const override { return feld_; }
  void setEingabefeld(VarIn* field) override { change(feld_, field); }

  void SetFocus() override;
  bool Focused() const override { return focused_; }

  // A limit left out keeps its value but still takes part in the check: with Min 10, Max 50 and
  // AbsMax 100, a Min of 60 alone is refused, while a pass given with it is still stored.
  void edit(std::optional<double> min, std::optional<double> max,
            std::optional<std::int16_t> pass) override;
  void enter() override;
  void blur() override;

 private:
  double bounded(double v) const;

  std::function<void(Element&)> onFocus_;
  std::string param1_, param2_;
  std::int16_t pass_ = 0;
  // AbsMin and AbsMax both start at 0, so until they are set edit() clamps a given limit to 0.
  double min_ = 0, max_ = 0, absMin_ = 0, absMax_ = 0;
  bool aktiv_ = false;
  bool focused_ = false;
  VarIn* feld_ = nullptr;
};

}  // namespace morvantis
