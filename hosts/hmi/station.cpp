/*
 * Runs an operator station: it hosts one panel for the selected machine and password level, beside
 * the station's own screens, and ties both to the PLC runtime, messages, sign-in and buses. Values
 * come in through pump on Qt's thread, and afterEvent then brings marks, view and timer up to
 * date, as it does after the operator's actions. Machine and level are changed by writing a
 * variable; the selection event that follows leads through scheduleRecreate to a new panel. While
 * a message box holds the panel, pump, timer ticks and recreation stand back until its release.
 */
#include "hosts/hmi/station.h"

#include <QApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QPrinter>
#include <QShortcut>
#include <QStackedWidget>
#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "hostkit/set_value_limits.h"
#include "hosts/hmi/alarm_banner.h"
#include "hosts/hmi/font_warm_up.h"
#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/panel_view.h"
#include "hosts/hmi/picture_faults.h"
#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/screen.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/screens/station_screens.h"
#include "hosts/hmi/touch_size.h"
#include "northbound/mqtt/station_bus.h"
#include "northbound/web/station_web.h"
#include "panel/names.h"
#include "platform/failure.h"
#include "station/state_check.h"

namespace morvantis::hmi {

// The order of steps matters. wireRuntime makes the host that the rest reads from, listenToHost
// makes the error log and the message presenter that the services take by reference, and openBus
// asks the services for the sign-in. The screens come before the panel, so that its footer finds
// their keys from the start. A runtime or bus that fails ends the creation with its error; a panel
// that fails is merely reported, and the station is returned without one.
Result<std::unique_ptr<Station>> Station::create(const Project& project, Clock& clock,
                                                 const Options& options) {
  FontWarmUp fonts;
  std::unique_ptr<Station> s(new Station(project, clock, options));
  // Read beside the module's loading; its recorders open it only after.
  checkAhead(s->inStateFolder("state.db"));
  MORVANTIS_TRY_VOID(s->wireRuntime());
  s->listenToHost();
  StationServices::Config c;
  c.stateFolder = s->stateFolder();
  c.signInDelay = options.signInDelay;
  c.window = s.get();
  // The closures hold the plain pointer, because the unique_ptr is handed to the caller at the end
  // while the station itself stays where it is.
  c.text = [p = s.get()](const char* k, const char* f) { return p->controlText(k, f); };
  c.level = [p = s.get()] { return p->panelLevel_; };
  s->services_ = std::make_unique<StationServices>(s->host(), s->project_, *s->errors_,
                                                   *s->messages_, std::move(c));
  s->servicesHeard_.push_back(
      s->services_->onChanged.listen([p = s.get()] { p->refreshHeader(); }));
  if (StationSignIn* signIn = s->services_->signIn()) {
    // The level from the sign-in goes into the store like one from elsewhere, and so reaches the
    // panel by the usual way of a selection change.
    s->servicesHeard_.push_back(
        signIn->onLevel.listen([p = s.get()](int level) { p->setPasswordLevel(level); }));
    s->servicesHeard_.push_back(
        signIn->onIdleSignOut.listen([p = s.get()] { p->toldIdleSignOut(); }));
  }
  MORVANTIS_TRY_VOID(s->openBus());
  // Read once the runtime stands, since controlText looks into the runtime's texts. screenFrame
  // hands both words to the frame when it makes it.
  s->backWord_ = s->controlText("back", "Back");
  s->printWord_ = s->controlText("print", "Print");
  addStationScreens(*s);
  s->createPanel();
  return s;
}

Station::Station(const Project& project, Clock& clock, const Options& options)
    : project_(project),
      clock_(clock),
      options_(options),
      blink_(clock),
      stack_(new QStackedWidget(this)) {
  setWindowTitle(QStringLiteral("Morvantis HMI"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x30, 0x3c, 0x48));
  setPalette(pal);
  setAutoFillBackground(true);
  // Ctrl+Q ends the station wherever the focus is, as SIGTERM does, but only
  // for whom key 11 would close it: a kiosk's keyboard must not end it.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  quit->setContext(Qt::ApplicationShortcut);
  QObject::connect(quit, &QShortcut::activated, this, [this] {
    if (mayQuit()) close();
  });
}

Station::~Station() {
  // The panel may still speak while it ends; the words it would be given are gone.
  if (runtime_) host().wordMessage = nullptr;
}

// The panel is moved out of the member before its terminate handler runs. Whatever that handler
// sets off in the station then finds no panel to work on, and a second end() returns at once.
void Station::ShownPanel::end() {
  if (!panel_) return;
  Panel ending = std::move(panel_);
  ending->UserControl_Terminate();
}

// The frame is made at first need and then kept, also across new panels, so its banner is set up
// once, and only where there is an alarm engine.
ScreenFrame* Station::screenFrame() {
  if (frame_) return frame_;
  frame_ = new ScreenFrame(stack_.get());
  stack_->addWidget(frame_);
  frame_->onBack = [this] { showPanel(); };
  frame_->onPrint = [this] { (void)print(); };  // the operator is told either way
  frame_->setWords(backWord_, printWord_);
  if (events() && events()->alarmEngine()) {
    auto* banner = new AlarmBanner(*events(), alarmWords(), frame_);
    banner->setFixedHeight(touchTarget(this));
    // Queued, so that the switch of screens happens after the banner has finished with its own
    // event.
    banner->onOpen = [this] {
      QMetaObject::invokeMethod(
          this, [this] { showScreen("alarms"); }, Qt::QueuedConnection);
    };
    frame_->setBanner(banner);
  }
  return frame_;
}

void Station::refreshHeader() {
  // What changes in one turn of the event loop (alarms raised and cleared by
  // one batch of values, each a change of the list) is one refresh, before
  // the frame that shows it.
  if (std::exchange(headerDue_, true)) return;
  QMetaObject::invokeMethod(
      this, [this] { refreshHeaderNow(); }, Qt::QueuedConnection);
}

void Station::refreshHeaderNow() {
  // Cleared before the work, so that a change reported during the refresh queues another one. Ten
  // alarms in one turn come to a single refresh: the first call finds the flag false and posts,
  // the other nine find it true and return.
  headerDue_ = false;
  if (view_ && view_->header()) view_->header()->refresh();
  // Key 3 says sign in or sign out by who is signed in.
  if (view_ && view_->footer()) view_->footer()->refreshKeys();
}

// The key "back" is looked up as "@Controls.back" in the texts of the host; the fallback is used
// when the language has no such entry. It needs runtime_, so it must not be called before
// wireRuntime has succeeded.
QString Station::controlText(const char* key, const char* fallback) const {
  std::string k = std::string("@Controls.") + key;
  const LanguageTexts& t = runtime_->host().texts();
  if (t.has(k)) return QString::fromStdString(t.text(k));
  // Told like the panel's own missing texts, so that checks of a language find it.
  if (t.onMissing) t.onMissing(k);
  return QString::fromUtf8(fallback);
}

Result<void> Station::wireRuntime() {
  // The channel's thread posts; the pump runs on Qt's, once per batch (the
  // dispatcher wakes it once until the pump takes what waits).
  runtime_ = MORVANTIS_TRY(
      StationRuntime::start(project_, clock_, options_.modulePath, stateFolder(), [this] {
        // With the station as the context object, Qt drops a call still waiting when the station
        // is destroyed.
        QMetaObject::invokeMethod(
            this, [this] { pump(); }, Qt::QueuedConnection);
      }));
  return {};
}

void Station::listenToHost() {
  StandardHost& h = host();
  // The application's direction also reaches boxes and dialogs that are windows of their own.
  QApplication::setLayoutDirection(h.texts().rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  setLayoutDirection(QApplication::layoutDirection());

  // The log comes first, because the sinks and listeners set up below write to it.
  errors_ = std::make_unique<ErrorLog>(
      options_.errorLogPath.empty() ? ErrorLog::defaultPath() : options_.errorLogPath, h.clock());
  heard_.push_back(errors_->onReport.listen([this] { refreshHeader(); }));
  h.errorSink = errors_.get();
  MessagePresenter::Texts texts;
  // Three repeats give "(3 times)" with the fallback text.
  texts.repeats = [this](int n) { return controlText("repeats", "(%1 times)").arg(n); };
  texts.ok = controlText("ok", "OK");
  messages_ = std::make_unique<MessagePresenter>(options_.messages, this, std::move(texts));
  messages_->onMessage = [this](const std::string& text) { errors_->message(text); };
  messages_->onReleased = [this] {
    // What waited while the box held the panel, then what the panel did on it.
    pump();
    afterEvent();
    // The new panel comes last, after the old one has taken the waiting values, and the exchange
    // clears the request so that one release queues it once.
    if (std::exchange(recreateAfterMessage_, false)) scheduleRecreate();
  };
  marks_ = std::make_unique<ValueMarks>(
      h, [this](const char* k, const char* f) { return controlText(k, f); });
  follow_ = std::make_unique<SetValueFollow>(h);
  heard_.push_back(
      follow_->onFollowed.listen([this](int k) { marks_->read(follow_->plcName(k)); }));
  heard_.push_back(h.onLinkChanged.listen([this](const PlcLink& l) { linkChanged(l); }));
  heard_.push_back(h.onWriteResult.listen(
      [this](const std::string& name, const Value&, const std::string& error) {
        marks_->writeResult(name, error);
      }));
  heard_.push_back(
      h.onRead.listen([this](const std::string& name, const Value&) { marks_->read(name); }));
  h.wordMessage = [this](const std::string& text) {
    std::string shown = wordPanelMessage(text);
    // The panel's own words stay on record beside what the operator read.
    if (shown != text) errors_->message(text);
    return shown;
  };
  heard_.push_back(h.onMessageBox.listen([this](const std::string& text, const std::string& title) {
    // A value the PLC did not take is an error; the panel's other news a warning.
    const bool failed = QString::fromStdString(text).startsWith(
        controlText("notWritten", "Set values not written"));
    // The kind hangs on the wording: a text is an error when it begins with the "notWritten" entry
    // of the current language. Whoever builds that message must keep the entry at its start.
    messages_->show(text, title,
                    failed ? MessagePresenter::Kind::Error : MessagePresenter::Kind::Warning);
  }));
  heard_.push_back(h.onFocus.listen([this](Element& e) {
    if (e.kind() != ElementKind::IniInput) return;
    // Outside the element's event: Qt's focus change may call back into it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The view is looked up when the call runs and not when it is queued, for a new panel
          // may have replaced it in between.
          if (view_ && view_->iniInput()) view_->iniInput()->takeFocus();
        },
        Qt::QueuedConnection);
  }));
  // A change of machine or level does not replace the panel on the spot, since the panel's own
  // code may be what caused it.
  heard_.push_back(runtime_->onSelection.listen([this] { scheduleRecreate(); }));

