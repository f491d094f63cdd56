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

// 2: the host tells the module when it ends (morvantis_end_host).
constexpr int kModuleAbiVersion = 2;

// The module's entry points, found with dlsym. The first creates the panel
// (start-up runs) or returns nullptr with the reason in `error`. The second
// is told that `host` ends, while it still exists and after its panels are
// gone: the module lets go of what it created of that host and keeps for
// all panels, so that none of it outlives the host or reaches a later one.
extern "C" {
using CreatePanelFn = PanelInstance* (*)(int abiVersion, Host* host, std::string* error);
using EndHostFn = void (*)(int abiVersion, Host* host);
}
inline constexpr const char* kCreatePanelSymbol = "morvantis_create_panel";
inline constexpr const char* kEndHostSymbol = "morvantis_end_host";

}  // namespace morvantis
