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
#include <exception>
#include <filesystem>
#include <utility>

#include "hosts/hmi/cached_decoder.h"
#include "hosts/hmi/font_warm_up.h"
#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/panel_view.h"
#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/screen.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/screens/station_screens.h"
#include "hosts/hmi/turn_services.h"
#include "panel/names.h"
#include "platform/failure.h"
#include "runtime/channels/channel_file.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station/audit/write_journal.h"

namespace morvantis::hmi {

// The standard host with decoded pictures kept while their files stay, and
// names resolved once per turn of work and kept while the tree stays.
class HmiHost : public StandardHost {
 public:
  explicit HmiHost(Config config) : StandardHost(std::move(config)) {}
  PictureDecoder& pictures() override { return cached_; }
  std::unique_ptr<Services> createServices() override {
    std::shared_ptr<TreeNames> names = treeNames();
    if (!kept_ || kept_->names() != names) kept_ = std::make_shared<KeptNames>(names);
    return std::make_unique<TurnServices>(StandardHost::createServices(), turn_, kept_);
  }
  void nextTurn() {
    ++turn_;
    cached_.nextTurn();
    if (kept_) kept_->nextTurn();
  }

 private:
  bool look(const std::string& fullPath, struct stat& st) const {
    return kept_ ? kept_->look(fullPath, st) : ::stat(fullPath.c_str(), &st) == 0;
  }

