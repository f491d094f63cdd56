/*
 * Ties the panels' services to one variable store, one dispatcher and one choice of database.
 * Values come in through the connected PLC channels; writes leave through createVariableAccess,
 * which journals those to PLC variables and can refuse them while a required journal is down.
 * Journal rows, error reports and message boxes also feed the event list once openEventLog has
 * run. Outcomes from other threads are posted to the dispatcher before they touch the host's
 * state. What is created here often calls back into the host and must not outlive it.
 */
#include "hostkit/standard_host.h"

#include <thread>
#include <utility>

#include "controls/footer.h"
#include "controls/header.h"
#include "controls/ini_input.h"
#include "controls/input_mask.h"
#include "files/names/tree_names.h"
#include "files/services_object.h"
#include "panel/names.h"
#include "plant/plant_library.h"
#include "platform/failure.h"
#include "runtime/elements.h"
#include "runtime/variable_access.h"
#include "station/audit/limit_journal.h"
#include "station/audit/write_journal.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// Passes each error report to the event list first and then to the sink, which may be null; the
// listing happens either way.
class SinkErrorService : public ErrorService {
 public:
  SinkErrorService(ErrorSink* sink,
                   std::function<void(double, const std::string&, const std::string&)> listed)
      : sink_(sink), listed_(std::move(listed)) {}
  void ErrMessage(double& code, std::string& description, std::string& source,
                  const std::string& text, bool firstReport) override {
    listed_(code, description, text);
    if (sink_) sink_->report(code, description, source, text, firstReport);
  }
  void CloseMe() override {
    if (sink_) sink_->closeMe();
  }

 private:
  ErrorSink* sink_;
  std::function<void(double, const std::string&, const std::string&)> listed_;
};

// Keeps what the store held before each write, for the journal's old value:
// after the write the store may already hold the new one.
class HeldBeforeWrite : public RuntimeVariableAccess {
 public:
  explicit HeldBeforeWrite(VariableStore& store) : RuntimeVariableAccess(store), store_(store) {}
  Value VariableSchreiben(const std::string& name, const Value& value) override {
    // Read before the base class writes; afterwards the old value may be gone.
    before = store_.held(name);
    return RuntimeVariableAccess::VariableSchreiben(name, value);
  }
  // Holds the old value of the latest write only, so the write's result handler has to use it
  // before the next write.
  Value before;

 private:
  VariableStore& store_;
};

// The plant database's engine when its library cannot be loaded: the panel
// reports each opening as it reports a server that cannot be reached.
class UnavailableEngine : public DatabaseEngine {
 public:
  explicit UnavailableEngine(Error why) : why_(std::move(why)) {}
  // False makes callers such as readSetValueLimits pass the database's name instead of a path.
  bool opensFiles() const override { return false; }
  std::unique_ptr<Database> OpenDatabase(const std::string&) override {
    throw Failure(failures::kDatabase, why_.message, "PostgreSQL");
  }

 private:
  Error why_;
};

}  // namespace

StandardHost::StandardHost(Config config, Clock& clock)
    : config_(std::move(config)), clock_(clock), dispatcher_(clock), decoder_(config_.pictures) {
  defineSetpointVariables(store_);
}

StandardHost::~StandardHost() {
  // Reads under way end while what they post to exists.
  limitsReader_.reset();
  // Those registered with atEnd let go while the channels are still connected; disconnect stops
  // them afterwards.
  runAtEnd();
  disconnect();
  // Rows still queued are committed while all they report to exists.
  if (journal_) journal_->drain();
}

// One release is kept for each key: registering a key again replaces its function but keeps its
// place in the order.
void StandardHost::atEnd(const void* key, std::function<void()> release) {
  for (auto& [k, r] : atEnd_)
    if (k == key) {
      r = std::move(release);
      return;
    }
  atEnd_.emplace_back(key, std::move(release));
}

