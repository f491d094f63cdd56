#pragma once

#include <string>

#include "platform/element.h"
#include "platform/value.h"

namespace morvantis::scenario {

// The printed forms of values, so that a printed value can be pasted back
// into a script: strings quoted with \" and \\ as the only escapes.
std::string quoted(const std::string& s);
std::string valueText(const Value& v);
// A property as hosts read it: a value, a picture (its relative name or
// Nothing), an element reference (its name or Nothing), a border style.
std::string propertyText(const Property& p);

}  // namespace morvantis::scenario
