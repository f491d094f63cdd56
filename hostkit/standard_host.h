#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/pictures/picture_files.h"
#include "hostkit/error_services.h"
#include "hostkit/set_value_limits_reader.h"
#include "plant/database_choice.h"
#include "plant/plant_library.h"
#include "platform/hook.h"
#include "platform/host.h"
#include "platform/result.h"
#include "runtime/dispatcher.h"
#include "runtime/language.h"
#include "runtime/variable_store.h"
#include "station/audit/limit_journal.h"
#include "station/audit/write_journal.h"
#include "station/events/event_log.h"
#include "station/events/journal_events.h"

namespace morvantis {

class TreeNames;

// Where the host's error-message service delivers its reports.
class ErrorSink {
 public:
  virtual ~ErrorSink() = default;
  virtual void report(double code, const std::string& description, const std::string& source,
                      const std::string& text, bool firstReport) = 0;
  virtual void closeMe() = 0;
};

// The host side that every Morvantis host shares: the runtime with its
// variables and language texts, the companion controls, the services object,
// the picture decoder and the database engine. A host adds only how it shows
// message boxes, reports and focus, and how it draws.
class StandardHost : public Host {
 public:
  struct Config {
    std::string root = ".";
    std::int16_t permission = 1;
    float twipsX = 15, twipsY = 15;
    // How the host's pictures are decoded: for the painter of a host that
    // draws them, decoded once into its own layout.
    PixelLayout pictures = PixelLayout::Rgba;
  };

  // Everything of the host runs on `clock`: the dispatcher and the
  // channels, the journal, the events and whoever asks the host for it.
  StandardHost(Config config, Clock& clock);
  ~StandardHost() override;

  Clock& clock() const { return clock_; }
  VariableStore& store() { return store_; }
  LanguageTexts& texts() { return texts_; }
  Dispatcher& dispatcher() { return dispatcher_; }
  Config& config() { return config_; }

  // The PLC variables of the names `channel` owns come from it from now on:
  // it is attached to the store and started, its values set in the store on
  // the runtime's thread. `wakeUp`, if given, is called from the channel's
  // thread whenever it posts work, so that an event loop runs the dispatcher.
  void connect(std::shared_ptr<PlcChannel> channel, std::function<void()> wakeUp = {});
  // Stops every connected channel; nothing wakes the host any more. Also done
  // when the host goes.
  void disconnect();
  // The links of the connected channels' PLCs, and which PLC carries a
  // variable (empty for none).
  std::vector<PlcLink> links() const;
  std::string plcOf(const std::string& name) const;
  // What the channel that owns `name` says it can hold.
  TagRange typeOf(const std::string& name) const;
  // Hears, on the runtime's thread, of a PLC link going down or coming back.
  Hook<const PlcLink& /*link*/> onLinkChanged;

  // What the panel does through the host, for any number of listeners: a
  // message box (text, title), the focus given to a companion control, a
  // variable read or written (name, value), and each write's result (name,
  // value, error; empty: written).
  Hook<const std::string&, const std::string&> onMessageBox;
  Hook<Element&> onFocus;
  Hook<const std::string&, const Value&> onRead;
  Hook<const std::string&, const Value&> onWritten;
  Hook<const std::string&, const Value&, const std::string&> onWriteResult;
  // The one place the error-message service delivers to; none: nowhere.
  ErrorSink* errorSink = nullptr;
  // Words a panel's message as the operator reads it (the station's language,
  // fields by their captions); what it returns is shown and kept in the event
  // list. None: the panel's words.
  std::function<std::string(const std::string& text)> wordMessage;

  // The services that deliver to errorSink; decorateErrorServices puts a
  // decorator over them (and keeps it), e.g. a FaultyErrorServices.
  ErrorServices& errorServices() { return sinkServices_; }
  void decorateErrorServices(std::shared_ptr<ErrorServices> front) {
    errorServicesFront_ = std::move(front);
  }
  // Hears once per name of a name that matches several files by case.
  Hook<const std::string& /*message*/> onAmbiguousName;
  // Hears once per name of a name refused for leaving the tree (a picture's
  // own message then names no file).
  Hook<const std::string& /*message*/> onRefusedName;
  // Hears the plant database go offline (the header's text) and come back
  // (an empty text).
  Hook<const PlantStatus&> onPlantStatus;

