#pragma once

#include <string>
#include <utility>

#include "platform/runtime_elements.h"
#include "runtime/language.h"
#include "runtime/variable_store.h"

namespace morvantis {

// The runtime's elements, bound to its variable store and language texts.

// A display element bound to one variable: it hears each change of it, and
// its value is the one the store holds. The variable server also delivers
// each value to the panel, the current one as soon as it is bound.
template <class Base>
class RuntimeBoundElement : public Base {
 public:
  RuntimeBoundElement(VariableStore& store, std::string name, int index)
      : Base(std::move(name), index), store_(store) {}
  ~RuntimeBoundElement() override;
  void setVariablenName(const std::string& name) override;
  const std::string& variablenName() const override { return variable_; }
  Value Wert() const override;

 private:
  void deliver(const Value& value);

  VariableStore& store_;
  std::string variable_;
  // Found once: the panel reads the value on every change it hears of.
  const VariableStore::Slot* slot_ = nullptr;
  VariableStore::Token token_ = 0;
};

extern template class RuntimeBoundElement<VarServer>;
extern template class RuntimeBoundElement<VarOut>;
using RuntimeVarServer = RuntimeBoundElement<VarServer>;
using RuntimeVarOut = RuntimeBoundElement<VarOut>;

// Holds no subscription, so it needs no destructor of its own and renaming it only replaces the
// stored name.
class RuntimeVarIn : public VarIn {
 public:
  RuntimeVarIn(VariableStore& store, std::string name, int index)
      : VarIn(std::move(name), index), store_(store) {}
  void setVariablenName(const std::string& name) override;
  const std::string& variablenName() const override { return variable_; }
  Value Wert() const override;
  void setWert(const Value& v) override;

 private:
  VariableStore& store_;
  std::string variable_;
};

class RuntimeLanguageCaption : public LanguageCaption {
 public:
  RuntimeLanguageCaption(const LanguageTexts& texts, std::string name)
      : LanguageCaption(std::move(name)), texts_(texts) {}
  std::string text() const override;
  bool rightToLeft() const override { return texts_.rightToLeft; }

 private:
  const LanguageTexts& texts_;
};

class RuntimeLanguageSelect : public LanguageSelect {
 public:
  RuntimeLanguageSelect(const LanguageTexts& texts, std::string name)
      : LanguageSelect(std::move(name)), texts_(texts) {}
  std::string TextLesen(const std::string& key) const override { return texts_.text(key); }

 private:
  const LanguageTexts& texts_;
};

}  // namespace morvantis