  heard_.push_back(h.onAmbiguousName.listen([this](const std::string& m) {
    errors_->report(failures::kFileNotFound, m, "Pictures", m, errors_->count() == 0);
  }));
  heard_.push_back(h.onRefusedName.listen([this](const std::string& m) {
    errors_->report(failures::kFileNotFound, m, "Files", m, errors_->count() == 0);
  }));
  // Captured by value below, the shared pointer keeps the services alive for as long as the footer
  // pictures hold the function.
  std::shared_ptr<Services> services = h.createServices();
  footerPictures_ = std::make_unique<FooterPictures>(
      [services](const std::string& rel) { return services->PfadHolen(rel); },
      runtime_->pictureFaults().unwatched());
  footerPictures_->onFailure = [this](const std::string& m) {
    errors_->report(failures::kFileNotFound, m, "Footer", m, errors_->count() == 0);
  };

  blink_.onTimeout = [this] {
    // Ticks that fall into an open box are dropped, not made up for later.
    if (messages_->holding()) return;
    if (panel_ && panel_->timer().enabled()) panel_->timer().tick();
    afterEvent();
  };
}

// Supplies the functions by which a PanelView makes its companion widgets and by which these ask
// the station. The functions read the station when called, so they follow the current machine and
// user, whereas plain words such as onlineWord are read once, when the widget is made. The casts
// to Footer, InputMask and IniInput are unchecked: each function must be called with an element of
// its own kind.
PanelView::Companions Station::widgetFactories() {
  PanelView::Companions c;
  c.header = [this](Element& e, QWidget* parent) {
    auto* h = new HeaderWidget(e, parent);
    // The station's time, as its events and history have it.
    h->now = [this] { return QDateTime::fromMSecsSinceEpoch(clock_.wallNow() / 1000); };
    // The header shows what the variable holds for the machine; a value that is not a string gives
    // an empty designation.
    h->designation = [this] {
      Value v = host().store().held(names::maschinenbez(static_cast<std::int16_t>(panelMachine_)));
      return v.isString() ? QString::fromStdString(v.toString()) : QString();
    };
    // Without an event list the reports are what there is to count.
    h->alarms = [this] { return events() ? events()->unacknowledged() : errors_->count(); };
    // Without an event list nothing counts as wrong now.
    h->wrongNow = [this] { return events() && events()->wrongNow(); };
    h->notice = [this] { return services_->notice(); };
    h->links = [this] { return machineLinks(); };
    h->user = [this] { return user(); };
    h->onlineWord = controlText("online", "online");
    h->offlineWord = controlText("offline", "offline");
    return h;
  };
  c.footer = [this](Element& e, QWidget* parent) {
    auto* f = new FooterWidget(static_cast<Footer&>(e), *footerPictures_, parent);
    f->works = [this](int k) { return keyWorks(k); };
    f->caption = [this](int k) { return keyCaption(k); };
    return f;
  };
  auto text = [this](const char* k, const char* f) { return controlText(k, f); };
  c.inputMask = [this, text](Element& e, QWidget* parent) {
    auto* w = new InputMaskWidget(static_cast<InputMask&>(e), text, parent);
    w->target = [this](const VarIn& field) { return fieldTarget(field); };
    return w;
  };
  c.iniInput = [this, text](Element& e, QWidget* parent) {
    auto* w = new IniInputWidget(static_cast<IniInput&>(e), text, parent);
    // An entry the limit editor refuses is still journalled, with the held value as the old one
    // and the typed one as the new. The variable's name stays empty when the editor has no input
    // field to tell which set value it belongs to.
    w->onRefused = [this, w](const char* field, const QString& typed, const QString& held,
                             const QString& why) {
      LimitChange c;
      c.machine = designation();
      VarIn* f = static_cast<IniInput&>(w->element()).Eingabefeld();
      c.variable = f ? names::sollwert(c.machine, f->index()) : std::string();
      c.field = field;
      c.oldValue = held.toStdString();
      c.newValue = typed.toStdString();
      host().journalRefusedLimit(c, "refused: " + why.toStdString());
    };
    return w;
  };
  return c;
}