  std::shared_ptr<KeptNames> kept_;
  CachedDecoder cached_{StandardHost::pictures(),
                        [this](const std::string& p, struct stat& st) { return look(p, st); }};
  std::uint64_t turn_ = 1;
};

Result<std::unique_ptr<Station>> Station::create(const Project& project, const Options& options) {
  FontWarmUp fonts;
  std::unique_ptr<Station> s(new Station(project, options));
  MORVANTIS_TRY_VOID(s->wireRuntime());
  s->installHostCallbacks();
  s->openJournal();
  s->startHistory();
  MORVANTIS_TRY_VOID(s->openSignIn());
  s->openEvents();
  s->backWord_ = s->controlText("back", "Back");
  s->printWord_ = s->controlText("print", "Print");
  addStationScreens(*s);
  s->createPanel();
  return s;
}

Station::Station(const Project& project, const Options& options)
    : project_(project),
      options_(options),
      blink_(options.clock ? *options.clock : Clock::steady()) {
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
  // The panel's view (made anew with each panel) or the frame of one screen.
  stack_ = new QStackedWidget(this);
}

ScreenFrame* Station::screenFrame() {
  if (frame_) return frame_;
  frame_ = new ScreenFrame(stack_);
  stack_->addWidget(frame_);
  frame_->onBack = [this] { showPanel(); };
  frame_->onPrint = [this] { (void)print(); };  // the operator is told either way
  frame_->setWords(backWord_, printWord_);
  return frame_;
}

Station::~Station() {
  // Screens go while the runtime they may hold on to is still there.
  for (ScreenEntry& s : screens_) delete std::exchange(s.made, nullptr);
  events_.reset();
  signIn_.reset();
  history_.reset();
  if (!runtime_) return;
  host().disconnect();
  destroyPanel();
  follow_.reset();
  marks_.reset();
  if (machineToken_) host().store().unsubscribe(machineToken_);
  if (levelToken_) host().store().unsubscribe(levelToken_);
}

HmiHost& Station::hmiHost() {
  return static_cast<HmiHost&>(host());
}

QString Station::controlText(const char* key, const char* fallback) const {
  std::string k = std::string("@Controls.") + key;
  const LanguageTexts& t = runtime_->host().texts();
  if (t.has(k)) return QString::fromStdString(t.text(k));
  // Told like the panel's own missing texts, so that checks of a language find it.
  if (t.onMissing) t.onMissing(k);
  return QString::fromUtf8(fallback);
}

Result<void> Station::wireRuntime() {
  StandardHost::Config config;
  config.root = project_.tree;
  config.permission = project_.permission;
  config.twipsX = config.twipsY = 15;
  config.pictures = PixelLayout::Premultiplied;  // drawn as decoded, without a copy
  auto host = std::make_unique<HmiHost>(config);
  if (project_.database) {
    // The last loaded presets are kept beside the error log, in the state folder.
    const std::string state = stateFolder();
    std::error_code ec;
    std::filesystem::create_directories(state, ec);
    host->useDatabase(*project_.database, state);
    host->onPlantStatus = [this](const std::string& text) {
      plantNotice_ = QString::fromStdString(text);
      if (view_ && view_->header()) view_->header()->refresh();
    };
  }

  const ProjectLanguage* language = project_.findLanguage(project_.language);
  if (!language)
    return Error::in(project_.file,
                     "the language \"" + project_.language + "\" is not in the project");
  host->texts() = MORVANTIS_TRY(loadLanguage(*language));
  definePanelVariables(*host);

  PanelRuntime::Wiring wiring;
  wiring.modulePath = options_.modulePath.empty() ? project_.module : options_.modulePath;
  try {
    if (project_.simulated) {
      SimulatedPlcConfig sim;
      sim.machines = project_.machines;
      sim.pace = project_.pace;
      sim.linkDropEvery = project_.linkDropEvery;
      sim.outageMachine = project_.outageMachine;
      sim.outageEvery = project_.outageEvery;
      sim.outageCycles = project_.outageCycles;
      sim.faultEvery = project_.faultEvery;
      sim.faultCycles = project_.faultCycles;
      auto plc = std::make_shared<SimulatedPlc>(sim, host->dispatcher());
      simulated_ = plc.get();
      wiring.channel = plc;
    } else {
      wiring.channel = MORVANTIS_TRY(loadChannelFile(project_.channelFile, host->dispatcher()));
    }
  } catch (const std::exception& e) {
    return Error::of(e.what());
  }
  // The channel's thread posts; the pump runs on Qt's, once per batch (the
  // dispatcher wakes it once until the pump takes what waits).
  wiring.wakeUp = [this] {
    QMetaObject::invokeMethod(
        this, [this] { pump(); }, Qt::QueuedConnection);
  };
  runtime_ = MORVANTIS_TRY(PanelRuntime::start(std::move(host), std::move(wiring)));
  return {};
}

void Station::definePanelVariables(StandardHost& host) {
  VariableStore& s = host.store();
  s.set(names::kOcxName, Value(""));
  s.set(names::kAufloesung, Value::integer(static_cast<std::int16_t>(project_.screenWidth)));
  s.set(names::kAktuelleMaschine, Value::integer(static_cast<std::int16_t>(project_.machine)));
  s.set(names::kPasswort, Value::integer(static_cast<std::int16_t>(project_.passwordLevel)));
  s.set(names::kArabisch, Value::boolean(host.texts().rightToLeft));
  s.set(names::kMaschinenanzahl,
        Value::integer(static_cast<std::int16_t>(project_.machines.size())));
  for (std::size_t i = 0; i < project_.machines.size(); ++i) {
    auto m = static_cast<std::int16_t>(i + 1);
    s.set(names::maschinenbez(m), Value(project_.machines[i].designation));
    s.set(names::kurvenAnzahl(m),
          Value::integer(static_cast<std::int16_t>(project_.machines[i].cams)));
  }
  for (const auto& [name, value] : project_.variables) s.set(name, value);
}

void Station::installHostCallbacks() {
  StandardHost& h = host();
  QApplication::setLayoutDirection(h.texts().rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  setLayoutDirection(QApplication::layoutDirection());

  errors_ = std::make_unique<ErrorLog>(options_.errorLogPath.empty() ? ErrorLog::defaultPath()
                                                                     : options_.errorLogPath);
  errors_->onReport = [this] {
    if (view_ && view_->header()) view_->header()->refresh();
  };
  h.errorSink = errors_.get();
  MessagePresenter::Texts texts;
  texts.repeats = [this](int n) { return controlText("repeats", "(%1 times)").arg(n); };
  messages_ = std::make_unique<MessagePresenter>(options_.messages, this, std::move(texts));
  messages_->onMessage = [this](const std::string& text) { errors_->message(text); };
  messages_->onReleased = [this] {
    // What waited while the box held the panel, then what the panel did on it.
    pump();
    afterEvent();
    if (std::exchange(recreateAfterMessage_, false)) scheduleRecreate();
  };
  marks_ = std::make_unique<ValueMarks>(
      h, [this](const char* k, const char* f) { return controlText(k, f); });
  follow_ = std::make_unique<SetValueFollow>(h);
  follow_->onFollowed = [this](int k) { marks_->read(follow_->plcName(k)); };
  h.onLinkChanged = [this](const PlcLink& l) { linkChanged(l); };
  h.onWriteResult = [this](const std::string& name, const Value&, const std::string& error) {
    marks_->writeResult(name, error);
  };
  h.onRead = [this](const std::string& name, const Value&) { marks_->read(name); };
  h.onMessageBox = [this](const std::string& text, const std::string& title) {
    std::string shown = marks_->message(text);
    // The panel's own words stay on record beside what the operator read.
    if (shown != text) errors_->message(text);
    messages_->show(shown, title);
  };
  h.onFocus = [this](Element& e) {
    if (e.kind() != ElementKind::IniInput) return;
    // Outside the element's event: Qt's focus change may call back into it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (view_ && view_->iniInput()) view_->iniInput()->takeFocus();
        },
        Qt::QueuedConnection);
  };
  h.onWritten = [this](const std::string& name, const Value&) {
    if (name == names::kAktuelleMaschine || name == names::kPasswort) scheduleRecreate();
  };
  VariableStore& store = h.store();
  machineToken_ =
      store.subscribe(names::kAktuelleMaschine, [this](const Value&) { scheduleRecreate(); });
  levelToken_ = store.subscribe(names::kPasswort, [this](const Value&) { scheduleRecreate(); });

