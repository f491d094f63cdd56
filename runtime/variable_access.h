#pragma once

#include <functional>
#include <string>

#include "platform/host.h"
#include "runtime/variable_store.h"

namespace morvantis {

// The variable-access object over the runtime's store. `onRead` hears of
// every read that succeeded, `onWritten` of every write that succeeded,
// `onWriteResult` of every write and its outcome: empty when written, "not
// confirmed: ..." when the PLC did not answer, else why it failed.
class RuntimeVariableAccess : public VariableAccess {
 public:
  explicit RuntimeVariableAccess(VariableStore& store) : store_(store) {}
  Value VariableLesen(const std::string& name) override;
  Value VariableSchreiben(const std::string& name, const Value& value) override;

  std::function<void(const std::string& name, const Value& value)> onRead;
  // May refuse a write before it goes out, by throwing its Failure.
  std::function<void(const std::string& name)> beforeWrite;
  std::function<void(const std::string& name, const Value& value)> onWritten;
  std::function<void(const std::string& name, const Value& value, const std::string& error)>
      onWriteResult;

 private:
  VariableStore& store_;
};

}  // namespace morvantis