// Wraps the panel's key handler: the wrapper runs the old one first and then the station's part.
// It has to be applied once per panel, as attachView does, or the wrappers would nest and the
// station would act twice on a touch.
void Station::hookFooterKeys() {
  // 9 selects the next machine, 3 logs out. The host acts after the panel's
  // own handler, outside its event.
  Element* f = panel_->element("Fußzeile", Element::kNoIndex);
  if (!f || f->kind() != ElementKind::Footer) return;
  auto& footer = static_cast<Footer&>(*f);
  auto inner = footer.onTasteClick;
  footer.onTasteClick = [this, inner](std::int16_t taste) {
    // Key 11 cancels a change first; only with none pending may it quit.
    const bool pending = taste == 11 && changePending();
    if (inner) inner(taste);
    // A screen on the key goes before the station's own meaning of that key. Its id is copied into
    // the queued call, since the entry may have moved by then if a screen was added.
    if (const ScreenEntry* s = screenOnKey(taste)) {
      QMetaObject::invokeMethod(
          this, [this, id = s->id] { showScreen(id); }, Qt::QueuedConnection);
      return;
    }
    if (taste == 8) {
      QMetaObject::invokeMethod(
          this, [this] { (void)print(); }, Qt::QueuedConnection);
      return;
    }
    if (taste == 11 && !pending && mayQuit()) {
      QMetaObject::invokeMethod(
          this, [this] { askQuit(); }, Qt::QueuedConnection);
      return;
    }
    if (taste == 9 && project_.machines.size() > 1) {
      // Counts from 1 and wraps round: with three machines, 1 % 3 + 1 is 2 and 3 % 3 + 1 is 1.
      int next = panelMachine_ % static_cast<int>(project_.machines.size()) + 1;
      QMetaObject::invokeMethod(
          this, [this, next] { selectMachine(next); }, Qt::QueuedConnection);
    } else if (taste == 3 && (panelLevel_ > 0 || (signIn() && signIn()->signedIn()))) {
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Where there is no sign-in, a level given at start can still be left, by setting it
            // to 0.
            if (StationSignIn* s = signIn())
              s->signOut();
            else
              setPasswordLevel(0);
          },
          Qt::QueuedConnection);
    } else if (taste == 3 && signIn()) {
      // Reached with level 0 and nobody signed in, since the branch before takes the other cases.
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (StationSignIn* s = signIn()) s->openDialog();
          },
          Qt::QueuedConnection);
    }
  };
}