  // Presets from the plant database at a libpq connection string instead of
  // the tree's SQLite file; `stateFolder` keeps the last loaded copy for when
  // the server is down (empty: none). Takes effect for engines made later.
  void usePlantDatabase(std::string conninfo, std::string stateFolder);
  // The same by a database URL: the plant database, or a SQLite file used
  // in place of the tree's.
  void useDatabase(const DatabaseChoice& choice, std::string stateFolder);

  std::unique_ptr<VariableAccess> createVariableAccess() override;
  std::unique_ptr<Services> createServices() override;
  // The names of the tree at config().root, shared by the services objects.
  std::shared_ptr<TreeNames> treeNames();
  std::unique_ptr<ErrorService> createErrorService() override;
  // A limit the operator typed and the station refused before it reached
  // the preset database: journalled with why, so that a refusal is on
  // record as a change is.
  void journalRefusedLimit(const LimitChange& c, const std::string& why);
  std::unique_ptr<DatabaseEngine> createDatabaseEngine() override;
  // What makes, on a worker, an engine for reading the presets as
  // createDatabaseEngine would now: it holds copies of the host's choice; a
  // plant engine made so reads the station's copy while the server is down
  // but never writes it, and tells nothing (the station's own engine tells
  // the plant's state). Its engines are used on that worker only.
  std::function<std::unique_ptr<DatabaseEngine>()> workerEngine();
  // Whether the presets are a file of the tree (else the plant database).
  bool opensPresetFiles() const { return plantDatabase_.empty(); }
  // Reads set-value limits off the runtime's thread; it ends before the host.
  SetValueLimitsReader& limitsReader();
  PictureDecoder& pictures() override { return decoder_; }
  void messageBox(const std::string& text, const std::string& title) override;
  float twipsPerPixelX() override { return config_.twipsX; }
  float twipsPerPixelY() override { return config_.twipsY; }

  std::unique_ptr<VarServer> createVarServer(const std::string& name, int index) override;
  std::unique_ptr<VarIn> createVarIn(const std::string& name, int index) override;
  std::unique_ptr<VarOut> createVarOut(const std::string& name, int index) override;
  std::unique_ptr<LanguageCaption> createLanguageCaption(const std::string& name) override;
  std::unique_ptr<LanguageSelect> createLanguageSelect(const std::string& name) override;
  std::unique_ptr<Header> createHeader() override;
  std::unique_ptr<Footer> createFooter() override;
  std::unique_ptr<InputMask> createInputMask() override;
  std::unique_ptr<IniInput> createIniInput() override;

  // From now on every write of a PLC variable, successful or not, is
  // appended to the journal at `path`. With `required`, PLC writes are
  // refused while the journal cannot take their rows (also when it does not
  // open); without, they go out and the rows lost are counted. `options`
  // give its anchor and its bound.
  Result<void> openWriteJournal(const std::string& path, bool required = false,
                                WriteJournal::Options options = {});
  // Hears of a journal entry that could not be appended.
  Hook<const std::string& /*error*/> onJournalFailure;
  // The journal's state changed: `down` with why, or working again.
  Hook<bool /*down*/, const std::string& /*why*/> onJournalState;
  bool journalDown() const { return !journalDown_.empty(); }
  // Why a PLC write must not go out while the project requires the journal,
  // empty when its row would be taken. A journal committing on its worker
  // is judged by what its last commit or probe left (a journal that fails
  // after its last commit shows at the next row, counted as lost); one
  // found down is probed there for the next write. Else a probe decides now.
  std::string requiredJournalRefusal();
  // journal()->commitOnWorker() moves its commits off the runtime's thread;
  // the state above then follows each commit as its outcome is posted back.
  WriteJournal* journal() { return journal_.get(); }
  const std::string& journalProblem() const { return journalDown_; }
  int journalRowsLost() const { return journalRowsLost_; }

  // With the plant database and a write journal both chosen, the journal's
  // rows go to the plant journal on a worker within about a second. Each
  // outcome that differs from the last is heard here on the runtime's thread;
  // a problem (a gap, a foreign row or a broken link) is also an alarm in
  // the event log.
  Hook<const PlantJournalReport&> onPlantJournal;
  const std::string& plantJournalProblem() const { return plantJournalProblem_; }

