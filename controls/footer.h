#pragma once

#include <array>
#include <string>

#include "platform/controls.h"
#include "runtime/language.h"

namespace morvantis {

// The footer with its eleven keys. It keeps what the panel writes and reads
// it back; captions come from the language texts by number.
class FooterControl : public Footer {
 public:
  explicit FooterControl(const LanguageTexts& texts) : texts_(texts) {}

  void setTasteFreigabe(int k, bool enabled) override;
  void setTasteText(int k, std::int16_t textNumber) override;
  void setTasteFarbe(int k, std::uint32_t colour) override;
  void setTasteBild(int k, const std::string& relativeName) override;
  std::uint32_t TasteFarbeAktuell(int k) const override;
  bool TasteFreigabe(int k) const override;
  std::int16_t TasteText(int k) const override;
  const std::string& TasteBild(int k) const override;
  std::string tasteBeschriftung(int k) const override;
  void press(int k) override;

 private:
  struct Taste {
    bool freigabe = false;
    std::int16_t text = 0;
    std::uint32_t farbe = 0xC0C0C0;
    std::string bild;
  };
  Taste& taste(int k);
  const Taste& taste(int k) const;

  const LanguageTexts& texts_;
  std::array<Taste, kKeys> tasten_{};
};

}  // namespace morvantis