// Each output is assigned once its number has been read, so a variable that holds none is reported
// and leaves the caller's value as it was. The callers rely on this: they pass in the current
// selection and go on with it.
void Station::readSelection(int& machine, int& level) {
  const VariableStore& store = host().store();
  for (auto [name, into] :
       {std::pair{names::kAktuelleMaschine, &machine}, std::pair{names::kPasswort, &level}}) {
    try {
      *into = store.held(name).toInt32();
    } catch (const Failure& f) {
      std::string what = std::string(name) + " holds no number: " + f.description;
      errors_->report(f.code, what, "Host", what, errors_->count() == 0);
    }
  }
}

// The old panel goes first, then the selection is read, then the new panel is made. If that fails,
// the error is reported and the station stands without a panel; the next selection event tries
// again, because scheduleRecreate also acts when there is none.
void Station::createPanel() {
  runtime_->nextTurn();
  destroyPanel();
  readSelection(panelMachine_, panelLevel_);
  auto created = runtime_->createPanel();
  if (!created) {
    const Error& e = created.error();
    errors_->report(0, e.message, e.file, e.text(), errors_->count() == 0);
    return;
  }
  panel_.show(std::move(*created));
  ++created_;
  attachView();
}

// Puts the new panel on screen. The footer is hooked and the panel's show and resize handlers run
// before marks, picture faults and set value follow are attached, so these meet a panel that has
// already set itself up. The view is refreshed after that, and its size then decides that of the
// stack and of the window.
void Station::attachView() {
  view_.reset(new PanelView(*panel_.get(), widgetFactories(), stack_.get()));
  view_->acted = [this] { afterEvent(); };
  hookFooterKeys();

  panel_->UserControl_Show();
  panel_->UserControl_Resize();
  marks_->attach(*panel_, *view_, designation());
  runtime_->pictureFaults().attach(*panel_, *view_);
  follow_->attach(
      *panel_, designation(),
      [this](const std::vector<SetValueFollow::Conflict>& c, SetValueFollow::Answer answer) {
        // A box closed without a choice, or nobody to ask: the PLC's value stands.
        messages_->ask(marks_->conflictText(c).toStdString(),
                       controlText("write_mine", "Write mine"),
                       controlText("keep_plc", "Keep the PLC's"),
                       [this, answer = std::move(answer)](bool mine) {
                         answer(mine);
                         afterEvent();
                       });
      });
  view_->refresh();
  // The panel's view takes the first place in the stack, before the screens' frame if there is
  // one.
  stack_->insertWidget(0, view_.get());
  stack_->setFixedSize(view_->size());
  // A screen that was open stays in front when the panel behind it is replaced.
  stack_->setCurrentWidget(shown_.empty() ? static_cast<QWidget*>(view_.get()) : screenFrame());
  setFixedSize(view_->size());
  placeBanner();
  followTimer();
  // The limit editor may be made only later, when first shown.
  connect(qApp, &QApplication::focusChanged, view_.get(), [this](QWidget* old, QWidget* now) {
    IniInputWidget* w = view_ ? view_->iniInput(false) : nullptr;
    if (!w) return;
    // Moving between the editor's own fields is no blur; just the step out of it counts.
    if (w->ownsFocus(old) && !w->ownsFocus(now)) {
      auto& ini = static_cast<IniInput&>(w->element());
      // Queued on the view, so that the call is dropped if the view goes first. That is what makes
      // the captured reference hold: destroyPanel ends the view before the panel that owns the
      // element.
      QMetaObject::invokeMethod(
          view_.get(),
          [this, &ini] {
            ini.blur();
            afterEvent();
          },
          Qt::QueuedConnection);
    }
  });
}

// Takes things down from the outside in. The timer stops, follow, marks and picture faults let go,
// the view is deleted, and the panel ends last, because all of them refer to it. With no panel
// there it does no harm, so createPanel calls it each time, the first included.
void Station::destroyPanel() {
  blink_.stop();
  if (follow_) follow_->detach();
  if (marks_) marks_->detach();
  runtime_->pictureFaults().detach();
  if (view_) {
    view_->hide();
    view_.reset();
  }
  panel_.end();
}

