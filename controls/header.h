#pragma once

#include "platform/controls.h"

namespace morvantis {

// The header: logo, machine designation and clock are drawn by the host
// from the runtime; the panel only places it.
class HeaderControl : public Header {};

}  // namespace morvantis