  h.onAmbiguousName = [this](const std::string& m) {
    errors_->report(53, m, "Pictures", m, errors_->count() == 0);
  };
  std::shared_ptr<Services> services = h.createServices();
  footerPictures_ = std::make_unique<FooterPictures>(
      [services](const std::string& rel) { return services->PfadHolen(rel); }, h.pictures());
  footerPictures_->onFailure = [this](const std::string& m) {
    errors_->report(53, m, "Footer", m, errors_->count() == 0);
  };

  blink_.onTimeout = [this] {
    if (messages_->holding()) return;
    if (panel_ && panel_->timer().enabled()) panel_->timer().tick();
    afterEvent();
  };
}

PanelView::Companions Station::widgetFactories() {
  PanelView::Companions c;
  c.header = [this](Element& e, QWidget* parent) {
    auto* h = new HeaderWidget(e, parent);
    h->designation = [this] {
      Value v = host().store().held(names::maschinenbez(static_cast<std::int16_t>(panelMachine_)));
      return v.isString() ? QString::fromStdString(v.toString()) : QString();
    };
    // Without an event list the reports are what there is to count.
    h->alarms = [this] { return events_ ? events_->unacknowledged() : errors_->count(); };
    h->wrongNow = [this] { return events_ && events_->wrongNow(); };
    h->notice = [this] {
      QStringList notes;
      for (const QString& n : {plantNotice_, journalNotice_})
        if (!n.isEmpty()) notes << n;
      return notes.join(QStringLiteral("  \u2022  "));
    };
    h->links = [this] { return machineLinks(); };
    h->user = [this] { return signIn_ ? signIn_->user() : QString(); };
    h->onlineWord = controlText("online", "online");
    h->offlineWord = controlText("offline", "offline");
    return h;
  };
  c.footer = [this](Element& e, QWidget* parent) {
    auto* f = new FooterWidget(static_cast<Footer&>(e), *footerPictures_, parent);
    f->works = [this](int k) { return keyWorks(k); };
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
      int next = panelMachine_ % static_cast<int>(project_.machines.size()) + 1;
      QMetaObject::invokeMethod(
          this, [this, next] { selectMachine(next); }, Qt::QueuedConnection);
    } else if (taste == 3 && (panelLevel_ > 0 || (signIn_ && signIn_->signedIn()))) {
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (signIn_)
              signIn_->signOut();
            else
              setPasswordLevel(0);
          },
          Qt::QueuedConnection);
    } else if (taste == 3 && signIn_) {
      QMetaObject::invokeMethod(
          this, [this] { signIn_->openDialog(); }, Qt::QueuedConnection);
    }
  };
}