// Several selection events in one turn, say machine and level together, lead to one new panel: the
// first queues the call, the others find the flag set.
void Station::scheduleRecreate() {
  if (recreateQueued_) return;
  recreateQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        recreateQueued_ = false;
        if (messages_->holding()) {
          // Kept for onReleased, which schedules the call anew once the box is gone.
          recreateAfterMessage_ = true;
          return;
        }
        // Starts from the present selection and recreates the panel if the store differs from it.
        // A level that went from 0 to 5 and back to 0 before this runs leaves the panel standing,
        // with whatever was typed on it.
        int machine = panelMachine_, level = panelLevel_;
        readSelection(machine, level);
        if (!panel_ || machine != panelMachine_ || level != panelLevel_) createPanel();
      },
      Qt::QueuedConnection);
}

// Writes the variable and nothing more. panelMachine_ keeps its old value until createPanel reads
// the store.
void Station::selectMachine(int machine) {
  host().store().set(names::kAktuelleMaschine, Value::integer(static_cast<std::int16_t>(machine)));
}

void Station::setPasswordLevel(int level) {
  host().store().set(names::kPasswort, Value::integer(static_cast<std::int16_t>(level)));
}

void Station::pump() {
  // Changes wait in the channels, merged per variable, while a box is open.
  if (messages_ && messages_->holding()) return;
  // A wake-up that delivers nothing leaves the view alone.
  if (host().dispatcher().runPending() > 0) afterEvent();
}

// Closes an event of the panel, whether it came from values, a touch, the timer or an answered
// question. Follow, marks and picture faults go first, because the refresh draws what they have
// changed. Code that lets the panel act has to call this afterwards, or the screen shows the state
// from before.
void Station::afterEvent() {
  if (follow_) follow_->eventDone();
  if (marks_) marks_->eventDone();
  runtime_->pictureFaults().eventDone();
  if (view_) view_->refresh();
  followTimer();
  // The work of this event is done: what comes next looks at picture files again.
  runtime_->nextTurn();
}

// Carries the panel's timer over to the clock that drives it, since the panel's code may switch it
// or change its interval in an event.
void Station::followTimer() {
  if (!panel_) return;
  Timer& t = panel_->timer();
  if (t.enabled() && t.interval() > 0) {
    const std::chrono::milliseconds interval(t.interval());
    // A timer already running at the right interval is left alone. Restarting it after each event
    // would put the tick off again and again: at 500 ms, with values coming in every 200 ms, it
    // would not fire at all.
    if (!blink_.isActive() || blink_.interval() != interval) blink_.start(interval);
  } else {
    blink_.stop();
  }
}

// The state lives beside the error log: a log at data/errors.log gives the folder data. A path
// without a folder gives an empty string, and inStateFolder then returns the bare file name,
// relative to the working directory.
std::string Station::stateFolder() const {
  return std::filesystem::path(options_.errorLogPath.empty() ? ErrorLog::defaultPath()
                                                             : options_.errorLogPath)
      .parent_path()
      .string();
}

std::string Station::inStateFolder(const std::string& file) const {
  return (std::filesystem::path(stateFolder()) / file).string();
}

Result<void> Station::openBus() {
  mqtt::StationBus::Hooks h;
  h.log = [this](const std::string& text, bool) { errors_->note("MQTT", text, true); };
  // An edit can be pending for the shown machine alone, so a command for another machine is not
  // held up by it.
  h.operatorEditing = [this](const std::string& m) {
    return follow_ && follow_->editPending() && m == designation();
  };
  h.limits = [this](const std::string& m, mqtt::SetValueCommand::Config::Limits done) {
    host().limitsReader().read("Morvantis", m, alive_, std::move(done));
  };
  bus_ = MORVANTIS_TRY(mqtt::StationBus::start(host(), project_, std::move(h)));
  web::StationWeb::Hooks w;
  w.log = [this](const std::string& text, bool) { errors_->note("Web", text, true); };
  w.limits = [this](const std::string& m) { return host().limitsReader().readNow("Morvantis", m); };
  // Without events the event and alarm hooks stay unset.
  if (StationEvents* e = events()) {
    w.events = &e->log();
    w.textOf = [e](const Event& x) { return e->textOf(x); };
    w.alarms = e->alarmEngine();
    w.listenAlarms = [e](std::function<void()> changed) { return e->listen(std::move(changed)); };
    w.acknowledge = [e](std::size_t rule, const std::string& user) {
      return e->acknowledgeAlarmAs(rule, user);
    };
  }
  w.stateDatabase = inStateFolder("state.db");
  // The web's sign-in opens the station's users on a thread of its own.
  if (services_->signIn())
    w.openUsers = [c = services_->signInConfig(), &clock = host().clock()] {
      // The lambda carries its own copy of the configuration and no pointer to the station, since
      // it does not run on Qt's thread.
      return StationSignIn::openStore(c, clock);
    };
  web_ = MORVANTIS_TRY(web::StationWeb::start(host(), project_, std::move(w)));
  return {};
}

TagRange Station::fieldTarget(const VarIn& field) const {
  // A set-point field stands for its set value at the shown machine's PLC.
  auto m = static_cast<std::size_t>(panelMachine_ - 1);
  // The check for less than 1 comes before the index is used: machine 0 would turn into a huge
  // unsigned number. An unknown machine gives an empty range, as does a field that is none of the
  // six set points.
  if (panelMachine_ < 1 || m >= project_.machines.size()) return {};
  for (int k = 1; k <= 6; ++k)
    if (field.variablenName() == names::sollwertFeld(k))
      return runtime_->host().typeOf(names::sollwert(project_.machines[m].designation, k));
  return {};
}

