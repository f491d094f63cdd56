/*
 * Opens the station's side services one after another in the constructor and turns their changes
 * into onChanged and the header's notice. The journal comes before sign-in, because signInConfig()
 * hands the host's journal on. Journal, sign-in and event list report a failed opening through
 * degraded(), and the last two then stay null. History, trends and events share one state database
 * in the state folder.
 */
#include "hosts/hmi/station_services.h"

#include <QSysInfo>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "hosts/hmi/alarm_words.h"
#include "hosts/hmi/error_log.h"
#include "hosts/hmi/message_presenter.h"
#include "platform/failure.h"

namespace morvantis::hmi {

StationServices::StationServices(StandardHost& host, const Project& project, ErrorLog& errors,
                                 MessagePresenter& messages, Config config)
    : host_(host),
      project_(project),
      errors_(errors),
      messages_(messages),
      config_(std::move(config)) {
  // Without a database in the project nobody listens and plantNotice_ stays empty. Back online,
  // the notice is cleared by the empty QString.
  if (project_.database)
    plantStatus_ = host_.onPlantStatus.listen([this](const PlantStatus& s) {
      // In the station's language; why the server is out of reach is the log's.
      plantNotice_ = s.offline
                         ? config_.text("plant_offline", "presets from %1, plant database offline")
                               .arg(QString::fromStdString(s.copyTime))
                         : QString();
      if (s.offline) errors_.note("Plant database", s.headerText() + ": " + s.reason, true);
      onChanged();
    });
  openJournal();
  startHistory();
  startTrends();
  openSignIn();
  openEvents();
}

std::string StationServices::inStateFolder(const std::string& file) const {
  return (std::filesystem::path(config_.stateFolder) / file).string();
}

// Joins only the notes that are set: one note stands alone, two get a bullet between them, none
// gives an empty text.
QString StationServices::notice() const {
  QStringList notes;
  for (const QString& n : {plantNotice_, journalNotice_})
    if (!n.isEmpty()) notes << n;
  return notes.join(QStringLiteral("  \u2022  "));
}

void StationServices::degraded(double code, const std::string& source,
                               const std::string& description, const std::string& text) {
  // The count is read before report() runs, so the last argument is true only while the log has
  // counted nothing yet, from whatever source.
  errors_.report(code, description, source, text, errors_.count() == 0);
}

// One handler, told, serves both the failed opening and the later changes of state, so log,
// operator and header hear the same words either way.
void StationServices::openJournal() {
  auto told = [this](bool down, const std::string& why) {
    if (down) {
      QString text = config_.text("journal_down", "The journal cannot be written") +
                     QStringLiteral(": ") + QString::fromStdString(why);
      // The header gets the short text without the reason; the log and the message carry both.
      journalNotice_ = config_.text("journal_down", "The journal cannot be written");
      std::string t = text.toStdString();
      degraded(failures::kDatabase, "Journal", t, t);
      messages_.show(t, {});
    } else {
      journalNotice_.clear();
      errors_.note("Journal", "the journal is written again", true);
    }
    onChanged();
  };
  // The alarm is the event log's (StandardHost); the log keeps the words.
  plantJournal_ = host_.onPlantJournal.listen([this](const PlantJournalReport& r) {
    if (!r.problem.empty()) errors_.note("Plant journal", r.problem, true);
  });
  std::string file = project_.journalFile;
  // A journal file named by the project is used as it stands; only the default place in the state
  // folder gets its folder made first.
  if (file.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(config_.stateFolder, ec);
    file = inStateFolder("journal.db");
  }
  // The anchor the service made as root (a place the station's user cannot
  // rename), else one beside the journal where an installer made it.
  WriteJournal::Options options;
  // A variable that is set but empty counts as not set. Then journal.db looks for
  // journal.db.anchor beside it, and without that file options.anchor keeps its default.
  if (const char* anchor = std::getenv("MORVANTIS_JOURNAL_ANCHOR"); anchor && *anchor) {
    options.anchor = anchor;
  } else {
    std::error_code ec;
    if (std::filesystem::exists(file + ".anchor", ec)) options.anchor = file + ".anchor";
  }
  auto opened = host_.openWriteJournal(file, project_.journalRequired, std::move(options));
  // Told from here on when it goes down or works again.
  journalState_ = host_.onJournalState.listen(told);
  // The state is listened to only after the opening, so its failure is handed to told directly.
  // This runs inside the constructor, before a caller can listen to onChanged: notice() has to be
  // read once after construction to see it.
  if (!opened) return told(true, opened.error().text());
  host_.journal()->setStation(QSysInfo::machineHostName().toStdString());
  // A synced commit per write would hold up the screen.
  host_.journal()->commitOnWorker();
}

void StationServices::startHistory() {
  std::vector<std::string> machines;
  for (const auto& m : project_.machines) machines.push_back(m.designation);
  history_ =
      std::make_unique<StationHistory>(host_.store(), host_.dispatcher(), machines, host_.clock(),
                                       project_.history, inStateFolder("state.db"), errors_);
}

void StationServices::startTrends() {
  trends_ = std::make_unique<StationTrends>(
      host_, project_, host_.clock(), inStateFolder("state.db"), errors_,
      project_.database && project_.database->plant() ? project_.database->target : std::string());
}

// The caller must have checked that project_.signIn is set, as it is used here without a test. The
// plant's users are asked for only when the database is the plant's; otherwise plantDatabase and
// stateFolder stay unset and the users file counts.
StationSignIn::Config StationServices::signInConfig() const {
  StationSignIn::Config c;
  c.usersFile = project_.signIn->users;
  if (project_.database && project_.database->plant()) {
    c.plantDatabase = project_.database->target;
    c.stateFolder = config_.stateFolder;
  }
  c.idleLogout = project_.signIn->idleLogout;
  c.delay = config_.signInDelay;
  // Sign-ins and sign-outs go to the journal, and its later rows name the user.
  c.journal = host_.journal();
  c.dispatcher = &host_.dispatcher();
  return c;
}

void StationServices::openSignIn() {
  if (!project_.signIn) return;
  StationSignIn::Config c = signInConfig();
  auto opened = StationSignIn::open(std::move(c), host_.clock(), config_.window);
  if (!opened) {
    // The panel still runs, at the project's level; nobody can sign in.
    const Error& e = opened.error();
    degraded(0, "Sign-in", e.message, e.text());
    return;
  }
  signIn_ = std::move(*opened);
  // Set after the opening, so words needed before this line would come out as the English
  // fallbacks.
  signIn_->text = config_.text;
  userChanged_ = signIn_->onUser.listen([this] { onChanged(); });
}

void StationServices::openEvents() {
  StationEvents::Config c;
  // Beside the journal, in the station's state database.
  c.file = inStateFolder("state.db");
  // These closures read signIn_ at each call, so the event list follows every sign-in and sign-out
  // without being told.
  c.user = [this] { return user(); };
  c.signInNeeded = [this] { return signIn_ && !signIn_->signedIn(); };
  c.level = config_.level;
  // Words and language are captured as copies, so the closure does not lean on this function's
  // locals or on config_.
  c.words = [words = AlarmWords{config_.text}, language = project_.language](
                const AlarmEngine& engine, const AlarmChange& change) {
    return words.change(engine, change, language);
  };
  c.silenced = [text = config_.text] {
    return text("horn_silenced", "Horn silenced").toStdString();
  };
  auto opened = StationEvents::open(host_, project_, errors_, std::move(c));
  if (!opened) {
    const std::string why = "The event list cannot be kept: " + opened.error().text();
    degraded(failures::kDatabase, "Events", why, why);
    return;
  }
  events_ = std::move(opened).value();
  // eventsChanged_ is declared after events_ and so is released before the list it listens to.
  eventsChanged_ = events_->listen([this] { onChanged(); });
}

}  // namespace morvantis::hmi
