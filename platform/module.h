#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/element.h"

namespace morvantis {

class Host;

// The panel as its host holds it. The host drives it through the four host
// events and draws and feeds its elements; everything else arrives as events
// of those elements.
class PanelInstance {
 public:
  virtual ~PanelInstance() = default;

  virtual void UserControl_Show() = 0;
  virtual void UserControl_Resize() = 0;
  // Runs the shutdown; the host deletes the instance afterwards.
  virtual void UserControl_Terminate() = 0;

  // The panel surface, then every element in drawing order (back to front).
  virtual PanelSurface& surface() = 0;
  virtual std::vector<Element*> elements() = 0;
  // An element by name and index (Element::kNoIndex for single ones).
  virtual Element* element(std::string_view name, int index) = 0;
  virtual Timer& timer() = 0;

  // Introspection for tools and tests: a state variable of this panel or a
  // value shared by the panels of the process, nullopt when there is none.
  // `member` names a member of a record element ("Min", "bild").
  virtual std::optional<Property> state(std::string_view name, std::optional<int> index,
                                        std::string_view member) = 0;
  virtual std::optional<Property> shared(std::string_view name, std::optional<int> index,
                                         std::string_view member) = 0;
  // How often the panel's picture loader ran so far in this process.
  virtual long pictureLoads() = 0;
};

constexpr int kModuleAbiVersion = 1;

// The module's one creation entry point, found with dlsym. It creates the
// panel (start-up runs) or returns nullptr with the reason in `error`.
extern "C" {
using CreatePanelFn = PanelInstance* (*)(int abiVersion, Host* host, std::string* error);
}
inline constexpr const char* kCreatePanelSymbol = "morvantis_create_panel";

}  // namespace morvantis