std::vector<PlcLink> Station::machineLinks(int machine) const {
  std::vector<PlcLink> all = runtime_->host().links();
  if (all.empty() || machine < 1) return {};
  // The PLCs that carry the machine's status bytes and set values.
  auto m = static_cast<std::size_t>(machine - 1);
  if (m >= project_.machines.size()) return {};
  const std::string& bez = project_.machines[m].designation;
  std::vector<std::string> names;
  // Twelve names in all: three channels with two status bytes each, then six set values.
  for (auto kanal : {names::Kanal::Eingang, names::Kanal::Ausgang, names::Kanal::Merker})
    for (int k = 1; k <= 2; ++k) names.push_back(names::status(bez, kanal, names::Glied::Ist, k));
  for (int k = 1; k <= 6; ++k) names.push_back(names::sollwert(bez, k));
  std::vector<PlcLink> mine;
  for (const std::string& n : names) {
    // A name that no PLC carries is passed over. Each PLC is listed once, however many of the
    // names it serves, in the order in which the names first lead to it.
    std::string plc = runtime_->host().plcOf(n);
    if (plc.empty()) continue;
    for (const PlcLink& l : all)
      if (l.plc == plc &&
          std::none_of(mine.begin(), mine.end(), [&](const PlcLink& x) { return x.plc == plc; }))
        mine.push_back(l);
  }
  return mine;
}

void Station::linkChanged(const PlcLink& l) {
  std::string where = "PLC " + l.plc + " (" + l.address + ")";
  if (l.online) {
    errors_->note("Link", where + " online again", true);
  } else {
    std::string what = where + " offline: " + l.cause;
    errors_->report(failures::kReadFailed, what, "Link", what, errors_->count() == 0);
  }
  // The parts are checked because a link can change while the station is still being put together,
  // with the bus not yet open.
  if (marks_) marks_->linkChanged(l);
  if (bus_) bus_->linkChanged(l);
  // What the panel read at activation may be old or missing.
  if (follow_ && l.online) follow_->linkBack(l.plc);
  if (view_) view_->refresh();
  refreshHeader();
}

// Machines count from 1 and the list from 0, so machine 1 is entry 0. A number outside the list
// gives an empty designation, which callers have to expect.
std::string Station::designation() const {
  if (panelMachine_ < 1 || static_cast<std::size_t>(panelMachine_) > project_.machines.size())
    return {};
  return project_.machines[static_cast<std::size_t>(panelMachine_ - 1)].designation;
}

// Asks the panel for two of its own state variables by name. One that is missing, or holds
// something other than a plain value, counts as no change.
bool Station::changePending() const {
  if (!panel_) return false;
  for (const char* name : {"okEscAktiv", "werteGeaendert"}) {
    std::optional<Property> p = panel_->state(name, std::nullopt, {});
    const Value* v = p ? std::get_if<Value>(&*p) : nullptr;
    if (v && v->toBool()) return true;
  }
  return false;
}

// Key 0 stands for no key: a screen added with it is opened by its id and matches no touch.
const Station::ScreenEntry* Station::screenOnKey(int k) const {
  // A later screen on a key takes it from an earlier one.
  for (auto s = screens_.rbegin(); s != screens_.rend(); ++s)
    if (s->footerKey == k && k != 0) return &*s;
  return nullptr;
}

// Has to agree with what hookFooterKeys and the panel's handler do, because the footer asks here
// whether a key works.
bool Station::keyWorks(int k) const {
  if (screenOnKey(k)) return true;
  switch (k) {
    case 3:  // sign-in, or sign-out from a level given at start
      return signIn() || panelLevel_ > 0;
    case 4:  // the panel's limit editing
      return panelLevel_ == 5;
    case 8:
      return true;
    case 9:
      return project_.machines.size() > 1;
    case 10:  // the panel's send and OK
      return true;
    case 11:  // cancel, else quit
      return changePending() || mayQuit();
    default:
      return false;
  }
}

// Turns a message of the panel into the operator's language. The marks get the first try, then the
// two file messages, then the plant database's; a text that none of them knows comes back
// unchanged. listenToHost compares the result with the original to decide whether the original
// goes on record.
std::string Station::wordPanelMessage(const std::string& text) {
  std::string shown = marks_->message(text);
  if (shown != text) return shown;
  // The panel's file messages, with the file as the maintainer's detail.
  static constexpr struct {
    const char *before, *after, *key, *fallback;
  } files[] = {
      {"Picture '", "' can not be loaded !", "picture_missing", "A picture cannot be loaded"},
      {"File '", "' can not be loaded !", "file_missing", "A file cannot be loaded"}};
  for (const auto& f : files) {
    // The strict comparison demands at least one character between the quotes. From "Picture
    // 'a.bmp' can not be loaded !" the 9 characters before and the 21 after are cut, which leaves
    // a.bmp under the translated sentence.
    const std::string b = f.before, a = f.after;
    if (text.size() > b.size() + a.size() && text.compare(0, b.size(), b) == 0 &&
        text.compare(text.size() - a.size(), a.size(), a) == 0)
      return (controlText(f.key, f.fallback) + QStringLiteral("\n\n") +
              QString::fromStdString(text.substr(b.size(), text.size() - b.size() - a.size())))
          .toStdString();
  }
  // The plant database's news on a save, with its English words (the server's
  // reason among them) as the maintainer's detail.
  static constexpr struct {
    const char *start, *key, *fallback;
  } plant[] = {
      {"Limits not saved: the plant database is offline", "plant_not_saved",
       "Limits not saved: the plant database is offline"},
      {"Saving not confirmed: ", "plant_save_unconfirmed",
       "Saving not confirmed: the plant database may still store the limits. Load the presets "
       "again once it answers."}};
  // rfind with position 0 tests for a beginning and nothing else, so the server's reason may
  // follow freely.
  for (const auto& p : plant)
    if (text.rfind(p.start, 0) == 0)
      return (controlText(p.key, p.fallback) + QStringLiteral("\n\n") +
              QString::fromStdString(text))
          .toStdString();
  return text;
}