void StandardHost::runAtEnd() {
  // The list is taken out first, so a release that calls atEnd adds to a fresh list and not to the
  // one being walked. What it adds waits for another runAtEnd.
  auto due = std::exchange(atEnd_, {});
  for (auto& [key, release] : due) release();
}

void StandardHost::defineSetpointVariables(VariableStore& store) {
  // For k = 3 the name is Ch-1.intern_v<.i1_03>. It does not begin with "Ch1.", so isPlcVariable
  // keeps writes to it out of the journal.
  for (int k = 1; k <= 6; ++k) store.set("Ch-1.intern_v<.i1_0" + std::to_string(k) + ">", Value());
}

std::unique_ptr<VariableAccess> StandardHost::createVariableAccess() {
  auto access = std::make_unique<HeldBeforeWrite>(store_);
  // The plain pointer lets the result hook below reach the old value; the hook belongs to the
  // object it points to, so the two end together.
  HeldBeforeWrite* held = access.get();
  access->onRead = [this](const std::string& n, const Value& v) { onRead(n, v); };
  access->onWritten = [this](const std::string& n, const Value& v) { onWritten(n, v); };
  // Only a required journal can refuse, and only for PLC variables. The refusal is a thrown
  // Failure that carries the journal's reason.
  access->beforeWrite = [this](const std::string& n) {
    if (!journalRequired_ || !isPlcVariable(n)) return;
    if (const std::string why = requiredJournalRefusal(); !why.empty())
      throw Failure(failures::kWriteFailed, "Not written: " + why, "Journal");
  };
  access->onWriteResult = [this, held](const std::string& n, const Value& v, const std::string& e) {
    if (journal_ && isPlcVariable(n)) {
      // Queued before the write is reported: its row is on its way first.
      journal_->recordWrite(store_, n, v, e, held->before, committed());
    } else if (!journal_ && journalDown() && isPlcVariable(n)) {
      // No journal could be opened, so this row has nowhere to go and is counted as lost.
      ++journalRowsLost_;
    }
    onWriteResult(n, v, e);
  };
  return access;
}

// Returns why a PLC write must be refused, or an empty string if it may go out.
std::string StandardHost::requiredJournalRefusal() {
  // No write goes out whose row the journal would not take.
  if (journal_ && !journal_->committingOnWorker()) {
    if (auto ok = journal_->probe(); !ok)
      journalState(ok.error().message);
    else
      journalState({});
  } else if (journal_ && journalDown()) {
    // The window waits on no disk: the state the last commit left decides,
    // and a probe on the worker finds the journal back for the next write.
    journal_->probeQueued([this](const Result<void>& ok) {
      const std::string why = ok ? std::string() : ok.error().message;
      dispatcher_.post([this, why] { journalState(why); });
    });
  }
  // After a failed opening there is no journal to probe; the reason stored then is what refuses
  // here.
  if (!journalDown()) return {};
  return "the journal, which the project requires, cannot be written (" + journalDown_ + ")";
}

// Searching backwards from position 0 tests the prefix only: "Ch1.x" matches, "Ch-1.x" does not.
bool StandardHost::isPlcVariable(const std::string& name) {
  return name.rfind("Ch1.", 0) == 0;
}

// An empty reason means the journal works. A new reason while it is already down is stored for the
// refusal text but not told again.
void StandardHost::journalState(const std::string& why) {
  if (why == journalDown_) return;
  bool wasDown = journalDown();
  journalDown_ = why;
  // Told once when it goes down and once when it works again.
  if (wasDown != journalDown()) onJournalState(journalDown(), why);
}

Result<void> StandardHost::openWriteJournal(const std::string& path, bool required,
                                            WriteJournal::Options options) {
  // Set before opening, so that a required journal that fails to open still blocks PLC writes.
  journalRequired_ = required;
  journalPath_ = path;
  auto opened = WriteJournal::open(path, clock_, std::move(options));
  if (!opened) {
    journalState(opened.error().text());
    return std::move(opened).error();
  }
  journal_ = std::move(*opened);
  journalAppended_ = journal_->onAppend.listen([this](const WriteJournal::Entry& row) {
    // A row from another thread (a sign-in decided on a worker) is listed
    // on the runtime's.
    if (std::this_thread::get_id() != runtimeThread_)
      return dispatcher_.post([this, row] { appended(row); });
    appended(row);
  });
  sendJournalToPlant();
  return {};
}