Result<void> Station::openSignIn() {
  if (!project_.signIn) return {};
  StationSignIn::Config c;
  c.usersFile = project_.signIn->users;
  if (project_.database && project_.database->plant()) {
    c.plantDatabase = project_.database->target;
    c.stateFolder = stateFolder();
  }
  c.idleLogout = project_.signIn->idleLogout;
  c.clock = options_.clock;
  c.delay = options_.signInDelay;
  // Sign-ins and sign-outs go to the journal, and its later rows name the user.
  c.journal = host().journal();
  auto opened = StationSignIn::open(std::move(c), this);
  if (!opened) {
    // The panel still runs, at the project's level; nobody can sign in.
    const Error& e = opened.error();
    errors_->report(0, e.message, "Sign-in", e.text(), errors_->count() == 0);
    return {};
  }
  signIn_ = std::move(*opened);
  signIn_->text = [this](const char* k, const char* f) { return controlText(k, f); };
  signIn_->onLevel = [this](int level) { setPasswordLevel(level); };
  signIn_->onUser = [this] {
    if (view_ && view_->header()) view_->header()->refresh();
  };
  return {};
}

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

void Station::createPanel() {
  hmiHost().nextTurn();
  destroyPanel();
  readSelection(panelMachine_, panelLevel_);
  auto created = runtime_->createPanel();
  if (!created) {
    const Error& e = created.error();
    errors_->report(0, e.message, e.file, e.text(), errors_->count() == 0);
    return;
  }
  panel_ = std::move(*created);
  ++created_;
  attachView();
}

void Station::attachView() {
  view_ = new PanelView(*panel_, widgetFactories(), stack_);
  view_->acted = [this] { afterEvent(); };
  hookFooterKeys();

  panel_->UserControl_Show();
  panel_->UserControl_Resize();
  marks_->attach(*panel_, *view_, designation());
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
  stack_->insertWidget(0, view_);
  stack_->setFixedSize(view_->size());
  stack_->setCurrentWidget(shown_.empty() ? static_cast<QWidget*>(view_) : screenFrame());
  setFixedSize(view_->size());
  followTimer();
  // The limit editor may be made only later, when first shown.
  connect(qApp, &QApplication::focusChanged, view_, [this](QWidget* old, QWidget* now) {
    IniInputWidget* w = view_ ? view_->iniInput(false) : nullptr;
    if (!w) return;
    if (w->ownsFocus(old) && !w->ownsFocus(now)) {
      auto& ini = static_cast<IniInput&>(w->element());
      QMetaObject::invokeMethod(
          view_,
          [this, &ini] {
            ini.blur();
            afterEvent();
          },
          Qt::QueuedConnection);
    }
  });
}

void Station::destroyPanel() {
  blink_.stop();
  if (follow_) follow_->detach();
  if (marks_) marks_->detach();
  if (PanelView* v = view_) {
    // Deleting the view moves the focus, which the view's own handlers hear.
    view_ = nullptr;
    v->hide();
    delete v;
  }
  if (panel_) {
    panel_->UserControl_Terminate();
    panel_.reset();
  }
}

void Station::scheduleRecreate() {
  if (recreateQueued_) return;
  recreateQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        recreateQueued_ = false;
        if (messages_->holding()) {
          recreateAfterMessage_ = true;
          return;
        }
        int machine = panelMachine_, level = panelLevel_;
        readSelection(machine, level);
        if (!panel_ || machine != panelMachine_ || level != panelLevel_) createPanel();
      },
      Qt::QueuedConnection);
}

