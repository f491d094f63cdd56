#pragma once

#include <type_traits>
#include <utility>

#include "platform/failure.h"
#include "platform/result.h"

namespace morvantis {

// At the panel's database seam: a Result's value, or its Error raised as the
// Failure (code failures::kDatabase, from `source`) the panel reports.
template <typename T>
T orFailure(Result<T> result, const char* source) {
  if (!result) throw Failure(failures::kDatabase, result.error().message, source);
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

}  // namespace morvantis
