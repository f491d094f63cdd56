#pragma once

#include <string>
#include <string_view>

namespace morvantis {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF).
bool isUtf8(std::string_view bytes);

// The text of bytes in the Windows code page 1252 as UTF-8. The five bytes
// the code page leaves unassigned map to the C1 controls of the same value,
// as Windows maps them.
std::string utf8FromWindows1252(std::string_view bytes);

}  // namespace morvantis
