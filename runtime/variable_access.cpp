#include "runtime/variable_access.h"

#include "platform/failure.h"

namespace morvantis {

Value RuntimeVariableAccess::VariableLesen(const std::string& name) {
  Value v = store_.read(name);
  if (onRead) onRead(name, v);
  return v;
}

Value RuntimeVariableAccess::VariableSchreiben(const std::string& name, const Value& value) {
  try {
    if (beforeWrite) beforeWrite(name);
    store_.write(name, value);
  } catch (const Failure& f) {
    // Its own outcome in the journal: the value may well be in the PLC.
    if (onWriteResult)
      onWriteResult(name, value,
                    f.code == failures::kWriteUnconfirmed ? "not confirmed: " + f.description
                                                          : f.description);
    throw;
  }
  if (onWriteResult) onWriteResult(name, value, {});
  if (onWritten) onWritten(name, value);
  return Value::boolean(true);
}

}  // namespace morvantis