void StandardHost::appended(const WriteJournal::Entry& row) {
  tellEvents(row);
  if (plantJournal_) plantJournal_->poke();
}

// Needs an open journal. Whether the outcome must be posted is settled now, when the row is handed
// over, and not when the commit ends.
WriteJournal::Committed StandardHost::committed() {
  return [this, posted = journal_->committingOnWorker()](const Result<void>& done) {
    if (!posted) return journalRowDone(done);
    dispatcher_.post([this, done] { journalRowDone(done); });
  };
}

// Needs both a plant database and an open journal. openWriteJournal and usePlantDatabase each call
// it, so they may come in either order and the later one starts the sending.
void StandardHost::sendJournalToPlant() {
  // The earlier sender ends before another starts on the same journal file; with no plant
  // database, sending simply stops.
  plantJournal_.reset();
  if (plantDatabase_.empty() || !journal_) return;
  auto started =
      startPlantJournal(plantDatabase_, journalPath_, [this](const PlantJournalReport& r) {
        dispatcher_.post([this, r] { plantJournalReported(r); });
      });
  if (started) {
    plantJournal_ = std::move(*started);
  } else {
    // A start that fails is reported like a running sender's problem, but directly, as this is
    // already the host's own call.
    PlantJournalReport r;
    r.problem = started.error().text();
    plantJournalReported(r);
  }
}

// The event list gets one alarm for each new problem: the same text reported three times running
// gives one entry. An empty problem resets this, so the same text is listed again later. The hook
// hears every report.
void StandardHost::plantJournalReported(const PlantJournalReport& r) {
  const bool changed = r.problem != plantJournalProblem_;
  plantJournalProblem_ = r.problem;
  if (changed && !r.problem.empty() && events_) {
    Event e;
    e.kind = Event::Kind::Report;
    e.alarm = true;
    e.source = "plant journal";
    e.text = "The station's journal no longer follows on the plant's: " + r.problem;
    eventStored(events_->add(std::move(e)));
  }
  onPlantJournal(r);
}

void StandardHost::connect(std::shared_ptr<PlcChannel> channel, std::function<void()> wakeUp) {
  // Woken before the channel's first value, so that none waits unseen.
  if (wakeUp) dispatcher_.setWakeUp(std::move(wakeUp));
  store_.attach(channel);
  // Watched before the channel starts, so that the first link state is journaled and told too.
  channel->watchLinks([this](const PlcLink& link) {
    WriteJournal::Entry e;
    e.action = link.online ? WriteJournal::kLinkBack : WriteJournal::kLinkLost;
    e.variable = link.plc;
    e.value = link.address;
    e.result = link.online ? "OK" : link.cause;
    journalRow(std::move(e));
    onLinkChanged(link);
  });
  channel->start(store_);
  channels_.push_back(std::move(channel));
}

std::vector<PlcLink> StandardHost::links() const {
  std::vector<PlcLink> all;
  for (const auto& channel : channels_)
    for (PlcLink& l : channel->links()) all.push_back(std::move(l));
  return all;
}

// The first channel that knows the name decides; an empty string means that none does.
std::string StandardHost::plcOf(const std::string& name) const {
  for (const auto& channel : channels_)
    if (std::string p = channel->plcOf(name); !p.empty()) return p;
  return {};
}

// A name no channel owns gets a default TagRange.
TagRange StandardHost::typeOf(const std::string& name) const {
  for (const auto& channel : channels_)
    if (channel->owns(name)) return channel->typeOf(name);
  return {};
}

void StandardHost::disconnect() {
  // Taken away first, so that nothing posted while the channels stop calls the old wake-up
  // function.
  dispatcher_.setWakeUp(nullptr);
  for (auto& channel : channels_) channel->stop();
  channels_.clear();
}

