#pragma once

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/result.h"

namespace morvantis {

// What a test's own setting up needs of a Result: its value, or the test
// stops with the error's text (the test framework reports the exception).
template <typename T>
T must(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().text());
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

}  // namespace morvantis
