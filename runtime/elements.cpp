/*
 * Ties named panel elements to the variable store and looks up captions by key. Server and output
 * elements hold a subscription that moves with the name and ends with the element; input elements
 * touch the store only when read or written. A change calls touched() first, then, for a server,
 * its onChange handler.
 */
#include "runtime/elements.h"

namespace morvantis {

RuntimeVarServer::~RuntimeVarServer() {
  if (token_) store_.unsubscribe(token_);
}

// The old subscription ends before the new name is taken, so onChange hears one variable at a
// time. The callback captures `this`, which is why the destructor must unsubscribe.
void RuntimeVarServer::setVariablenName(const std::string& name) {
  if (token_) store_.unsubscribe(token_);
  variable_ = name;
  slot_ = &store_.slot(name);
  touched();
  token_ = store_.subscribe(name, [this](const Value& v) {
    touched();
    if (onChange) onChange(static_cast<std::int16_t>(index()), v, Value::integer(0), 0, 0.0);
  });
  // A runtime delivers the current value when it connects.
  if (store_.defined(name) && onChange)
    onChange(static_cast<std::int16_t>(index()), store_.held(name), Value::integer(0), 0, 0.0);
}

Value RuntimeVarServer::Wert() const {
  // What defined() and held() tell: a name only a channel owns holds Empty.
  if (variable_.empty() || !slot_ || !slot_->defined) return Value();
  return slot_->value;
}

void RuntimeVarIn::setVariablenName(const std::string& name) {
  variable_ = name;
  touched();
}

Value RuntimeVarIn::Wert() const {
  if (variable_.empty() || !store_.defined(variable_)) return Value();
  return store_.held(variable_);
}

void RuntimeVarIn::setWert(const Value& v) {
  // If this write throws, touched() is not reached.
  store_.write(variable_, v);
  touched();
}

RuntimeVarOut::~RuntimeVarOut() {
  if (token_) store_.unsubscribe(token_);
}

void RuntimeVarOut::setVariablenName(const std::string& name) {
  if (token_) store_.unsubscribe(token_);
  variable_ = name;
  touched();
  token_ = store_.subscribe(name, [this](const Value&) { touched(); });
}

Value RuntimeVarOut::Wert() const {
  if (variable_.empty() || !store_.defined(variable_)) return Value();
  return store_.held(variable_);
}

std::string RuntimeLanguageCaption::text() const {
  return TextKey().empty() ? std::string() : texts_.text(TextKey());
}

}  // namespace morvantis
