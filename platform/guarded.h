#pragma once

#include <type_traits>

#include "platform/failure.h"
#include "platform/result.h"

namespace morvantis {

template <typename T>
struct AsResult {
  using type = Result<T>;
};
template <typename T>
struct AsResult<Result<T>> {
  using type = Result<T>;
};

// Runs `f`, whose seams (SQLite, the panel's database engine) raise
// Failures, and gives its value or the Failure as an Error; a function
// that returns a Result already keeps its shape.
template <typename F>
auto guarded(F&& f) -> typename AsResult<decltype(f())>::type {
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      return {};
    } else {
      return f();
    }
  } catch (const Failure& failure) {
    return Error::of(failure.description);
  }
}

}  // namespace morvantis
