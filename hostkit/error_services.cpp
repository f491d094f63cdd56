/*
 * Puts a switchable failure in front of another source of error services, and cuts the procedure's
 * name out of a report's text.
 */
#include "hostkit/error_services.h"

#include "platform/failure.h"

namespace morvantis {

std::unique_ptr<ErrorService> FaultyErrorServices::create() {
  if (down_)
    throw Failure(failures::kServiceUnavailable, "The error-message service cannot be created",
                  "Host");
  return inner_.create();
}

std::string reportProcedure(const std::string& text) {
  const auto marker = text.rfind("###");
  if (marker == std::string::npos) return {};
  std::string procedure = text.substr(marker + 3);
  // With nothing but blanks left, find_first_not_of gives npos and erase empties the string.
  procedure.erase(0, procedure.find_first_not_of(' '));
  return procedure;
}

}  // namespace morvantis