void Station::selectMachine(int machine) {
  host().store().set(names::kAktuelleMaschine, Value::integer(static_cast<std::int16_t>(machine)));
}

void Station::setPasswordLevel(int level) {
  host().store().set(names::kPasswort, Value::integer(static_cast<std::int16_t>(level)));
}

void Station::pump() {
  // Changes wait in the channels, merged per variable, while a box is open.
  if (messages_ && messages_->holding()) return;
  if (host().dispatcher().runPending() > 0) afterEvent();
}

void Station::afterEvent() {
  if (follow_) follow_->eventDone();
  if (marks_) marks_->eventDone();
  if (view_) view_->refresh();
  followTimer();
  // The work of this event is done: what comes next looks at picture files again.
  hmiHost().nextTurn();
}

void Station::followTimer() {
  if (!panel_) return;
  Timer& t = panel_->timer();
  if (t.enabled() && t.interval() > 0) {
    const std::chrono::milliseconds interval(t.interval());
    if (!blink_.isActive() || blink_.interval() != interval) blink_.start(interval);
  } else {
    blink_.stop();
  }
}

std::string Station::stateFolder() const {
  return std::filesystem::path(options_.errorLogPath.empty() ? ErrorLog::defaultPath()
                                                             : options_.errorLogPath)
      .parent_path()
      .string();
}

std::string Station::inStateFolder(const std::string& file) const {
  return (std::filesystem::path(stateFolder()) / file).string();
}

void Station::startHistory() {
  std::vector<std::string> machines;
  for (const auto& m : project_.machines) machines.push_back(m.designation);
  Clock& clock = options_.clock ? *options_.clock : host().dispatcher().clock();
  history_ = std::make_unique<StationHistory>(host().store(), machines, clock, project_.history,
                                              inStateFolder("state.db"), *errors_);
}

void Station::openEvents() {
  StationEvents::Config c;
  // Beside the journal, in the station's state database.
  c.file = inStateFolder("state.db");
  c.clock = options_.clock;
  c.user = [this] { return signIn_ ? signIn_->user() : QString(); };
  c.signInNeeded = [this] { return signIn_ && !signIn_->signedIn(); };
  events_ = StationEvents::open(host(), project_, *errors_, std::move(c));
  if (!events_) return;
  events_->listen([this] {
    if (view_ && view_->header()) view_->header()->refresh();
  });
}

void Station::openJournal() {
  StandardHost& h = host();
  h.onJournalState = [this](bool down, const std::string& why) {
    if (down) {
      QString text = controlText("journal_down", "The journal cannot be written") +
                     QStringLiteral(": ") + QString::fromStdString(why);
      journalNotice_ = controlText("journal_down", "The journal cannot be written");
      std::string t = text.toStdString();
      errors_->report(failures::kDatabase, t, "Journal", t, errors_->count() == 0);
      messages_->show(t, {});
    } else {
      journalNotice_.clear();
      errors_->note("Journal", "the journal is written again", true);
    }
    if (view_ && view_->header()) view_->header()->refresh();
  };
  // The alarm is the event log's (StandardHost); the log keeps the words.
  h.onPlantJournal = [this](const PlantJournalReport& r) {
    if (!r.problem.empty()) errors_->note("Plant journal", r.problem, true);
  };
  std::string file = project_.journalFile;
  if (file.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(stateFolder(), ec);
    file = inStateFolder("journal.db");
  }
  // A journal that does not open has been told through onJournalState.
  if (h.openWriteJournal(file, project_.journalRequired))
    h.journal()->setStation(QSysInfo::machineHostName().toStdString());
}

