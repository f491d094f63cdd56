#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace morvantis {

// Why something outside the panel could not be had: which file, where in it,
// and what was expected there. The panel's own procedures report Failures
// instead (see Procedure); this is the shape of everything around them.
struct Error {
  std::string file;  // empty when no file is concerned
  int line = 0;      // 1-based; 0 when the error is about the file as a whole
  int column = 0;    // 1-based; 0 when only the line is known
  std::string message;

  static Error of(std::string message) { return Error{{}, 0, 0, std::move(message)}; }
  static Error in(std::string file, std::string message) {
    return Error{std::move(file), 0, 0, std::move(message)};
  }
  static Error at(std::string file, int line, int column, std::string message) {
    return Error{std::move(file), line, column, std::move(message)};
  }

  // "FILE:LINE:COLUMN: message", leaving out what is not known.
  std::string text() const {
    std::string where = file;
    if (line > 0) where += ":" + std::to_string(line);
    if (line > 0 && column > 0) where += ":" + std::to_string(column);
    return where.empty() ? message : where + ": " + message;
  }
};

// A value or the Error that kept it from being made. Factories that can fail
// return one; callers pass an error on with MORVANTIS_TRY.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  Error&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const& {
    assert(failed_);
    return error_;
  }
  Error&& error() && {
    assert(failed_);
    return std::move(error_);
  }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace morvantis

// Evaluates a Result; on an error returns it from the enclosing function,
// otherwise yields the value (GCC and Clang statement expression).
#define MORVANTIS_TRY(expression)                                             \
  ({                                                                          \
    auto _morvantis_result = (expression);                                    \
    if (!_morvantis_result.ok()) return std::move(_morvantis_result).error(); \
    std::move(_morvantis_result).value();                                     \
  })

// The same for Result<void>, as a statement.
#define MORVANTIS_TRY_VOID(expression)                                        \
  do {                                                                        \
    auto _morvantis_result = (expression);                                    \
    if (!_morvantis_result.ok()) return std::move(_morvantis_result).error(); \
  } while (false)
