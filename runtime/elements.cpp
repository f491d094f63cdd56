/*
 * Ties panel elements to variables in the store. A bound element subscribes to its variable and is
 * called on each change, while the input element looks its variable up by name on each read and
 * subscribes to nothing. Captions resolve their key through the language texts.
 */
#include "runtime/elements.h"

#include <type_traits>

namespace morvantis {

template <class Base>
RuntimeBoundElement<Base>::~RuntimeBoundElement() {
  // The callback captures this, so the subscription must not outlive the element.
  if (token_) store_.unsubscribe(token_);
}

template <class Base>
void RuntimeBoundElement<Base>::setVariablenName(const std::string& name) {
  // Ends the old subscription before token_ is overwritten; after that it could no longer be
  // cancelled.
  if (token_) store_.unsubscribe(token_);
  variable_ = name;
  slot_ = &store_.slot(name);
  this->touched();
  token_ = store_.subscribe(name, [this](const Value& v) {
    this->touched();
    deliver(v);
  });
  // A runtime delivers the current value when it connects.
  if (store_.defined(name)) deliver(store_.held(name));
}

template <class Base>
Value RuntimeBoundElement<Base>::Wert() const {
  // What defined() and held() tell: a name only a channel owns holds Empty.
  if (variable_.empty() || !slot_ || !slot_->defined) return Value();
  return slot_->value;
}

template <class Base>
void RuntimeBoundElement<Base>::deliver(const Value& value) {
  if constexpr (std::is_same_v<Base, VarServer>) {
    if (this->onChange)
      this->onChange(static_cast<std::int16_t>(this->index()), value, Value::integer(0), 0, 0.0);
  }
}

// The template's bodies are visible only here, so another Base needs its own instantiation line.
template class RuntimeBoundElement<VarServer>;
template class RuntimeBoundElement<VarOut>;

void RuntimeVarIn::setVariablenName(const std::string& name) {
  variable_ = name;
  touched();
}

Value RuntimeVarIn::Wert() const {
  if (variable_.empty() || !store_.defined(variable_)) return Value();
  return store_.held(variable_);
}

void RuntimeVarIn::setWert(const Value& v) {
  store_.write(variable_, v);
  touched();
}

std::string RuntimeLanguageCaption::text() const {
  return TextKey().empty() ? std::string() : texts_.text(TextKey());
}

}  // namespace morvantis
