/*
 * Looks up a per-name fault before each read or write and either throws the matching failure or
 * forwards to the inner channel.
 */
#include "runtime/faulty_channel.h"

#include "platform/failure.h"
#include "runtime/variable_store.h"

namespace morvantis {

std::shared_ptr<FaultyChannel> FaultyChannel::over(VariableStore& store) {
  auto faults = std::make_shared<FaultyChannel>(store.sources());
  store.decorate(faults);
  return faults;
}

const FaultyChannel::Fault* FaultyChannel::fault(const std::string& name) const {
  auto it = faults_.find(name);
  return it == faults_.end() ? nullptr : &it->second;
}

bool FaultyChannel::owns(const std::string& name) const {
  const Fault* f = fault(name);
  // An entry whose flags are all false, as failReads(name, false) leaves behind, claims nothing,
  // and ownership falls back to the inner channel.
  return (f && (f->reads || f->writes || f->unconfirmed)) || inner_.owns(name);
}

Value FaultyChannel::read(const std::string& name) {
  const Fault* f = fault(name);
  if (f && f->reads)
    throw Failure(failures::kReadFailed, "Reading variable '" + name + "' failed", "Runtime");
  return inner_.read(name);
}

void FaultyChannel::write(const std::string& name, const Value& value) {
  const Fault* f = fault(name);
  if (f && f->writes)
    throw Failure(failures::kWriteFailed, "Writing variable '" + name + "' failed", "Runtime");
  // The inner write comes first, so an unconfirmed write has taken effect when its failure is
  // thrown. If the inner channel throws, that failure is the one reported.
  inner_.write(name, value);
  if (f && f->unconfirmed)
    throw Failure(
        failures::kWriteUnconfirmed,
        "Writing variable '" + name + "': no answer came; it may or may not have been written",
        "Runtime");
}

}  // namespace morvantis
