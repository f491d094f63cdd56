#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/element.h"

namespace morvantis {

class VarIn;

// The companion controls of the HMI on the panel's surface. The panel only
// places, configures and listens to them; their behaviour is their own.

class Header : public Element {
 public:
  Header() : Element(ElementKind::Header, "HalvoHeader.Header", "Header") {}
  void accept(ElementVisitor& visitor) override;
};

class Footer : public Element {
 public:
  static constexpr int kKeys = 11;
  Footer() : Element(ElementKind::Footer, "HalvoFußzeile.Fußzeile", "Fußzeile") {}

  // Key numbers are 1..11; any other number is an index failure.
  virtual void setTasteFreigabe(int k, bool enabled) = 0;
  virtual void setTasteText(int k, std::int16_t textNumber) = 0;
  virtual void setTasteFarbe(int k, std::uint32_t colour) = 0;
  virtual void setTasteBild(int k, const std::string& relativeName) = 0;
  virtual std::uint32_t TasteFarbeAktuell(int k) const = 0;

  virtual bool TasteFreigabe(int k) const = 0;
  virtual std::int16_t TasteText(int k) const = 0;
  virtual const std::string& TasteBild(int k) const = 0;
  // The caption of key k in the current language.
  virtual std::string tasteBeschriftung(int k) const = 0;

  // A press of key k: raises TasteClick once when the key is enabled.
  virtual void press(int k) = 0;
  std::function<void(std::int16_t taste)> onTasteClick;

  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;
};

class InputMask : public Element {
 public:
  InputMask() : Element(ElementKind::InputMask, "HalvoEingabemaske.Eingabemaske", "Eingabemaske") {}

  virtual bool Aktiv() const = 0;
  virtual void setAktiv(bool a) = 0;
  virtual VarIn* Eingabefeld() const = 0;
  virtual void setEingabefeld(VarIn* field) = 0;

  // The operator edits the field: the value is kept within the field's
  // limits, written to it, marked green and announced when it changed.
  virtual void type(const Value& v) = 0;
  // The operator finishes the entry.
  virtual void enter() = 0;

  std::function<void()> onEingabeAenderung;
  std::function<void()> onEingabefertig;

  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;
};

class IniInput : public Element {
 public:
  IniInput() : Element(ElementKind::IniInput, "HalvoIniEingabe.IniEingabe", "IniEingabe") {}

  virtual void setParam1(const std::string& p) = 0;
  virtual void setParam2(const std::string& p) = 0;
  virtual const std::string& Param1() const = 0;
  virtual const std::string& Param2() const = 0;
  virtual std::int16_t Pass() const = 0;
  virtual void setPass(std::int16_t p) = 0;
  virtual double Min() const = 0;
  virtual void setMin(double v) = 0;
  virtual double Max() const = 0;
  virtual void setMax(double v) = 0;
  virtual double AbsMin() const = 0;
  virtual void setAbsMin(double v) = 0;
  virtual double AbsMax() const = 0;
  virtual void setAbsMax(double v) = 0;
  virtual bool Aktiv() const = 0;
  virtual void setAktiv(bool a) = 0;
  virtual VarIn* Eingabefeld() const = 0;
  virtual void setEingabefeld(VarIn* field) = 0;
  virtual bool design_passwort() const { return true; }
  virtual bool design_grenzen() const { return true; }

  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;

  // The operator's own editing, kept within AbsMin and AbsMax; unset parts
  // stay as they are.
  virtual void edit(std::optional<double> min, std::optional<double> max,
                    std::optional<std::int16_t> pass) = 0;
  // The operator finishes the entry / moves the focus away.
  virtual void enter() = 0;
  virtual void blur() = 0;

  std::function<void()> onEingabeFertig;
  std::function<void()> onLostFocus;

  const PropertyTable& properties() const override;
  void accept(ElementVisitor& visitor) override;
};

}  // namespace morvantis
