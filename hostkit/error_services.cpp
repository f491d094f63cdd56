#include "hostkit/error_services.h"

#include "platform/failure.h"

namespace morvantis {

std::unique_ptr<ErrorService> FaultyErrorServices::create() {
  if (down_)
    throw Failure(failures::kServiceUnavailable, "The error-message service cannot be created",
                  "Host");
  return inner_.create();
}

}  // namespace morvantis
