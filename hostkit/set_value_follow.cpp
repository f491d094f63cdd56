#include "hostkit/set_value_follow.h"

#include <optional>
#include <utility>

#include "controls/input_mask.h"
#include "panel/names.h"
#include "platform/controls.h"
#include "platform/failure.h"

namespace morvantis {

namespace {

constexpr int kOk = 10;

template <typename T>
T* find(PanelInstance& panel, ElementKind kind) {
  for (Element* e : panel.elements())
    if (e->kind() == kind) return static_cast<T*>(e);
  return nullptr;
}

}  // namespace

SetValueFollow::SetValueFollow(StandardHost& host) : host_(host) {}

SetValueFollow::~SetValueFollow() {
  detach();
}

void SetValueFollow::attach(PanelInstance& panel, const std::string& designation, Ask ask) {
  detach();
  if (designation.empty()) return;
  panel_ = &panel;
  ask_ = std::move(ask);
  ++attached_;
  VariableStore& store = host_.store();
  for (int k = 1; k <= 6; ++k) {
    Field& f = fields_[k];
    f = Field{};
    f.plc = names::sollwert(designation, k);
    f.last = store.held(f.plc);
    tokens_.push_back(store.subscribe(f.plc, [this, k](const Value& v) { plcChanged(k, v); }));
    if (VarIn* in = field(k); in && !in->variablenName().empty())
      tokens_.push_back(store.subscribe(in->variablenName(), [this, k](const Value&) {
        if (!putting_) fieldChanged(k);
      }));
  }
  if (auto* footer = find<Footer>(panel, ElementKind::Footer)) {
    auto inner = footer->onTasteClick;
    footer->onTasteClick = [this, inner](std::int16_t taste) {
      if (taste == kOk && inner)
        okPressed(inner);
      else if (inner)
        inner(taste);
    };
  }
}

void SetValueFollow::detach() {
  for (VariableStore::Token t : tokens_) host_.store().unsubscribe(t);
  tokens_.clear();
  panel_ = nullptr;
  ask_ = nullptr;
  for (Field& f : fields_) f = Field{};
}

std::string SetValueFollow::plcName(int k) const {
  return panel_ && k >= 1 && k <= 6 ? fields_[k].plc : std::string();
}

VarIn* SetValueFollow::field(int k) const {
  Element* e = panel_ ? panel_->element("Sollwert", k) : nullptr;
  return e && e->kind() == ElementKind::VarIn ? static_cast<VarIn*>(e) : nullptr;
}

bool SetValueFollow::maskOn(int k) const {
  auto* mask = panel_ ? find<InputMask>(*panel_, ElementKind::InputMask) : nullptr;
  return mask && mask->Aktiv() && mask->Eingabefeld() && mask->Eingabefeld() == field(k);
}

bool SetValueFollow::editPending() const {
  if (!panel_) return false;
  for (Element* e : panel_->elements()) {
    if (e->kind() == ElementKind::InputMask && static_cast<InputMask&>(*e).Aktiv()) return true;
    if (e->kind() == ElementKind::IniInput && static_cast<IniInput&>(*e).Aktiv()) return true;
    // While a change waits for OK or ESC, key 10 shows the OK picture.
    if (e->kind() == ElementKind::Footer &&
        static_cast<Footer&>(*e).TasteBild(kOk) == names::kOkBild)
      return true;
  }
  return false;
}

void SetValueFollow::take(int k) {
  Field& f = fields_[k];
  if (f.held) return;
  // What the field showed when the operator took it.
  f.held = true;
  f.base = f.last;
}

void SetValueFollow::release(int k) {
  Field& f = fields_[k];
  f.held = f.edited = false;
  f.base = Value();
}

void SetValueFollow::put(int k, const Value& v) {
  VarIn* in = field(k);
  if (!in) return;
  if (!(in->Wert() == v)) {
    putting_ = true;
    try {
      in->setWert(v);
    } catch (const Failure&) {
      // The field keeps its value, as with the panel's own read.
    }
    putting_ = false;
  }
  onFollowed(k);
}

void SetValueFollow::plcChanged(int k, const Value& v) {
  Field& f = fields_[k];
  if (maskOn(k)) take(k);
  f.last = v;
  if (!f.held) put(k, v);
}

void SetValueFollow::fieldChanged(int k) {
  // Only the mask on this field is the operator's hand; the panel's own
  // reads and writes leave the field as the PLC's.
  if (!maskOn(k)) return;
  take(k);
  fields_[k].edited = true;
}

void SetValueFollow::eventDone() {
  if (!panel_) return;
  // Asked only for a held field: it walks the panel's elements, and this
  // runs after every change the PLC sends.
  std::optional<bool> pending;
  for (int k = 1; k <= 6; ++k) {
    Field& f = fields_[k];
    if (!f.held) continue;
    if (!pending) pending = editPending();
    if (!f.edited) {
      if (maskOn(k)) continue;
      // The mask closed on it unchanged: what the PLC said meanwhile.
      Value last = f.last;
      release(k);
      if (!last.isEmpty()) put(k, last);
    } else if (!*pending) {
      // OK wrote what the field holds, or ESC read it; a value the PLC did
      // not take stays in the field, marked, until it is read again.
      release(k);
    }
  }
}

void SetValueFollow::readFields() {
  for (int k = 1; k <= 6; ++k) {
    if (fields_[k].held || !field(k)) continue;
    try {
      Value v = host_.store().read(fields_[k].plc);
      fields_[k].last = v;
      put(k, v);
    } catch (const Failure&) {
      // Not received yet: the field keeps its value, as in the panel's own read.
    }
  }
}

void SetValueFollow::linkBack(const std::string& plc) {
  if (!panel_) return;
  for (int k = 1; k <= 6; ++k)
    if (host_.plcOf(fields_[k].plc) == plc) {
      readFields();
      return;
    }
}

std::vector<SetValueFollow::Conflict> SetValueFollow::conflicts() const {
  std::vector<Conflict> out;
  for (int k = 1; k <= 6; ++k) {
    const Field& f = fields_[k];
    VarIn* in = field(k);
    if (!f.edited || !in || f.base.isEmpty() || f.last.isEmpty()) continue;
    Value mine = in->Wert();
    // Changed at the PLC since the operator took it, and not to the very value typed.
    if (!sameEntry(f.last, f.base) && !sameEntry(f.last, mine)) out.push_back({k, f.last, mine});
  }
  return out;
}

void SetValueFollow::okPressed(const std::function<void(std::int16_t)>& inner) {
  std::vector<Conflict> asked = conflicts();
  if (asked.empty() || !ask_) {
    inner(kOk);
    return;
  }
  ask_(asked, [this, inner, asked, when = attached_](bool writeMine) {
    // The panel the question was about is gone: nothing to write.
    if (!panel_ || when != attached_) return;
    if (!writeMine)
      for (const Conflict& c : asked) {
        // The PLC's latest, which may have moved again while the box was open.
        Field& f = fields_[c.field];
        put(c.field, f.last.isEmpty() ? c.plc : f.last);
        release(c.field);
      }
    inner(kOk);
  });
}

}  // namespace morvantis
