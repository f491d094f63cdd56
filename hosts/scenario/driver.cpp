#include "hosts/scenario/driver.h"

#include <chrono>

#include "hosts/scenario/value_format.h"
#include "platform/controls.h"
#include "platform/failure.h"
#include "platform/runtime_elements.h"

namespace morvantis::scenario {

Driver::Driver(StandardHost& host, const PanelModule& module, std::ostream& out)
    : host_(host), module_(module), out_(out) {
  host_.errorSink = this;
  host_.onMessageBox = [this](const std::string& text, const std::string&) {
    line("message " + quoted(text));
  };
  host_.onWritten = [this](const std::string& name, const Value& value) {
    line("write " + quoted(name) + " " + valueText(value));
  };
  host_.onFocus = [this](Element& e) { line("focus " + e.displayName()); };
}

Driver::~Driver() {
  // A panel the script did not destroy ends with the run, without its
  // shutdown: the script did not ask for one.
  panel_.reset();
  host_.errorSink = nullptr;
  host_.onMessageBox = nullptr;
  host_.onWritten = nullptr;
  host_.onFocus = nullptr;
}

void Driver::line(const std::string& text) {
  out_ << text << '\n' << std::flush;
}

void Driver::report(double code, const std::string& description, const std::string& source,
                    const std::string& text, bool firstReport) {
  auto marker = text.rfind("###");
  std::string procedure = marker == std::string::npos ? text : text.substr(marker + 3);
  line("report " + procedure + " first=" + (firstReport ? "True" : "False") +
       " text=" + quoted(text) + " code=" + valueText(Value::number(code)) +
       " description=" + quoted(description) + " source=" + quoted(source));
}

void Driver::closeMe() {
  line("closeme");
}

void Driver::run(const std::vector<Command>& script) {
  for (const Command& c : script) {
    try {
      execute(c);
    } catch (const ScriptError&) {
      throw;
    } catch (const ComponentError&) {
      throw;
    } catch (const Failure& f) {
      // The panel and its controls promise that no failure reaches the host.
      throw ComponentError(c.line, "a failure reached the host: " + f.description +
                                       (f.source.empty() ? "" : " (" + f.source + ")"));
    } catch (const std::exception& e) {
      throw ComponentError(c.line, std::string("the panel failed: ") + e.what());
    }
  }
}

Element& Driver::element(const Command& c, const ElementRef& ref) {
  Element* e = panel_->element(ref.name, ref.index);
  if (!e) throw ScriptError(c.line, "the panel has no element " + ref.written);
  return *e;
}

Element& Driver::byKind(const Command& c, ElementKind kind, const char* what) {
  for (Element* e : panel_->elements())
    if (e->kind() == kind) return *e;
  throw ScriptError(c.line, std::string("the panel has no ") + what);
}

const char* Driver::refusal(const Element& e) {
  if (!e.visible()) return "hidden";
  if (!e.enabled()) return "disabled";
  return nullptr;
}

bool Driver::refused(const std::string& action, const Element& e) {
  const char* why = refusal(e);
  if (why) line("refused " + action + ": " + why);
  return why != nullptr;
}

void Driver::execute(const Command& c) {
  using Op = Command::Op;
  VariableStore& store = host_.store();
  switch (c.op) {
    case Op::Set:
      store.set(c.name, c.value);
      break;
    case Op::Unset:
      store.unset(c.name);
      break;
    case Op::Fail:
      if (c.flag)
        store.failReads(c.name, true);
      else
        store.failWrites(c.name, true);
      break;
    case Op::Heal:
      store.failReads(c.name, false);
      store.failWrites(c.name, false);
      break;
    case Op::Permission:
      host_.config().permission = static_cast<std::int16_t>(c.number);
      break;
    case Op::Text:
      host_.texts().setText(c.name, c.text);
      break;
    case Op::ErrorService:
      host_.errorServiceAvailable = c.flag;
      break;
    case Op::Create: {
      std::string error;
      panel_ = module_.create(host_, error);
      if (!panel_)
        throw ComponentError(c.line,
                             module_.path() + ": the panel module created no panel: " + error);
      break;
    }
    case Op::Show:
      panel_->UserControl_Show();
      break;
    case Op::Resize:
      panel_->surface().setWidth(c.width);
      panel_->surface().setHeight(c.height);
      panel_->UserControl_Resize();
      break;
    case Op::Destroy:
      panel_->UserControl_Terminate();
      panel_.reset();
      break;
    case Op::Click:
      click(c);
      break;
    case Op::MouseDown:
      mouseDown(c);
      break;
    case Op::Key:
      key(c);
      break;
    case Op::MaskType:
    case Op::MaskEnter: {
      auto& mask = static_cast<InputMask&>(byKind(c, ElementKind::InputMask, "input mask"));
      bool typing = c.op == Op::MaskType;
      if (refused(typing ? "mask type" : "mask enter", mask)) break;
      if (typing)
        mask.type(c.value);
      else
        mask.enter();
      break;
    }
    case Op::IniSet:
    case Op::IniEnter:
    case Op::IniBlur: {
      auto& ini = static_cast<IniInput&>(byKind(c, ElementKind::IniInput, "ini input field"));
      const char* action = c.op == Op::IniSet     ? "ini set"
                           : c.op == Op::IniEnter ? "ini enter"
                                                  : "ini blur";
      if (refused(action, ini)) break;
      if (c.op == Op::IniSet)
        ini.edit(c.min, c.max, c.pass);
      else if (c.op == Op::IniEnter)
        ini.enter();
      else
        ini.blur();
      break;
    }
    case Op::Tick:
      tick(c);
      break;
    case Op::Wait:
      host_.dispatcher().runFor(std::chrono::milliseconds(c.number));
      break;
    case Op::Print:
      print(c);
      break;
  }
}

void Driver::click(const Command& c) {
  Element& e = element(c, c.element);
  ElementKind k = e.kind();
  if (k != ElementKind::Label && k != ElementKind::Image && k != ElementKind::VarOut &&
      k != ElementKind::LanguageCaption)
    throw ScriptError(c.line, c.element.written + " cannot be clicked");
  if (refused("click " + c.element.written, e)) return;
  if (k == ElementKind::Label)
    static_cast<Label&>(e).click();
  else if (k == ElementKind::Image)
    static_cast<Image&>(e).click();
  else if (k == ElementKind::VarOut)
    static_cast<VarOut&>(e).click();
  else
    static_cast<LanguageCaption&>(e).click();
}

void Driver::mouseDown(const Command& c) {
  Element& e = element(c, c.element);
  if (e.kind() != ElementKind::VarIn)
    throw ScriptError(c.line, c.element.written + " is no input field");
  if (refused("mousedown " + c.element.written, e)) return;
  static_cast<VarIn&>(e).mouseDown(1, 0, 0, 0);
}

void Driver::key(const Command& c) {
  auto& footer = static_cast<Footer&>(byKind(c, ElementKind::Footer, "footer"));
  int k = static_cast<int>(c.number);
  std::string action = "key " + std::to_string(k);
  if (refused(action, footer)) return;
  if (!footer.TasteFreigabe(k)) {
    line("refused " + action + ": disabled");
    return;
  }
  footer.press(k);
}

void Driver::tick(const Command& c) {
  Timer& timer = panel_->timer();
  for (long i = 0; i < c.number; ++i) {
    if (!timer.enabled()) {
      line("refused tick: disabled");
      return;
    }
    timer.tick();
  }
}

void Driver::print(const Command& c) {
  const PrintExpr& x = c.expr;
  std::string text;
  try {
    std::optional<Property> p;
    switch (x.kind) {
      case PrintExpr::Kind::Loads:
        p = Value::long32(static_cast<std::int32_t>(panel_->pictureLoads()));
        break;
      case PrintExpr::Kind::Var:
        // What the runtime holds, whatever reads of it are set to do.
        if (!host_.store().defined(x.name)) {
          line(x.written + " = <undefined>");
          return;
        }
        p = host_.store().held(x.name);
        break;
      case PrintExpr::Kind::State:
        p = panel_->state(x.name, x.index, x.member);
        if (!p) throw ScriptError(c.line, "the panel has no state " + x.written.substr(6));
        break;
      case PrintExpr::Kind::Shared:
        p = panel_->shared(x.name, x.index, x.member);
        if (!p) throw ScriptError(c.line, "the panel shares no value " + x.written.substr(7));
        break;
      case PrintExpr::Kind::Property: {
        Element& e = element(c, x.element);
        p = e.property(x.name, x.propertyIndex);
        if (!p)
          throw ScriptError(c.line, x.element.written + " has no property " +
                                        x.written.substr(x.written.find('.') + 1));
        break;
      }
    }
    text = propertyText(*p);
  } catch (const Failure& f) {
    text = "<failure: " + f.description + ">";
  }
  line(x.written + " = " + text);
}

}  // namespace morvantis::scenario
