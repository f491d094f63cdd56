#pragma once

// The kinds of picture files stations have, each made from one small source
// picture: every bitmap variant Windows and OS/2 tools write and the GIFs.
#include <filesystem>
#include <functional>
#include <span>

#include "picture_fixtures.h"

namespace morvantis::test {

struct Variant {
  const char* name;
  const char* make;  // convert arguments between the source and the file
  std::function<Bytes(const Bytes&)> rewrite;
  const char* facts;  // what the file's header says it is
};

std::span<const Variant> bitmapVariants();
std::span<const Variant> gifVariants();

// Makes the variant's file in `dir`; false (with a test failure) when it
// cannot.
bool makeVariant(const Variant& v, const std::filesystem::path& dir, std::filesystem::path& file);

}  // namespace morvantis::test