  // From now on what happens is also listed in the event log at `path` (the
  // station's state database): the panel's reports, messages, and every
  // row the journal is given, stamped on the host's clock. The same file
  // opened again keeps the list open.
  Result<void> openEventLog(const std::string& path, EventLog::Options options);
  EventLog* events() { return events_.get(); }
  // Hears of an entry the event log could not store (it stays listed).
  Hook<const std::string& /*error*/> onEventsFailure;
  // The designation of the machine shown now; empty for none.
  std::string shownMachine() const;

  // The six HMI variables the set-point fields are bound to, each Empty.
  static void defineSetpointVariables(VariableStore& store);

  // Runs `release` when the host ends, before any of its parts go; one per
  // `key`, the latest given. PanelModule lets its module go there of what
  // the module created of this host.
  void atEnd(const void* key, std::function<void()> release);
  // Runs them now, once; the destructor does otherwise. The owner of a
  // derived host calls it while the derived host's parts still exist.
  void runAtEnd();

 private:
  Config config_;
  Clock& clock_;
  std::string plantDatabase_, stateFolder_, sqliteFile_, journalPath_;
  // Channels in the store post to the dispatcher from their threads until
  // they stop, so the dispatcher outlives the store.
  Dispatcher dispatcher_;
  VariableStore store_;
  LanguageTexts texts_;
  PictureFiles decoder_;
  // One per tree, shared by the panels' services objects, for its caches.
  std::shared_ptr<TreeNames> names_;
  std::string namesRoot_;
  std::set<std::string> ambiguityReported_;
  std::unique_ptr<WriteJournal> journal_;
  Subscription journalAppended_;
  bool journalRequired_ = false;
  std::string journalDown_;  // why the journal takes no rows; empty while it does
  // The messages kept in the event list: the same again is counted on its
  // entry (a missing picture asked for by each of eight bits, and again at
  // every change of a bit), not repeated. By title and text.
  struct KeptMessage {
    std::int64_t id = 0;
    int count = 0;
  };
  std::map<std::pair<std::string, std::string>, KeptMessage> keptMessages_;
  int journalRowsLost_ = 0;
  void journalState(const std::string& why);
  // The variables whose writes the journal records: those of the PLC.
  static bool isPlcVariable(const std::string& name);
  // A row of the journal, if one is open; a failure goes to onJournalFailure.
  void journalRow(WriteJournal::Entry e);
  // A limit change's row, with what came of it.
  void journalLimit(const LimitChange& c, const std::string& result);
  // Counts and tells a row the journal did not take; either way its state.
  void journalRowDone(const Result<void>& done);
  // What hears a queued row's commit: at once, or posted back from the
  // journal's worker.
  WriteJournal::Committed committed();
  void appended(const WriteJournal::Entry& row);
  std::thread::id runtimeThread_ = std::this_thread::get_id();
  std::unique_ptr<EventLog> events_;
  Subscription eventsLoadFailed_;
  std::string eventsPath_;
  JournalEvents journalEvents_;
  void tellEvents(const WriteJournal::Entry& row);
  void eventStored(const Result<std::int64_t>& stored);
  // The engine that stores the presets, before limit changes are journalled.
  std::unique_ptr<DatabaseEngine> createStoringEngine();
  // The plant's engine, or one that fails each opening naming why it could
  // not be loaded.
  static std::unique_ptr<DatabaseEngine> plantEngine(PlantOptions options);
  class SinkErrorServices : public ErrorServices {
   public:
    SinkErrorServices(ErrorSink*& sink, StandardHost& host) : sink_(sink), host_(host) {}
    std::unique_ptr<ErrorService> create() override;

   private:
    ErrorSink*& sink_;
    StandardHost& host_;
  };
  friend class SinkErrorServices;
  // A report of the panel, listed before it goes to the sink.
  void reported(double code, const std::string& description, const std::string& text);
  SinkErrorServices sinkServices_{errorSink, *this};
  std::shared_ptr<ErrorServices> errorServicesFront_;
  std::vector<std::shared_ptr<PlcChannel>> channels_;
  std::vector<std::pair<const void*, std::function<void()>>> atEnd_;
  // Starts sending the journal to the plant when both are chosen.
  void sendJournalToPlant();
  void plantJournalReported(const PlantJournalReport& report);
  std::string plantJournalProblem_;
  std::unique_ptr<DatabaseEngine> aheadEngine_;  // the first engine asked for, made at start
  // Last, so that it stops before anything it posts to goes.
  std::unique_ptr<PlantJournalUpload> plantJournal_;
  std::unique_ptr<SetValueLimitsReader> limitsReader_;
};

}  // namespace morvantis