TagRange Station::fieldTarget(const VarIn& field) const {
  // A set-point field stands for its set value at the shown machine's PLC.
  auto m = static_cast<std::size_t>(panelMachine_ - 1);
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
  for (auto kanal : {names::Kanal::Eingang, names::Kanal::Ausgang, names::Kanal::Merker})
    for (int k = 1; k <= 2; ++k) names.push_back(names::status(bez, kanal, names::Glied::Ist, k));
  for (int k = 1; k <= 6; ++k) names.push_back(names::sollwert(bez, k));
  std::vector<PlcLink> mine;
  for (const std::string& n : names) {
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
  if (marks_) marks_->linkChanged(l);
  // What the panel read at activation may be old or missing.
  if (follow_ && l.online) follow_->linkBack(l.plc);
  if (view_) view_->refresh();
  if (view_ && view_->header()) view_->header()->refresh();
}

std::string Station::designation() const {
  if (panelMachine_ < 1 || static_cast<std::size_t>(panelMachine_) > project_.machines.size())
    return {};
  return project_.machines[static_cast<std::size_t>(panelMachine_ - 1)].designation;
}

bool Station::changePending() const {
  if (!panel_) return false;
  for (const char* name : {"okEscAktiv", "werteGeaendert"}) {
    std::optional<Property> p = panel_->state(name, std::nullopt, {});
    const Value* v = p ? std::get_if<Value>(&*p) : nullptr;
    if (v && v->toBool()) return true;
  }
  return false;
}

const Station::ScreenEntry* Station::screenOnKey(int k) const {
  // A later screen on a key takes it from an earlier one.
  for (auto s = screens_.rbegin(); s != screens_.rend(); ++s)
    if (s->footerKey == k && k != 0) return &*s;
  return nullptr;
}

bool Station::keyWorks(int k) const {
  if (screenOnKey(k)) return true;
  switch (k) {
    case 3:  // sign-in, or sign-out from a level given at start
      return signIn_ || panelLevel_ > 0;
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

void Station::showPanel() {
  shown_.clear();
  if (view_) {
    stack_->setCurrentWidget(view_);
    afterEvent();
  }
}

std::vector<std::string> Station::screenIds() const {
  std::vector<std::string> ids;
  for (const ScreenEntry& s : screens_) ids.push_back(s.id);
  return ids;
}

Screen* Station::shownScreen() const {
  return shown_.empty() ? nullptr : frame_->screen();
}

QString Station::user() const {
  return signIn_ ? signIn_->user() : QString();
}

void Station::askQuit() {
  messages_->ask(controlText("quit_ask", "Close the station?").toStdString(),
                 controlText("yes", "Yes"), controlText("no", "No"), [this](bool yes) {
                   if (yes) close();
                 });
}

Result<std::string> Station::print() {
  const QDateTime now = QDateTime::currentDateTime();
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

  const QImage panelPicture = screen ? QImage() : view_ ? view_->grab().toImage() : QImage();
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
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(file, ec); ++n)
    file = folder / (stem + "-" + std::to_string(n) + ".pdf");

  auto written = [&]() -> Result<std::string> {
    auto pages = MORVANTIS_TRY(PdfPages::create(file.string(), h));
    draw(*pages);
    MORVANTIS_TRY_VOID(pages->finish());
    return file.string();
  }();
  QString told;
  if (!written) {
    told = controlText("print_failed", "Not printed: %1")
               .arg(QString::fromStdString(written.error().text()));
  } else {
    told = controlText("saved", "Saved as %1").arg(QString::fromStdString(file.string()));
    if (!project_.printer.empty()) {
      QString name = QString::fromStdString(project_.printer);
      QPrinter printer(QPrinter::HighResolution);
      printer.setPrinterName(name);
      Result<void> printed = [&]() -> Result<void> {
        if (!printer.isValid() || printer.printerName() != name)
          return Error::of("the printer " + project_.printer + " is not known here");
        auto pages = MORVANTIS_TRY(PdfPages::onPrinter(printer, h));
        draw(*pages);
        return pages->finish();
      }();
      told += QStringLiteral("\n") +
              (printed ? controlText("printed", "Sent to the printer %1").arg(name)
                       : controlText("not_printed", "Not printed on %1: %2")
                             .arg(name, QString::fromStdString(printed.error().text())));
    }
  }
  errors_->note("Print", told.toStdString(), true);
  messages_->show(told.toStdString(), {});
  return written;
}

QImage Station::grabPanel() {
  return grab().toImage();
}

}  // namespace morvantis::hmi
