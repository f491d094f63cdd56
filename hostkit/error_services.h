#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace morvantis {

// The procedure a report of the panel names: its text is its markers, then
// the procedure's name ("### Werteanzeigen"); empty when it names none.
std::string reportProcedure(const std::string& text);

// Where a host's error-message services come from. A decorator
// (FaultyErrorServices) wraps another.
class ErrorServices {
 public:
  virtual ~ErrorServices() = default;
  virtual std::unique_ptr<ErrorService> create() = 0;
};

// While down, creating the service fails as it does on a station whose
// service is not registered; tests and the scenario driver's errorservice
// command use it.
class FaultyErrorServices : public ErrorServices {
 public:
  explicit FaultyErrorServices(ErrorServices& inner) : inner_(inner) {}
  void setDown(bool down) { down_ = down; }
  std::unique_ptr<ErrorService> create() override;

 private:
  ErrorServices& inner_;
  bool down_ = false;
};

}  // namespace morvantis
