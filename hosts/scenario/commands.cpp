/*
 * Each script word is handled in two stages. Its parser takes the arguments from the line, rejects
 * bad ones through LineParser::fail, and returns a closure; the driver calls that closure later,
 * when the script is played. Whatever depends on the panel, such as whether an element exists or
 * is enabled, is therefore tested in the closure and not in the parser. The table at the end joins
 * the words to their parsers and to their need of a panel, and findCommand searches it.
 */
#include "hosts/scenario/commands.h"

#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

#include "hosts/scenario/alarm_session.h"
#include "hosts/scenario/driver.h"
#include "hosts/scenario/value_format.h"
#include "platform/controls.h"
#include "platform/failure.h"
#include "platform/runtime_elements.h"

namespace morvantis::scenario {

namespace {

// The world.

Action set(LineParser& p, PanelUse&) {
  std::string name = p.string("variable name");
  Value value = p.value();
  // Name and value are captured by copy, because the parser and its tokens may be gone when the
  // action runs.
  return [name, value](Driver& d, int) { d.host().store().set(name, value); };
}

Action unset(LineParser& p, PanelUse&) {
  std::string name = p.string("variable name");
  return [name](Driver& d, int) { d.host().store().unset(name); };
}

Action fail(LineParser& p, PanelUse&) {
  std::string name = p.string("variable name");
  std::string how = p.word("read or write");
  if (how != "read" && how != "write") p.fail("read or write expected, not '" + how + "'");
  bool reads = how == "read";
  // One line sets one direction, so a variable that should fail both ways needs a `fail` for read
  // and another for write.
  return [name, reads](Driver& d, int) {
    if (reads)
      d.faults().failReads(name, true);
    else
      d.faults().failWrites(name, true);
  };
}

Action heal(LineParser& p, PanelUse&) {
  std::string name = p.string("variable name");
  return [name](Driver& d, int) { d.faults().heal(name); };
}

Action permission(LineParser& p, PanelUse&) {
  // The limits passed to integer are those of int16_t, so the cast cannot change the number.
  auto n = static_cast<std::int16_t>(p.integer("permission", INT16_MIN, INT16_MAX));
  return [n](Driver& d, int) { d.host().config().permission = n; };
}

Action text(LineParser& p, PanelUse&) {
  std::string key = p.string("text key");
  std::string text = p.string("text");
  return [key, text](Driver& d, int) { d.host().texts().setText(key, text); };
}

Action errorService(LineParser& p, PanelUse&) {
  std::string how = p.word("down or up");
  if (how != "down" && how != "up") p.fail("down or up expected, not '" + how + "'");
  bool up = how == "up";
  // The service takes the opposite sense of the script word: `up` becomes setDown(false).
  return [up](Driver& d, int) { d.errorServiceFaults().setDown(!up); };
}

Action answer(LineParser& p, PanelUse&) {
  std::string how = p.word("mine or plc");
  if (how != "mine" && how != "plc") p.fail("mine or plc expected, not '" + how + "'");
  bool mine = how == "mine";
  // Only stores the choice. It is used when the driver is next asked about conflicting set values,
  // so this line has to come before the one that raises the question.
  return [mine](Driver& d, int) { d.setAnswer(mine); };
}

// Host events.

Action create(LineParser&, PanelUse&) {
  // The line number goes along so that a module that creates no panel is reported against this
  // command.
  return [](Driver& d, int line) { d.createPanel(line); };
}

Action show(LineParser&, PanelUse&) {
  return [](Driver& d, int) { d.panel().UserControl_Show(); };
}

Action resize(LineParser& p, PanelUse&) {
  auto width = static_cast<float>(p.number("width in twips"));
  auto height = static_cast<float>(p.number("height in twips"));
  return [width, height](Driver& d, int) {
    // Both sides are in place before the resize event is raised; otherwise the panel would lay
    // itself out with a new width and an old height.
    d.panel().surface().setWidth(width);
    d.panel().surface().setHeight(height);
    d.panel().UserControl_Resize();
  };
}

Action destroy(LineParser&, PanelUse&) {
  return [](Driver& d, int) { d.destroyPanel(); };
}

// Operator actions.

Action click(LineParser& p, PanelUse&) {
  // Only the written reference is parsed here. The element itself is looked up at each run of the
  // action, since no panel exists yet while the script is read.
  ElementRef ref = p.element(p.word("element"));
  return [ref](Driver& d, int line) {
    Element& e = d.element(line, ref);
    ElementKind k = e.kind();
    // The kind is tested before visibility: clicking something that has no click is a mistake in
    // the script and ends the run, while a hidden or disabled element only prints a refusal.
    if (k != ElementKind::Label && k != ElementKind::Image && k != ElementKind::VarOut &&
        k != ElementKind::LanguageCaption)
      throw ScriptError(line, ref.written + " cannot be clicked");
    if (d.refused("click " + ref.written, e)) return;
    // The casts rely on the test above, and the final else stands for LanguageCaption only because
    // the other three kinds are taken. A new clickable kind has to be added in both places.
    if (k == ElementKind::Label)
      static_cast<Label&>(e).click();
    else if (k == ElementKind::Image)
      static_cast<Image&>(e).click();
    else if (k == ElementKind::VarOut)
      static_cast<VarOut&>(e).click();
    else
      static_cast<LanguageCaption&>(e).click();
  };
}

Action mouseDown(LineParser& p, PanelUse&) {
  ElementRef ref = p.element(p.word("element"));
  return [ref](Driver& d, int line) {
    Element& e = d.element(line, ref);
    // This test is what makes the cast to VarIn below valid.
    if (e.kind() != ElementKind::VarIn) throw ScriptError(line, ref.written + " is no input field");
    if (d.refused("mousedown " + ref.written, e)) return;
    static_cast<VarIn&>(e).mouseDown(1, 0, 0, 0);
  };
}

Action key(LineParser& p, PanelUse&) {
  int k = static_cast<int>(p.integer("footer key", 1, 11));
  return [k](Driver& d, int line) {
    auto& footer = static_cast<Footer&>(d.byKind(line, ElementKind::Footer, "footer"));
    std::string action = "key " + std::to_string(k);
    if (d.refused(action, footer)) return;
    // A key can be disabled while the footer as a whole is enabled. For key 3 this prints "refused
    // key 3: disabled", the same text that a disabled footer gives.
    if (!footer.TasteFreigabe(k)) {
      d.say("refused " + action + ": disabled");
      return;
    }
    footer.press(k);
  };
}

// The input mask's sub-commands, each refused under its own name.
Action mask(LineParser& p, PanelUse&) {
  std::string what = p.word("type or enter");
  // Returns nullptr when the mask is hidden or disabled; the refusal is already printed then, and
  // the caller has nothing left to do. A panel without a mask ends in byKind's ScriptError
  // instead.
  auto onMask = [](Driver& d, int line, const char* action) -> InputMask* {
    auto& mask = static_cast<InputMask&>(d.byKind(line, ElementKind::InputMask, "input mask"));
    return d.refused(action, mask) ? nullptr : &mask;
  };
  if (what == "type") {
    Value value = p.value();
    return [onMask, value](Driver& d, int line) {
      if (InputMask* m = onMask(d, line, "mask type")) m->type(value);
    };
  }
  if (what == "enter")
    return [onMask](Driver& d, int line) {
      if (InputMask* m = onMask(d, line, "mask enter")) m->enter();
    };
  // fail does not return, which is why no Action is needed on this path.
  p.fail("type or enter expected after mask, not '" + what + "'");
}

Action ini(LineParser& p, PanelUse&) {
  std::string what = p.word("set, enter or blur");
  // Works as onMask does in `mask`: nullptr means refused and already reported.
  auto onIni = [](Driver& d, int line, const char* action) -> IniInput* {
    auto& ini = static_cast<IniInput&>(d.byKind(line, ElementKind::IniInput, "ini input field"));
    return d.refused(action, ini) ? nullptr : &ini;
  };
  if (what == "set") {
    // A limit or pass that the line does not name stays empty, so edit can tell "not given" from a
    // zero.
    std::optional<double> min, max;
    std::optional<std::int16_t> pass;
    if (!p.more()) p.fail("Min=V, Max=V or Pass=N expected");
    // The parts may come in any order, and a key given twice keeps its last value.
    while (p.more()) {
      std::string part = p.word("Min=V, Max=V or Pass=N");
      auto eq = part.find('=');
      std::string key = part.substr(0, eq);
      // "Min=2.5" gives eq 3, key "Min" and val "2.5". Without the test for npos, eq + 1 would
      // wrap to 0 and a part with no '=' would be taken whole as its own value.
      std::string val = eq == std::string::npos ? "" : part.substr(eq + 1);
      double v = 0;
      long long n = 0;
      // The conditional yields the optional itself, so the assignment goes to min or to max.
      if ((key == "Min" || key == "Max") && parseNumber(val, v)) {
        (key == "Min" ? min : max) = v;
      } else if (key == "Pass" && parseInteger(val, n) && n >= INT16_MIN && n <= INT16_MAX) {
        // The range was tested on the long long, so Pass=40000 is rejected above rather than
        // wrapped to -25536.
        pass = static_cast<std::int16_t>(n);
      } else {
        p.fail("Min=V, Max=V or Pass=N expected, not '" + part + "'");
      }
    }
    return [onIni, min, max, pass](Driver& d, int line) {
      if (IniInput* i = onIni(d, line, "ini set")) i->edit(min, max, pass);
    };
  }
  if (what == "enter")
    return [onIni](Driver& d, int line) {
      if (IniInput* i = onIni(d, line, "ini enter")) i->enter();
    };
  if (what == "blur")
    return [onIni](Driver& d, int line) {
      if (IniInput* i = onIni(d, line, "ini blur")) i->blur();
    };
  p.fail("set, enter or blur expected after ini, not '" + what + "'");
}

Action tick(LineParser& p, PanelUse&) {
  // Without an argument the timer ticks once; 0 is allowed and does nothing, not even print a
  // refusal.
  long count = p.more() ? static_cast<long>(p.integer("number of ticks", 0, 1000000)) : 1;
  return [count](Driver& d, int) {
    Timer& timer = d.panel().timer();
    for (long i = 0; i < count; ++i) {
      // Asked before every tick, because a tick may itself switch the timer off. If the second of
      // five does so, two ticks run, one refusal is printed and the rest are dropped.
      if (!timer.enabled()) {
        d.say("refused tick: disabled");
        return;
      }
      timer.tick();
    }
  };
}

// What the runtime holds of NAME, as `print var` shows it.
std::string heldText(Driver& d, const std::string& name) {
  const VariableStore& store = d.host().store();
  return store.defined(name) ? propertyText(store.held(name)) : "<undefined>";
}

// `wait until "NAME" = VALUE [MS]`: a script that follows a PLC waits for
// what it expects instead of for a time that a loaded machine may overrun.
Action waitUntil(LineParser& p) {
  std::string name = p.string("variable name");
  if (!p.accept("=")) p.fail("= expected after the variable name");
  Value value = p.value();
  // The limit is ten seconds unless the script names one, which may be up to an hour.
  std::chrono::milliseconds limit(p.more() ? p.integer("milliseconds", 0, 3600000) : 10000);
  // The comparison is between texts: expected and held value both go through propertyText, so they
  // match when they would print alike.
  std::string wanted = propertyText(value);
  return [name, wanted, limit](Driver& d, int) {
    // Running out of time is no error: a line is printed, with the value read afresh, and the
    // script goes on.
    if (d.host().dispatcher().runUntil([&] { return heldText(d, name) == wanted; }, limit)) return;
    d.say("timed out wait until " + quoted(name) + " = " + wanted + ": it holds " +
          heldText(d, name));
  };
}

Action wait(LineParser& p, PanelUse&) {
  // accept takes the token only if it is `until`; otherwise the word is still there to be read as
  // the number of milliseconds.
  if (p.accept("until")) return waitUntil(p);
  std::chrono::milliseconds ms(p.integer("milliseconds", 0, 3600000));
  return [ms](Driver& d, int) { d.host().dispatcher().runFor(ms); };
}

// Observing.

struct PrintExpr {
  // The kind decides which of the fields below carry a meaning; `loads` needs none but the written
  // text.
  enum class Kind { Property, State, Shared, Var, Loads };
  Kind kind = Kind::Loads;
  ElementRef element;        // Property
  std::string name;          // property, state or shared name, or variable
  int propertyIndex = 0;     // footer key of TasteBild(K) and its kin
  std::optional<int> index;  // state and shared entries
  // What follows the second dot of a state or shared entry; empty when there is none.
  std::string member;
  // The expression as the script has it, which starts the printed line and supplies the names in
  // error messages.
  std::string written;
};

PrintExpr printExpr(LineParser& p) {
  PrintExpr x;
  std::string first = p.word("expression");
  if (first == "loads") {
    x.kind = PrintExpr::Kind::Loads;
    x.written = first;
    return x;
  }
  if (first == "var") {
    x.kind = PrintExpr::Kind::Var;
    x.name = p.string("variable name");
    x.written = "var " + quoted(x.name);
    return x;
  }
  x.written = first;
  auto dot = first.find('.');
  // Rejects a word with no dot, with nothing before it, or with nothing after it.
  if (dot == std::string::npos || dot == 0 || dot + 1 == first.size())
    p.fail(
        "expression expected (ELEMENT.PROPERTY, state.NAME, shared.NAME, var \"NAME\" or loads)"
        ", not '" +
        first + "'");
  std::string head = first.substr(0, dot);
  std::string rest = first.substr(dot + 1);
  // These two heads are taken before elements are considered, so an element of either name could
  // not be printed.
  if (head == "state" || head == "shared") {
    x.kind = head == "state" ? PrintExpr::Kind::State : PrintExpr::Kind::Shared;
    // "state.foo(2).bar" leaves "foo(2).bar" here. The dot at 6 splits it into entry "foo(2)" and
    // member "bar", and splitIndexed makes name "foo" and index 2 of the entry. Without a second
    // dot, substr(0, npos) keeps the whole.
    auto dot2 = rest.find('.');
    std::string entry = rest.substr(0, dot2);
    if (dot2 != std::string::npos) {
      x.member = rest.substr(dot2 + 1);
      if (x.member.empty()) p.fail("member name expected after '.' in '" + first + "'");
    }
    if (!splitIndexed(entry, x.name, x.index))
      p.fail("NAME or NAME(I) expected after '" + head + ".', not '" + entry + "'");
    return x;
  }
  x.kind = PrintExpr::Kind::Property;
  x.element = p.element(head);
  std::optional<int> key;
  if (!splitIndexed(rest, x.name, key)) p.fail("property expected, not '" + rest + "'");
  // A property written without an index is asked for with 0, so NAME and NAME(0) mean the same.
  x.propertyIndex = key ? *key : 0;
  return x;
}

void printValue(Driver& d, int line, const PrintExpr& x) {
  std::string text;
  try {
    // Each case below fills this, returns or throws, so it holds a value when it is dereferenced
    // after the switch.
    std::optional<Property> p;
    switch (x.kind) {
      case PrintExpr::Kind::Loads:
        p = Value::long32(static_cast<std::int32_t>(d.panel().pictureLoads()));
        break;
      case PrintExpr::Kind::Var:
        // What the runtime holds, whatever reads of it are set to do.
        if (!d.host().store().defined(x.name)) {
          d.say(x.written + " = <undefined>");
          return;
        }
        p = d.host().store().held(x.name);
        break;
      case PrintExpr::Kind::State:
        p = d.panel().state(x.name, x.index, x.member);
        // substr(6) drops "state." from the written text, as substr(7) drops "shared." in the next
        // case.
        if (!p) throw ScriptError(line, "the panel has no state " + x.written.substr(6));
        break;
      case PrintExpr::Kind::Shared:
        p = d.panel().shared(x.name, x.index, x.member);
        if (!p) throw ScriptError(line, "the panel shares no value " + x.written.substr(7));
        break;
      case PrintExpr::Kind::Property: {
        Element& e = d.element(line, x.element);
        p = e.property(x.name, x.propertyIndex);
        if (!p)
          throw ScriptError(line, x.element.written + " has no property " +
                                      x.written.substr(x.written.find('.') + 1));
        break;
      }
    }
    text = propertyText(*p);
  } catch (const Failure& f) {
    // A failure while reading is a result worth seeing: it is printed in place of the value and
    // the script goes on.
    text = "<failure: " + f.description + ">";
  }
  d.say(x.written + " = " + text);
}

Action print(LineParser& p, PanelUse& panel) {
  PrintExpr x = printExpr(p);
  // The table lists `print` as needing a panel. A variable is read from the host's store, so this
  // form is allowed before `create` and after `destroy`.
  if (x.kind == PrintExpr::Kind::Var) panel = PanelUse::None;
  return [x](Driver& d, int line) { printValue(d, line, x); };
}

// The second column is the default need of a panel, which a parser may change for its arguments,
// as print does. The array takes its size from the rows, so a new command is one more row.
constexpr std::array kCommands{
    CommandRow{"set", PanelUse::None, set},
    CommandRow{"unset", PanelUse::None, unset},
    CommandRow{"fail", PanelUse::None, fail},
    CommandRow{"heal", PanelUse::None, heal},
    CommandRow{"permission", PanelUse::None, permission},
    CommandRow{"text", PanelUse::None, text},
    CommandRow{"errorservice", PanelUse::None, errorService},
    CommandRow{"answer", PanelUse::None, answer},
    CommandRow{"create", PanelUse::Creates, create},
    CommandRow{"show", PanelUse::Needed, show},
    CommandRow{"resize", PanelUse::Needed, resize},
    CommandRow{"destroy", PanelUse::Destroys, destroy},
    CommandRow{"click", PanelUse::Needed, click},
    CommandRow{"mousedown", PanelUse::Needed, mouseDown},
    CommandRow{"key", PanelUse::Needed, key},
    CommandRow{"mask", PanelUse::Needed, mask},
    CommandRow{"ini", PanelUse::Needed, ini},
    CommandRow{"tick", PanelUse::Needed, tick},
    CommandRow{"wait", PanelUse::None, wait},
    CommandRow{"signin", PanelUse::None, signInCommand},
    CommandRow{"signout", PanelUse::None, signOutCommand},
    CommandRow{"advance", PanelUse::None, advanceCommand},
    CommandRow{"alarm", PanelUse::None, alarmCommand},
    CommandRow{"alarms", PanelUse::None, alarmsCommand},
    CommandRow{"print", PanelUse::Needed, print},
};

}  // namespace

// Compares the exact spelling, capitals included. The result points into the constant table and
// stays valid for the whole run.
const CommandRow* findCommand(std::string_view name) {
  for (const CommandRow& row : kCommands)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace morvantis::scenario