AlarmWords Station::alarmWords() const {
  return AlarmWords{[this](const char* k, const char* f) { return controlText(k, f); }};
}

// Called for each new view. The banner is a child of the view and goes with it, unlike the frame's
// banner, which lasts.
void Station::placeBanner() {
  if (!events() || !events()->alarmEngine() || !view_) return;
  // Under the header, over the panel's top; the screens have a place of their own.
  auto* banner = new AlarmBanner(*events(), alarmWords(), view_.get());
  // QRect's bottom is the last row inside: a header 60 high at the top has bottom 59, so the
  // banner starts at 60.
  const int top = view_->header() ? view_->header()->geometry().bottom() + 1 : 0;
  banner->setGeometry(0, top, view_->width(), touchTarget(this));
  banner->onOpen = [this] {
    QMetaObject::invokeMethod(
        this, [this] { showScreen("alarms"); }, Qt::QueuedConnection);
  };
  banner->refresh();
  banner_ = banner;
}

// Gives the banner the operator has in front: the frame's while a screen is shown, else the
// panel's. Either may be null.
AlarmBanner* Station::banner() const {
  if (!shown_.empty()) return frame_ ? frame_->banner() : nullptr;
  return banner_;
}

EventWords Station::eventWords() const {
  EventWords w;
  w.text = [this](const char* k, const char* f) { return controlText(k, f); };
  // An event may name a set value in full or by the journal's short field, so both are compared,
  // for each machine. A tag that matches neither gives an empty caption.
  w.captionOf = [this](const std::string& tag) {
    for (const SimulatedMachine& m : project_.machines)
      for (int k = 1; k <= 6; ++k) {
        const std::string full = names::sollwert(m.designation, k);
        if (tag == full || tag == WriteJournal::fieldOf(full)) return marks_->caption(k);
      }
    return QString();
  };
  return w;
}

QString Station::keyCaption(int k) const {
  // Only where the station, not the panel, decides what the key does.
  if (k == 3 && signIn() && !screenOnKey(3))
    return signIn()->signedIn() || panelLevel_ > 0 ? controlText("sign_out", "Sign out")
                                                   : controlText("sign_in", "Sign in");
  // The caption changes with the key's work: as long as a change is pending, key 11 cancels, and
  // the word for closing would mislead.
  if (k == 11 && !changePending() && mayQuit() && !screenOnKey(11))
    return controlText("close_station", "Close the station");
  return {};
}

// Adding an id that is already there replaces its key and maker but keeps its place in the list.
// The place counts, because the later of two screens on one key wins it.
void Station::addScreen(std::string id, int footerKey,
                        std::function<Screen*(QWidget* parent)> make) {
  for (ScreenEntry& s : screens_)
    if (s.id == id) {
      s.footerKey = footerKey;
      s.make = std::move(make);
      return;
    }
  screens_.push_back({std::move(id), footerKey, std::move(make), nullptr});
  // The key's face follows: a key with a screen works.
  if (view_ && view_->footer()) view_->footer()->refreshKeys();
}

// A screen is made when first shown and then kept, so showing it again merely refreshes it. An
// unknown id or a maker that returns null gives false and leaves what is shown as it was.
bool Station::showScreen(const std::string& id) {
  auto entry = std::find_if(screens_.begin(), screens_.end(),
                            [&](const ScreenEntry& s) { return s.id == id; });
  if (entry == screens_.end()) return false;
  if (!entry->made) {
    entry->made = entry->make(screenFrame()->area());
    if (!entry->made) return false;
  }
  shown_ = id;
  entry->made->refresh();
  screenFrame()->present(entry->made);
  stack_->setCurrentWidget(frame_);
  return true;
}

// Without a view, as after a panel that could not be made, this just forgets the screen.
void Station::showPanel() {
  shown_.clear();
  if (view_) {
    stack_->setCurrentWidget(view_.get());
    afterEvent();
  }
}

std::vector<std::string> Station::screenIds() const {
  std::vector<std::string> ids;
  for (const ScreenEntry& s : screens_) ids.push_back(s.id);
  return ids;
}

Screen* Station::shownScreen() const {
  // The frame is there whenever shown_ is set, since showScreen calls screenFrame first.
  return shown_.empty() ? nullptr : frame_->screen();
}

QString Station::user() const {
  return services_->user();
}

