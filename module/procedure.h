#pragma once

#include <exception>
#include <string>
#include <utility>

#include "module/module_base.h"
#include "platform/failure.h"

namespace morvantis {

// The one failure convention of every procedure: the procedure names itself
// first, then runs its steps in written order. A step that fails is reported
// with the procedure's name, cleared, and the procedure goes on:
//
//   Procedure p("WerteLesen", modul());
//   p.step([&] { werteGeaendert = false; });          // next statement
//   if (p.when([&] { return n > 1; })) { ... }        // failing test: true branch
//   if (!p.step([&] { db = open(); })) return;        // where a failure ends it
class Procedure {
 public:
  Procedure(std::string name, ModuleBase& m) : name_(std::move(name)), modul_(m) {}

  const std::string& name() const { return name_; }

  // Runs one step; false when it failed (and was reported).
  template <typename F>
  bool step(F&& f) {
    try {
      std::forward<F>(f)();
      return true;
    } catch (...) {
      report(std::current_exception());
      return false;
    }
  }

  // The test of a two-way decision; a test that fails counts as true.
  template <typename F>
  bool when(F&& test) {
    try {
      return static_cast<bool>(std::forward<F>(test)());
    } catch (...) {
      report(std::current_exception());
      return true;
    }
  }

  // A counted loop `For counter = first To last`. The head evaluates `last`
  // (with its conversion); when that fails the run goes on in the body: it
  // runs once with the counter as it was, and the loop ends there.
  template <typename Int, typename Last, typename Body>
  void loop(Int& counter, Int first, Last&& last, Body&& body) {
    Int end{};
    try {
      end = static_cast<Int>(std::forward<Last>(last)());
    } catch (...) {
      report(std::current_exception());
      body(counter);
      return;
    }
    for (counter = first; counter <= end; ++counter) {
      body(counter);
      if (counter == end) break;  // no wrap at the counter type's top
    }
  }

  // Reports a failure caught elsewhere under this procedure's name.
  void report(std::exception_ptr e);
  void report(const Failure& f);

 private:
  std::string name_;
  ModuleBase& modul_;
};

}  // namespace morvantis
