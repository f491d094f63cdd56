#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "hostkit/set_value_follow.h"
#include "hostkit/standard_host.h"
#include "hosts/hmi/panel_view.h"
#include "platform/module.h"

namespace morvantis::hmi {

// What the station tells of the panel's values that the panel cannot know:
// set-point fields and cam values whose PLC is offline are marked stale; a
// set value the PLC did not take stays marked not written, one it did not
// confirm marked not confirmed (it may hold it), until it is written or
// read again, and the panel's message about it is told in the
// station's language, by the fields the operator sees, as is the question
// about a set value changed at the PLC while the operator edited it. Nothing
// here changes what the panel's procedures do: the marks are the view's.
class ValueMarks {
 public:
  using Text = std::function<QString(const char* key, const char* fallback)>;
  ValueMarks(StandardHost& host, Text text);
  ~ValueMarks();

  // The panel shown and the designation of its machine; marks it at once.
  void attach(PanelInstance& panel, PanelView& view, const std::string& designation);
  void detach();

  void linkChanged(const PlcLink& link);
  void writeResult(const std::string& name, const std::string& error);
  void read(const std::string& name);
  // The text to show for a message of the panel: its account of set values
  // this host saw fail is replaced by the station's own.
  std::string message(const std::string& text);
  // The panel's event is over.
  void eventDone() { failed_.clear(); }

  // What OK asks about edited fields whose set value changed at the PLC.
  QString conflictText(const std::vector<SetValueFollow::Conflict>& conflicts) const;
  // Set value k (1…6) as the operator reads it: its row's caption and byte.
  QString caption(int k) const;

 private:
  struct Failed {
    int field;
    std::string name, reason;
    bool unconfirmed;
  };
  VarIn* field(int k) const;
  int fieldOf(const std::string& plcName) const;
  void markStale();

  StandardHost& host_;
  Text text_;
  PanelInstance* panel_ = nullptr;
  PanelView* view_ = nullptr;
  std::string designation_;
  std::vector<Failed> failed_;  // since the panel's event began
};

}  // namespace morvantis::hmi