std::shared_ptr<TreeNames> StandardHost::treeNames() {
  // The names are kept until the configured root changes. Then a new object is made and given to
  // the decoder as well, while services created earlier keep the one they hold.
  if (!names_ || namesRoot_ != config_.root) {
    names_ = std::make_shared<TreeNames>(config_.root);
    namesRoot_ = config_.root;
    decoder_.readWhatIsFound(names_);
  }
  return names_;
}

std::unique_ptr<Services> StandardHost::createServices() {
  return std::make_unique<ServicesObject>(
      treeNames(), config_.permission,
      [this](const std::string& message) {
        // insert reports false for a text already in the set, so each message is told once in the
        // host's life. Refused names below share the same set.
        if (!ambiguityReported_.insert(message).second) return;
        onAmbiguousName(message);
      },
      [this](const std::string& message) {
        if (!ambiguityReported_.insert(message).second) return;
        onRefusedName(message);
      });
}

std::unique_ptr<ErrorService> StandardHost::SinkErrorServices::create() {
  return std::make_unique<SinkErrorService>(
      sink_, [&host = host_](double code, const std::string& description, const std::string& text) {
        host.reported(code, description, text);
      });
}

// Without an event list nothing is kept here; the sink still hears of the error through
// SinkErrorService.
void StandardHost::reported(double code, const std::string& description, const std::string& text) {
  if (!events_) return;
  Event e;
  e.kind = Event::Kind::Report;
  e.alarm = true;
  e.machine = shownMachine();
  e.source = reportProcedure(text);
  e.text = description + " (" + numberText(code) + ")";
  eventStored(events_->add(std::move(e)));
}

std::unique_ptr<ErrorService> StandardHost::createErrorService() {
  return errorServicesFront_ ? errorServicesFront_->create() : sinkServices_.create();
}

void StandardHost::usePlantDatabase(std::string conninfo, std::string stateFolder) {
  plantDatabase_ = std::move(conninfo);
  stateFolder_ = std::move(stateFolder);
  sendJournalToPlant();
  // Made now, so that its connection is made while the station starts and
  // the first activation does not wait for the sign-in.
  aheadEngine_.reset();
  aheadEngine_ = createStoringEngine();
}

void StandardHost::useDatabase(const DatabaseChoice& choice, std::string stateFolder) {
  if (choice.plant()) return usePlantDatabase(choice.target, std::move(stateFolder));
  // Clearing the connection is what selects SQLite in createStoringEngine and workerEngine. The
  // plant's journal sender and the engine made ahead go with it.
  plantDatabase_.clear();
  plantJournal_.reset();
  aheadEngine_.reset();
  sqliteFile_ = choice.target;
}

// The wrapper tells of limit changes that were stored, hence the "OK"; refused ones come in
// through journalRefusedLimit.
std::unique_ptr<DatabaseEngine> StandardHost::createDatabaseEngine() {
  return tellLimitChanges(createStoringEngine(),
                          [this](const LimitChange& c) { journalLimit(c, "OK"); });
}

void StandardHost::journalRefusedLimit(const LimitChange& c, const std::string& why) {
  journalLimit(c, why);
}

void StandardHost::journalLimit(const LimitChange& c, const std::string& result) {
  WriteJournal::Entry e;
  e.action = WriteJournal::kLimitChange;
  e.machine = c.machine;
  e.variable = c.variable;
  e.field = c.field;
  e.oldValue = c.oldValue;
  e.value = c.newValue;
  e.result = result;
  journalRow(std::move(e));
}

void StandardHost::journalRow(WriteJournal::Entry e) {
  // Without a journal the list still hears of links and limits.
  if (!journal_) return tellEvents(e);
  journal_->record(store_, std::move(e), committed());
}

