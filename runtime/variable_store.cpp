/*
 * Routes the panel's reads and writes of a variable to where its value lives: first the decorating
 * front, then the first attached channel that owns the name, then the store's own entries. Values
 * that channels deliver come in the other way, through set, which keeps them in the entry and
 * calls its listeners. Entries are not erased, so a slot and its subscriptions outlast unset.
 */
#include "runtime/variable_store.h"

#include <algorithm>
#include <array>

#include "platform/failure.h"

namespace morvantis {

namespace {
Failure undefined(const std::string& name) {
  return {failures::kUndefinedVariable, "Variable '" + name + "' is not defined", "Runtime"};
}
}  // namespace

void VariableStore::set(const std::string& name, const Value& value) {
  set(entries_[name], value);
}

VariableStore::Slot& VariableStore::slot(const std::string& name) {
  // Creates an undefined entry if the name is new. References into an unordered_map survive a
  // rehash, which keeps the slot valid as more names join.
  return entries_[name];
}

void VariableStore::set(Slot& e, const Value& value) {
  // A first value is announced even when it equals the empty default, since the name was
  // undefined.
  if (e.defined && e.value == value) return;
  e.value = value;
  e.defined = true;
  if (!e.listeners.empty()) notify(e, value);
}

void VariableStore::unset(const std::string& name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return;
  // Listeners stay subscribed and are not told; the next set calls them even with the value held
  // before.
  it->second.defined = false;
  it->second.value = Value();
}

bool VariableStore::defined(const std::string& name) const {
  auto it = entries_.find(name);
  return (it != entries_.end() && it->second.defined) || channelFor(name) != nullptr;
}

std::vector<std::string> VariableStore::names() const {
  std::vector<std::string> out;
  for (const auto& [name, e] : entries_)
    if (e.defined || channelFor(name)) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

Value VariableStore::held(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.defined ? it->second.value : Value();
}

Value VariableStore::read(const std::string& name) const {
  if (front_ && front_->owns(name)) return front_->read(name);
  // Reading changes nothing; the channel interface is not const.
  return const_cast<Sources&>(sources_).read(name);
}

void VariableStore::write(const std::string& name, const Value& value) {
  if (front_ && front_->owns(name))
    front_->write(name, value);
  else
    sources_.write(name, value);
}

bool VariableStore::Sources::owns(const std::string& name) const {
  return store_.defined(name);
}

Value VariableStore::Sources::read(const std::string& name) {
  if (PlcChannel* c = store_.channelFor(name)) return c->read(name);
  auto it = store_.entries_.find(name);
  if (it == store_.entries_.end() || !it->second.defined) throw undefined(name);
  return it->second.value;
}

void VariableStore::Sources::write(const std::string& name, const Value& value) {
  if (PlcChannel* c = store_.channelFor(name)) {
    c->write(name, value);
    return;
  }
  // Unlike set, a write does not create a variable.
  if (!store_.defined(name)) throw undefined(name);
  store_.set(name, value);
}

VariableStore::Token VariableStore::subscribe(const std::string& name, Listener listener) {
  Token t = next_++;
  entries_[name].listeners.emplace_back(t, std::make_shared<Listener>(std::move(listener)));
  tokens_[t] = name;
  return t;
}

void VariableStore::unsubscribe(Token token) {
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return;
  auto& listeners = entries_[it->second].listeners;
  std::erase_if(listeners, [token](const auto& l) { return l.first == token; });
  tokens_.erase(it);
}

void VariableStore::notify(const Entry& e, const Value& value) {
  // A listener may bind or unbind others while it runs: call a snapshot,
  // kept on the stack for the few listeners a variable has, as this runs
  // for every value a PLC changes.
  using Listening = std::pair<Token, std::shared_ptr<Listener>>;
  constexpr std::size_t kFew = 4;
  const std::size_t n = e.listeners.size();
  std::array<Listening, kFew> few;
  std::vector<Listening> many;
  Listening* now = few.data();
  if (n > kFew) {
    many = e.listeners;
    now = many.data();
  } else {
    std::copy(e.listeners.begin(), e.listeners.end(), few.begin());
  }
  // An unsubscribed token is gone from tokens_, so a listener dropped earlier in this round is
  // skipped; one added now waits for the next change. The shared pointer keeps a listener alive
  // that unsubscribes itself while running.
  for (std::size_t i = 0; i < n; ++i)
    if (tokens_.count(now[i].first)) (*now[i].second)(value);
}

void PlcChannel::start(VariableStore& store) {
  // The lambda refers to the store, which must outlive the channel's deliveries.
  start([&store](const std::string& name, const Value& value) { store.set(name, value); });
}

void VariableStore::attach(std::shared_ptr<PlcChannel> channel) {
  channels_.push_back(std::move(channel));
}

void VariableStore::decorate(std::shared_ptr<PlcChannel> front) {
  front_ = std::move(front);
}

PlcChannel* VariableStore::channelFor(const std::string& name) const {
  // If two channels own a name, the one attached first wins.
  for (const auto& c : channels_)
    if (c->owns(name)) return c.get();
  return nullptr;
}

}  // namespace morvantis
