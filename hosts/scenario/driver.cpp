/*
 * Plays the parsed commands in order against one host and turns what comes back into output lines.
 * The constructor subscribes to the host's events and puts fault switches around its channel and
 * error services; from then on the panel's messages, writes and errors arrive as callbacks and go
 * out through say, between the lines the commands print themselves. The optional set-value
 * follower is told after each command that the event is over. The host is held by reference, so it
 * must outlive the driver.
 */
#include "hosts/scenario/driver.h"

#include <iostream>
#include <optional>
#include <variant>

#include "hosts/scenario/value_format.h"
#include "platform/failure.h"

namespace morvantis::scenario {

Driver::Driver(StandardHost& host, const PanelModule& module, std::ostream& out)
    : host_(host),
      module_(module),
      out_(out),
      faults_(FaultyChannel::over(host.store())),
      errorServiceFaults_(std::make_shared<FaultyErrorServices>(host.errorServices())) {
  // The wrapper keeps the original services inside it and takes their place in the host, so that
  // `errorservice down` can act on calls the panel makes later.
  host_.decorateErrorServices(errorServiceFaults_);
  host_.errorSink = this;
  heard_.push_back(host_.onMessageBox.listen(
      [this](const std::string& text, const std::string&) { say("message " + quoted(text)); }));
  heard_.push_back(host_.onWritten.listen([this](const std::string& name, const Value& value) {
    say("write " + quoted(name) + " " + valueText(value));
  }));
  heard_.push_back(host_.onFocus.listen([this](Element& e) { say("focus " + e.displayName()); }));
  // Beside the script's output, which says what the panel does.
  heard_.push_back(host_.onAmbiguousName.listen(
      [](const std::string& m) { std::cerr << "name " << m << '\n'; }));
  heard_.push_back(
      host_.onRefusedName.listen([](const std::string& m) { std::cerr << "name " << m << '\n'; }));
}

Driver::~Driver() {
  // A panel the script did not destroy ends with the run, without its
  // shutdown: the script did not ask for one.
  follow_.reset();
  // The follower, which is attached to the panel, has gone first. The subscriptions and the error
  // sink go last: their callbacks use this object, and the panel may still raise events while it
  // ends.
  panel_.reset();
  heard_.clear();
  host_.errorSink = nullptr;
}

void Driver::setAlarmSession(std::unique_ptr<AlarmSession> s) {
  alarms_ = std::move(s);
  // Set before tell, since the session reports through this pointer from now on.
  alarms_->driver = this;
  // What the rules saw of the variables at the start.
  alarms_->tell(*this);
}

void Driver::say(const std::string& text) {
  // Flushed line by line, so the output is complete up to the last event even if the panel brings
  // the process down.
  out_ << text << '\n' << std::flush;
}

void Driver::report(double code, const std::string& description, const std::string& source,
                    const std::string& text, bool firstReport) {
  // The procedure is what follows the last "###": "a###b" gives "b". A text without the marker is
  // used whole.
  auto marker = text.rfind("###");
  std::string procedure = marker == std::string::npos ? text : text.substr(marker + 3);
  say("report " + procedure + " first=" + (firstReport ? "True" : "False") +
      " text=" + quoted(text) + " code=" + valueText(Value::number(code)) +
      " description=" + quoted(description) + " source=" + quoted(source));
}

void Driver::closeMe() {
  say("closeme");
}

void Driver::followSetValues() {
  follow_ = std::make_unique<SetValueFollow>(host_);
  // The listener uses follow_ unchecked, so the follower has to be created before it is
  // registered.
  heard_.push_back(host_.onLinkChanged.listen([this](const PlcLink& l) {
    if (l.online) follow_->linkBack(l.plc);
  }));
}

void Driver::run(const std::vector<Command>& script) {
  for (const Command& c : script) {
    try {
      c.run(*this, c.line);
      // Not reached when the command throws, but any exception ends the run anyway.
      if (follow_) follow_->eventDone();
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

void Driver::createPanel(int line) {
  auto created = module_.create(host_);
  if (!created) throw ComponentError(line, created.error().text());
  panel_ = std::move(*created);
  if (!follow_) return;
  std::optional<Property> bez = panel_->state("maschinenBez", std::nullopt, "");
  // Null when the panel has no such state or holds something other than a plain Value there;
  // attach then gets an empty string, as it does for a Value that is no string.
  const Value* v = bez ? std::get_if<Value>(&*bez) : nullptr;
  follow_->attach(*panel_, v && v->isString() ? v->toString() : std::string(),
                  [this](const std::vector<SetValueFollow::Conflict>& conflicts,
                         const SetValueFollow::Answer& answer) {
                    // Two conflicts make one line, parted by ", ", and the arrow at its end shows
                    // the answer. writeMine_ is read when the question comes, so the latest
                    // `answer` counts.
                    std::string line = "question";
                    const char* separator = " ";
                    for (const SetValueFollow::Conflict& c : conflicts) {
                      line += separator + std::string("Sollwert(") + std::to_string(c.field) +
                              ") plc=" + valueText(c.plc) + " mine=" + valueText(c.mine);
                      separator = ", ";
                    }
                    say(line + (writeMine_ ? " -> mine" : " -> plc"));
                    answer(writeMine_);
                  });
}

void Driver::destroyPanel() {
  // Detached before the shutdown, so the follower no longer acts on a panel that is ending.
  if (follow_) follow_->detach();
  panel_->UserControl_Terminate();
  panel_.reset();
}

Element& Driver::element(int line, const ElementRef& ref) {
  Element* e = panel_->element(ref.name, ref.index);
  if (!e) throw ScriptError(line, "the panel has no element " + ref.written);
  return *e;
}

Element& Driver::byKind(int line, ElementKind kind, const char* what) {
  // Takes the first element of the kind in the panel's own order.
  for (Element* e : panel_->elements())
    if (e->kind() == kind) return *e;
  throw ScriptError(line, std::string("the panel has no ") + what);
}

bool Driver::refused(const std::string& action, const Element& e) {
  // Hidden is tested first, so an element that is both hidden and disabled is reported as hidden.
  const char* why = !e.visible() ? "hidden" : !e.enabled() ? "disabled" : nullptr;
  if (why) say("refused " + action + ": " + why);
  return why != nullptr;
}

}  // namespace morvantis::scenario