// Each failed row is counted and told, whereas journalState speaks only when the journal goes down
// or comes back. One committed row is enough to mark it working.
void StandardHost::journalRowDone(const Result<void>& done) {
  if (done) return journalState({});
  ++journalRowsLost_;
  onJournalFailure(done.error().message);
  journalState(done.error().message);
}

// The database choice is copied into the factory, so a later useDatabase does not change a read
// already queued. The clock is still reached through the host, which is why the destructor ends
// the limits reader first.
std::function<std::unique_ptr<DatabaseEngine>()> StandardHost::workerEngine() {
  return [this, plant = plantDatabase_, folder = stateFolder_,
          file = sqliteFile_]() -> std::unique_ptr<DatabaseEngine> {
    if (plant.empty()) return makeSqliteEngine(file);
    PlantOptions o(clock_);
    o.conninfo = plant;
    o.stateFolder = folder;
    // A reader only: the station's own engine keeps the copy and tells the
    // plant's state.
    o.keepCopy = false;
    return plantEngine(std::move(o));
  };
}

SetValueLimitsReader& StandardHost::limitsReader() {
  if (!limitsReader_) limitsReader_ = std::make_unique<SetValueLimitsReader>(*this);
  return *limitsReader_;
}

std::unique_ptr<DatabaseEngine> StandardHost::createStoringEngine() {
  if (plantDatabase_.empty()) return makeSqliteEngine(sqliteFile_);
  // The engine made ahead is given away once; moving it out leaves the pointer null, so the next
  // call builds its own.
  if (aheadEngine_) return std::move(aheadEngine_);
  PlantOptions o(clock_);
  o.conninfo = plantDatabase_;
  o.stateFolder = stateFolder_;
  o.onStatus = [this](const PlantStatus& s) { onPlantStatus(s); };
  o.onSaveRefused = [this](const std::string& message) { messageBox(message, "Presets"); };
  // The panel loads and saves on the screen's thread: the server gets a
  // short wait there, the link reconnects on its own thread.
  o.answerBudget = kScreenAnswerBudget;
  return plantEngine(std::move(o));
}

// The result is never null: if the library cannot be loaded, the caller gets an engine that throws
// the reason at each opening.
std::unique_ptr<DatabaseEngine> StandardHost::plantEngine(PlantOptions options) {
  auto engine = loadPlantEngine(std::move(options));
  if (!engine) return std::make_unique<UnavailableEngine>(std::move(engine).error());
  return std::move(engine).value();
}

// Shows the text and lists it, folding repeats into one entry. The first showing adds an entry
// with count 1; the second amends it to the text followed by (2×). Repeats are recognised by title
// and final wording, so the same panel text in another wording is a new entry.
void StandardHost::messageBox(const std::string& panelText, const std::string& title) {
  const std::string text = wordMessage ? wordMessage(panelText) : panelText;
  const auto key = std::make_pair(title, text);
  if (auto kept = keptMessages_.find(key); events_ && kept != keptMessages_.end()) {
    KeptMessage& k = kept->second;
    auto counted =
        events_->amend(k.id, title, text + "  (" + std::to_string(++k.count) + "\u00d7)");
    if (!counted) onEventsFailure(counted.error().text());
    if (counted && *counted) return onMessageBox(text, title);
    // The entry could not be amended, so it is forgotten and the message is added as a new one
    // below. k must not be used after this.
    keptMessages_.erase(kept);
  }
  if (events_) {
    Event e;
    e.kind = Event::Kind::Message;
    e.machine = shownMachine();
    e.source = title;
    e.text = text;
    auto stored = events_->add(std::move(e));
    // Bounded: texts that carry changing detail would grow it without end.
    if (keptMessages_.size() >= 256) keptMessages_.clear();
    if (stored) keptMessages_[key] = {*stored, 1};
    eventStored(stored);
  }
  onMessageBox(text, title);
}

