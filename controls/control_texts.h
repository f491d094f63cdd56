#pragma once

namespace morvantis {

// The texts the companion controls ask the language file for, each under
// "@Controls." + its name; the host's widgets show them (and a fallback of
// their own where one is missing), and a station's check requires them.
inline constexpr const char* kControlTextPrefix = "@Controls.";
inline constexpr const char* kControlTexts[] = {
    "ok",     "esc",  "min", "max", "title",  // input mask
    "limits", "pass",                         // ini input field (with ok, min, max)
};

}  // namespace morvantis
