#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/element.h"
#include "platform/failure.h"

namespace morvantis {

// One property an element kind offers hosts and tools by name, declared once
// with the getter and setter it reaches (see `row`).
struct PropertyRow {
  std::string_view name;
  Property (*get)(const Element&, int key);
  void (*set)(Element&, const Property&, int key);  // null: hosts only read it
  int keys;                                         // 1..keys for a keyed property, else 0
  bool (Element::*has)() const;                     // null: every element of the kind has it
};

// The rows of one element kind, looked up before those of the kind it extends.
struct PropertyTable {
  const PropertyTable* base;
  std::span<const PropertyRow> rows;
  // The row of `name` that the element has for `key`, or null.
  const PropertyRow* find(const Element& e, std::string_view name, int key) const;
};

// What every element has (visibility, geometry, font), the base of every
// kind's table.
extern const PropertyTable kElementProperties;

namespace property {

// The model's types as the runtime's values: colours are 32-bit longs.
Property toProperty(bool v);
Property toProperty(std::int16_t v);
Property toProperty(std::int32_t v);
Property toProperty(std::uint32_t v);
Property toProperty(float v);
Property toProperty(double v);
Property toProperty(const std::string& v);
Property toProperty(const Value& v);
Property toProperty(const PictureHandle& v);
Property toProperty(BorderStyle v);
Property toProperty(const Element* v);

// What a property holds; any other alternative is a type mismatch.
template <class T>
const T& alternative(const Property& p) {
  if (const T* v = std::get_if<T>(&p)) return *v;
  throw failures::typeMismatch();
}
inline const Value& valueOf(const Property& p) {
  return alternative<Value>(p);
}

// And back, converting as the runtime does.
template <class T>
T from(const Property& p) {
  if constexpr (std::is_same_v<T, bool>)
    return valueOf(p).toBool();
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return valueOf(p).toInt16();
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return valueOf(p).toInt32();
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return static_cast<std::uint32_t>(valueOf(p).toInt32());
  else if constexpr (std::is_same_v<T, float>)
    return valueOf(p).toSingle();
  else if constexpr (std::is_same_v<T, double>)
    return valueOf(p).toDouble();
  else if constexpr (std::is_same_v<T, std::string>)
    return valueOf(p).toString();
  else if constexpr (std::is_same_v<T, Value>)
    return valueOf(p);
  else
    return alternative<T>(p);
}

template <class F>
struct Member;
template <class C, class R>
struct Member<R (C::*)() const> {
  using Class = C;
  static constexpr bool keyed = false;
};
template <class C, class R>
struct Member<R (C::*)(int) const> {
  using Class = C;
  static constexpr bool keyed = true;
};
template <class C, class A>
struct Member<void (C::*)(A)> {
  using Class = C;
  using Arg = std::remove_cvref_t<A>;
  static constexpr bool keyed = false;
};
template <class C, class A>
struct Member<void (C::*)(int, A)> {
  using Class = C;
  using Arg = std::remove_cvref_t<A>;
  static constexpr bool keyed = true;
};

// The row's functions reach the class its table belongs to, so the downcast
// always holds.
template <auto Get>
Property get(const Element& e, int key) {
  using M = Member<decltype(Get)>;
  const auto& self = static_cast<const typename M::Class&>(e);
  if constexpr (M::keyed)
    return toProperty((self.*Get)(key));
  else
    return toProperty((self.*Get)());
}

template <auto Set>
void set(Element& e, const Property& p, int key) {
  using M = Member<decltype(Set)>;
  auto& self = static_cast<typename M::Class&>(e);
  if constexpr (M::keyed)
    (self.*Set)(key, from<typename M::Arg>(p));
  else
    (self.*Set)(from<typename M::Arg>(p));
}

}  // namespace property

// A row from a getter and, unless hosts only read it, a setter: both member
// functions of the kind, taking the key first when the property is keyed.
template <auto Get, auto Set = nullptr>
constexpr PropertyRow row(std::string_view name, int keys = 0,
                          bool (Element::*has)() const = nullptr) {
  void (*set)(Element&, const Property&, int) = nullptr;
  if constexpr (!std::is_null_pointer_v<decltype(Set)>) set = &property::set<Set>;
  return {name, &property::get<Get>, set, keys, has};
}

}  // namespace morvantis