// Reads the typed values from the panel itself, so it has to run before the queued recreation
// replaces that panel.
void Station::toldIdleSignOut() {
  // Said after the fact: the values typed but not sent go with the sign-out.
  QStringList dropped;
  if (changePending() && panel_)
    for (int k = 1; k <= 6; ++k) {
      Element* e = panel_->element("Sollwert", k);
      if (!e || e->kind() != ElementKind::VarIn) continue;
      const Value typed = static_cast<VarIn&>(*e).Wert();
      // A field counts as dropped when it differs from the value held for the shown machine. If
      // its value cannot be turned into text, the caption alone is listed.
      if (typed != host().store().held(names::sollwert(designation(), k))) try {
          dropped << marks_->caption(k) + QStringLiteral(" = ") +
                         QString::fromStdString(typed.toString());
        } catch (const Failure&) {
          dropped << marks_->caption(k);
        }
    }
  QString told = controlText("idle_signed_out", "Signed out after idle time");
  if (!dropped.isEmpty())
    told += QLatin1Char('\n') + controlText("idle_dropped", "Change not sent, dropped: %1")
                                    .arg(dropped.join(QStringLiteral("; ")));
  messages_->show(told.toStdString(), {}, MessagePresenter::Kind::Information);
}

void Station::askQuit() {
  messages_->ask(controlText("quit_ask", "Close the station?").toStdString(),
                 controlText("yes", "Yes"), controlText("no", "No"), [this](bool yes) {
                   if (yes) close();
                 });
}

// Saves the shown screen or the panel as a PDF and then, if the project names a printer, prints it
// too. The result speaks of the file alone: it holds the path even when the printer failed, which
// the operator learns from the message.
Result<std::string> Station::print() {
  // The clock's wall time is divided by 1000 to get the milliseconds Qt wants: 5,000,000 becomes
  // 5,000, five seconds.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_.wallNow() / 1000);
  PdfPages::Header h;
  h.station = QSysInfo::machineHostName();
  h.machine = QString::fromStdString(designation());
  h.user = user();
  h.time = now;
  Screen* screen = shownScreen();
  h.title = screen ? screen->title() : controlText("panel", "Machine status");
  h.stationWord = controlText("station", "Station");
  h.machineWord = controlText("machine", "Machine");
  h.userWord = controlText("user", "User");
  h.pageWord = controlText("page", "Page");
  h.direction = layoutDirection();

  // Taken once, so that file and paper show the same picture. A screen draws itself instead and
  // needs none.
  const QImage panelPicture = screen ? QImage() : view_ ? view_->grab().toImage() : QImage();
  // A panel wider than high goes on a landscape page. With a screen the picture is empty, 0 by 0,
  // and the orientation keeps its default.
  if (panelPicture.width() > panelPicture.height()) h.orientation = QPageLayout::Landscape;
  auto draw = [&](PdfPages& pages) {
    if (screen)
      screen->print(pages);
    else
      pages.drawPicture(panelPicture);
  };
  // One file per print, named by what and when, never over an earlier one.
  std::filesystem::path folder = std::filesystem::path(stateFolder()) / "prints";
  std::string stem = (shown_.empty() ? std::string("panel") : shown_) + "-" +
                     now.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
  std::filesystem::path file = folder / (stem + ".pdf");
  // With an error code exists does not throw; a folder that cannot be read counts as no such file,
  // and the loop ends. A second print within the same second gets "-2" at the end of its name.
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(file, ec); ++n)
    file = folder / (stem + "-" + std::to_string(n) + ".pdf");

  // Called on the spot, the lambda gives MORVANTIS_TRY something to return from. An error lands in
  // written, and print goes on to tell the operator instead of leaving early.
  auto written = [&]() -> Result<std::string> {
    auto pages = MORVANTIS_TRY(PdfPages::create(file.string(), h));
    draw(*pages);
    MORVANTIS_TRY_VOID(pages->finish());
    return file.string();
  }();
  QString told;
  bool failed = !written;
  if (!written) {
    // The reason is the system's: a second line, for whoever looks after the station.
    told = controlText("print_failed", "Not printed: %1")
               .arg(QStringLiteral("\n\n") + QString::fromStdString(written.error().text()));
  } else {
    told = controlText("saved", "Saved as %1").arg(QString::fromStdString(file.string()));
    if (!project_.printer.empty()) {
      QString name = QString::fromStdString(project_.printer);
      QPrinter printer(QPrinter::HighResolution);
      printer.setPrinterName(name);
      Result<void> printed = [&]() -> Result<void> {
        // The name is read back after it was set, so that a printer the system does not know leads
        // to a message and not to paper elsewhere.
        if (!printer.isValid() || printer.printerName() != name)
          return Error::of("the printer " + project_.printer + " is not known here");
        auto pages = MORVANTIS_TRY(PdfPages::onPrinter(printer, h));
        draw(*pages);
        return pages->finish();
      }();
      failed = !printed;
      // The file is saved by now, so a printer's failure keeps the line that says where. Passing
      // both values in one arg call fills both places in one pass, so a percent sign and digit
      // inside the error text are not taken for a place.
      told = printed ? told + QLatin1Char('\n') +
                           controlText("printed", "Sent to the printer %1").arg(name)
                     : controlText("not_printed", "Not printed on %1: %2")
                           .arg(name, QStringLiteral("\n\n") + told + QLatin1Char('\n') +
                                          QString::fromStdString(printed.error().text()));
    }
  }
  errors_->note("Print", told.toStdString(), true);
  messages_->show(told.toStdString(), {},
                  failed ? MessagePresenter::Kind::Error : MessagePresenter::Kind::Information);
  return written;
}

QImage Station::grabPanel() {
  return grab().toImage();
}

}  // namespace morvantis::hmi
