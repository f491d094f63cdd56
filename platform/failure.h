#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace morvantis {

// A failure as the runtime and the panel raise it: code, description, source.
// Procedures never let one escape; they report it and go on (see Procedure).
struct Failure : std::exception {
  Failure(std::int32_t c, std::string d, std::string s = {})
      : code(c), description(std::move(d)), source(std::move(s)) {}
  const char* what() const noexcept override { return description.c_str(); }

  std::int32_t code;
  std::string description;
  std::string source;
};

// The panel's own failures. Codes of outside components are theirs; these are
// the only codes the panel itself raises, each with its own description.
namespace failures {
enum Code : std::int32_t {
  kOverflow = 6,
  kIndexOutOfBounds = 9,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kInvalidNull = 94,
  kMissingElement = 340,
  kUnknownProperty = 438,
  kUndefinedVariable = 1001,
  kReadFailed = 1002,
  kWriteFailed = 1003,
  // The write went out and no answer came: the PLC may or may not have it.
  kWriteUnconfirmed = 1004,
  kFileNotFound = 53,
  kDatabase = 3001,
  kServiceUnavailable = 429,
};

Failure overflow();
Failure indexOutOfBounds();
Failure divisionByZero();
Failure typeMismatch();
Failure invalidNull();
Failure missingElement(const std::string& element);
Failure unknownProperty(const std::string& property);
}  // namespace failures

}  // namespace morvantis