Result<void> StandardHost::openEventLog(const std::string& path, EventLog::Options options) {
  // Opened again on the same file: the list is that one, and those who
  // watch it keep watching.
  if (events_ && eventsPath_ == path) return {};
  // Earlier entries join the list on the runtime's thread once read.
  events_ = MORVANTIS_TRY(EventLog::open(path, clock_, options, [this](std::function<void()> join) {
    dispatcher_.post(std::move(join));
  }));
  eventsLoadFailed_ =
      events_->onFailure.listen([this](const std::string& why) { onEventsFailure(why); });
  eventsPath_ = path;
  keptMessages_.clear();  // their entries are the other list's
  journalEvents_.machineOf = [this](const WriteJournal::Entry& r) -> std::string {
    if (r.action == WriteJournal::kLinkLost || r.action == WriteJournal::kLinkBack) {
      // The first machine whose status the PLC carries, else the PLC's own name.
      for (std::int16_t m = 1; m <= 99; ++m) {
        // The search ends at the first number without a name, so machines are found only while
        // their numbers run on from 1 without a gap.
        Value bez = store_.held(names::maschinenbez(m));
        if (!bez.isString()) break;
        if (plcOf(names::status(bez.toString(), names::Kanal::Eingang, names::Glied::Ist, 1)) ==
            r.variable)
          return bez.toString();
      }
      return r.variable;
    }
    // Writes name the machine by its number.
    if (!r.machine.empty() && r.machine.find_first_not_of("0123456789") == std::string::npos &&
        r.machine.size() < 3) {
      Value bez = store_.held(names::maschinenbez(static_cast<std::int16_t>(std::stoi(r.machine))));
      if (bez.isString()) return bez.toString();
    }
    return {};
  };
  return {};
}

// Empty when no machine number is held or the number has no name; the event is then listed without
// a machine.
std::string StandardHost::shownMachine() const {
  Value m = store_.held(names::kAktuelleMaschine);
  if (!m.isNumeric()) return {};
  Value bez = store_.held(names::maschinenbez(static_cast<std::int16_t>(m.toInt32())));
  return bez.isString() ? bez.toString() : std::string();
}

// Trouble with the list is told through onEventsFailure and does not reach the caller, so
// journaling goes on.
void StandardHost::tellEvents(const WriteJournal::Entry& row) {
  if (!events_) return;
  std::string failure = journalEvents_.tell(*events_, row);
  if (!failure.empty()) onEventsFailure(failure);
}

void StandardHost::eventStored(const Result<std::int64_t>& stored) {
  if (!stored) onEventsFailure(stored.error().text());
}

// Servers, inputs and outputs all get the same store_, the one the PLC channels are attached to.
std::unique_ptr<VarServer> StandardHost::createVarServer(const std::string& name, int index) {
  return std::make_unique<RuntimeVarServer>(store_, name, index);
}
std::unique_ptr<VarIn> StandardHost::createVarIn(const std::string& name, int index) {
  return std::make_unique<RuntimeVarIn>(store_, name, index);
}
std::unique_ptr<VarOut> StandardHost::createVarOut(const std::string& name, int index) {
  return std::make_unique<RuntimeVarOut>(store_, name, index);
}
// Captions, the language select and the footer get the same texts_.
std::unique_ptr<LanguageCaption> StandardHost::createLanguageCaption(const std::string& name) {
  return std::make_unique<RuntimeLanguageCaption>(texts_, name);
}
std::unique_ptr<LanguageSelect> StandardHost::createLanguageSelect(const std::string& name) {
  return std::make_unique<RuntimeLanguageSelect>(texts_, name);
}
std::unique_ptr<Header> StandardHost::createHeader() {
  return std::make_unique<HeaderControl>();
}
std::unique_ptr<Footer> StandardHost::createFooter() {
  return std::make_unique<FooterControl>(texts_);
}
std::unique_ptr<InputMask> StandardHost::createInputMask() {
  return std::make_unique<InputMaskControl>();
}
std::unique_ptr<IniInput> StandardHost::createIniInput() {
  // The control calls back into the host, so it must be gone before the host is.
  return std::make_unique<IniInputControl>([this](Element& e) { onFocus(e); });
}

}  // namespace morvantis
