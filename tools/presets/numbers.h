#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace morvantis::presets {

// Numbers of the CSV, exactly or not at all: a text is taken only when the
// stored number reads back as the same decimal value, so that an import and
// an export of it change nothing.

// A whole number of a 64-bit INTEGER column.
Result<std::int64_t> readWhole(const std::string& text);
// A number of a REAL column (an IEEE double), refused when the double
// nearest to it shows as another number, e.g. 9007199254740993.
Result<double> readReal(const std::string& text);

// The forms export writes; each reads back with the functions above.
std::string wholeText(std::int64_t v);
// Empty for a number the CSV cannot carry (infinite or not a number).
std::string realText(double v);

}  // namespace morvantis::presets
