/*
 * Keeps the marks on a panel's fields in step with the PLC links and write results, and rewords
 * the panel's failure messages for the operator. attach() names the panel and view to work on;
 * until then, and after detach(), marking does nothing. writeResult() both marks a field and
 * records the failure in failed_, which message() later uses to recognise and replace the panel's
 * own text. Those records last until message() consumes them, eventDone() or detach().
 */
#include "hosts/hmi/value_marks.h"

#include <algorithm>
#include <utility>

#include "panel/names.h"
#include "platform/failure.h"
#include "platform/runtime_elements.h"

namespace morvantis::hmi {

namespace {
// The highest MaPosition index that markStale() tries; indexes the panel lacks are skipped.
constexpr int kPositions = 35;
}  // namespace

ValueMarks::ValueMarks(StandardHost& host, Text text) : host_(host), text_(std::move(text)) {}

ValueMarks::~ValueMarks() {
  detach();
}

// The panel and view are borrowed, so detach() must come before either is destroyed. Detaching
// first also drops failures recorded for the previous panel.
void ValueMarks::attach(PanelInstance& panel, PanelView& view, const std::string& designation) {
  detach();
  panel_ = &panel;
  view_ = &view;
  designation_ = designation;
  markStale();
}

void ValueMarks::detach() {
  panel_ = nullptr;
  view_ = nullptr;
  failed_.clear();
}

// Null without a panel, when the element is missing, or when it is of another kind; the kind check
// is what makes the cast valid.
VarIn* ValueMarks::field(int k) const {
  Element* e = panel_ ? panel_->element("Sollwert", k) : nullptr;
  return e && e->kind() == ElementKind::VarIn ? static_cast<VarIn*>(e) : nullptr;
}

// Returns 0 for a name that is not one of this machine's six set values, which callers take as
// "not ours".
int ValueMarks::fieldOf(const std::string& plcName) const {
  if (!panel_) return 0;
  for (int k = 1; k <= 6; ++k)
    if (plcName == names::sollwert(designation_, k)) return k;
  return 0;
}

QString ValueMarks::caption(int k) const {
  // The row's caption as the panel shows it, and the byte of its column.
  static constexpr const char* rows[] = {names::kBeschriftungEingang, names::kBeschriftungAusgang,
                                         names::kBeschriftungMerker};
  // Two bytes share a row: k = 4 gives row index 1 (Ausgang) and byte 2. k must be 1 to 6, as it
  // indexes the rows unchecked.
  const std::string key = rows[(k - 1) / 2];
  const LanguageTexts& t = host_.texts();
  QString row = QString::fromStdString(t.has(key) ? t.text(key) : key);
  return row + QStringLiteral(", ") + text_("byte", "byte %1").arg((k - 1) % 2 + 1);
}

void ValueMarks::markStale() {
  if (!view_) return;
  std::vector<PlcLink> links = host_.links();
  // A variable without a name, or whose PLC has no link in the list, does not count as offline.
  auto offline = [&](const std::string& variable) {
    if (variable.empty()) return false;
    std::string plc = host_.plcOf(variable);
    return std::any_of(links.begin(), links.end(),
                       [&](const PlcLink& l) { return l.plc == plc && !l.online; });
  };
  // The mark is set either way, so a link that comes back clears it.
  for (int k = 1; k <= 6; ++k)
    if (VarIn* f = field(k))
      view_->setMark(*f, PanelView::Mark::Stale, offline(names::sollwert(designation_, k)));
  for (int i = 1; i <= kPositions; ++i) {
    Element* e = panel_->element("MaPosition", i);
    if (!e || e->kind() != ElementKind::VarOut) continue;
    view_->setMark(*e, PanelView::Mark::Stale, offline(static_cast<VarOut&>(*e).variablenName()));
  }
}

void ValueMarks::linkChanged(const PlcLink&) {
  // Every field is worked out anew from host_.links(), so that list must already hold the change
  // when this is called.
  markStale();
}

QString ValueMarks::conflictText(const std::vector<SetValueFollow::Conflict>& conflicts) const {
  auto shown = [](const Value& v) {
    try {
      return QString::fromStdString(v.toString());
    } catch (const Failure&) {
      // A value that cannot be put into text is left blank, so that the question about the other
      // fields is still asked.
      return QString();
    }
  };
  QString out = text_("changed_at_plc", "Changed at the PLC while you were editing:");
  for (const SetValueFollow::Conflict& c : conflicts)
    out += QStringLiteral("\n") + text_("plc_and_mine", "%1: the PLC now holds %2, you typed %3")
                                      .arg(caption(c.field), shown(c.plc), shown(c.mine));
  return out;
}

void ValueMarks::writeResult(const std::string& name, const std::string& error) {
  int k = fieldOf(name);
  VarIn* f = k ? field(k) : nullptr;
  if (!f) return;
  static const std::string unconfirmed = "not confirmed: ";
  // The prefix decides the kind of failure: "not confirmed: timeout" marks the field NotConfirmed
  // and records the reason "timeout"; any other non-empty error marks it NotWritten. An empty
  // error clears both marks.
  bool open = error.compare(0, unconfirmed.size(), unconfirmed) == 0;
  // Not confirmed is not "not written": the PLC may hold the value.
  view_->setMark(*f, PanelView::Mark::NotWritten, !error.empty() && !open);
  view_->setMark(*f, PanelView::Mark::NotConfirmed, open);
  if (error.empty()) return;
  failed_.push_back({k, name, open ? error.substr(unconfirmed.size()) : error, open});
}

void ValueMarks::read(const std::string& name) {
  int k = fieldOf(name);
  VarIn* f = k ? field(k) : nullptr;
  if (!f) return;
  view_->setMark(*f, PanelView::Mark::NotWritten, false);
  view_->setMark(*f, PanelView::Mark::NotConfirmed, false);
}

std::string ValueMarks::message(const std::string& text) {
  // Not-written values are tried first, then unconfirmed ones. A call replaces the text for one
  // kind at most and leaves the other kind recorded for a later message.
  for (bool open : {false, true}) {
    std::vector<const Failed*> group;
    for (const Failed& f : failed_)
      if (f.unconfirmed == open) group.push_back(&f);
    if (group.empty()) continue;
    // The panel's account names every set value of its kind.
    bool all = std::all_of(group.begin(), group.end(), [&](const Failed* f) {
      return text.find(f->name) != std::string::npos;
    });
    // If even one recorded name is absent, the message is not taken as the account of this kind,
    // and the panel's text may pass unchanged.
    if (!all) continue;
    QString out = open ? text_("notConfirmed",
                               "Set values not confirmed by the PLC; they may or may not have "
                               "been written, check the value at the machine:")
                       : text_("notWritten", "Set values not written to the PLC:");
    // The operator reads the fields by their captions; the channel's reasons
    // (the PLC's address, the system's words) follow for the maintainer.
    QString detail;
    for (const Failed* f : group) {
      QString reason = QString::fromStdString(f->reason);
      // The reason quotes the PLC's name for the value; the operator's caption takes its place.
      reason.replace(QString::fromStdString("'" + f->name + "'"), caption(f->field));
      out += QStringLiteral("\n") + caption(f->field);
      detail += QStringLiteral("\n") + reason;
    }
    // detail begins with a line break, so this makes a blank line, the place where
    // TouchDialog::setText() splits headline from detail.
    out += QStringLiteral("\n") + detail;
    // Erased only now, because group points into failed_.
    failed_.erase(std::remove_if(failed_.begin(), failed_.end(),
                                 [&](const Failed& f) { return f.unconfirmed == open; }),
                  failed_.end());
    return out.toStdString();
  }
  return text;
}

}  // namespace morvantis::hmi
