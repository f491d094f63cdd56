#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostkit/standard_host.h"
#include "platform/hook.h"
#include "platform/module.h"
#include "platform/runtime_elements.h"

namespace morvantis {

// Keeps the six set-point fields showing what the PLC holds, from around the
// panel: a change of a set value at the PLC is put into its field unless the
// operator is editing that very field. A field is the operator's from the
// moment the input mask is open on it until the pending change ends (OK or
// ESC) or the mask closes without changing it. OK then never writes a stale
// value of a field nobody touched; for an edited field whose value changed
// at the PLC meanwhile it asks first, and the panel's OK (all six values)
// runs with the answer. The panel's procedures are not changed: values go
// in through the fields, OK is the panel's own.
class SetValueFollow {
 public:
  // An edited field whose set value changed at the PLC since the edit began.
  struct Conflict {
    int field;  // 1..6
    Value plc, mine;
  };
  // Puts the question; `answer(true)`: write the operator's values,
  // `answer(false)`: keep the PLC's. May answer at once or later.
  using Answer = std::function<void(bool writeMine)>;
  using Ask = std::function<void(const std::vector<Conflict>& conflicts, Answer answer)>;

  explicit SetValueFollow(StandardHost& host);
  ~SetValueFollow();
  SetValueFollow(const SetValueFollow&) = delete;
  SetValueFollow& operator=(const SetValueFollow&) = delete;

  // The panel shown and the designation of its machine. Its footer's OK is
  // guarded by `ask`.
  void attach(PanelInstance& panel, const std::string& designation, Ask ask);
  void detach();

  // A field took the PLC's value (its own or a new one).
  Hook<int /*field*/> onFollowed;

  // An event of the panel ended: an edit that ended gives its fields back,
  // and a field the mask closed on unchanged catches up with the PLC.
  void eventDone();
  // The PLC's set values into every field that is not the operator's, as
  // the panel's activation reads them (after a link came back).
  void readFields();
  // A link came back: the fields are read again if it carries them.
  void linkBack(const std::string& plc);

  // While the mask or the limit editor is open or a change waits for OK/ESC.
  bool editPending() const;
  // What OK would ask about now.
  std::vector<Conflict> conflicts() const;
  // The field's PLC variable; empty when not attached.
  std::string plcName(int field) const;

 private:
  struct Field {
    std::string plc;      // its set value at the PLC
    Value last;           // the PLC's value as last heard
    Value base;           // the PLC's value when the operator took the field
    bool held = false;    // the operator's: not followed
    bool edited = false;  // changed by the operator
  };
  VarIn* field(int k) const;
  bool maskOn(int k) const;
  void take(int k);
  void release(int k);
  void put(int k, const Value& v);
  void plcChanged(int k, const Value& v);
  void fieldChanged(int k);
  void okPressed(const std::function<void(std::int16_t)>& inner);

  StandardHost& host_;
  PanelInstance* panel_ = nullptr;
  Ask ask_;
  std::array<Field, 7> fields_;  // 1..6
  std::vector<VariableStore::Token> tokens_;
  bool putting_ = false;        // our own write into a field, not the operator's
  std::uint64_t attached_ = 0;  // answers to an earlier panel find it gone
};

}  // namespace morvantis
