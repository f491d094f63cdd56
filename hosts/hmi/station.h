#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/panel_runtime.h"
#include "hostkit/set_value_follow.h"
#include "hostkit/standard_host.h"
#include "hosts/hmi/clock_timer.h"
#include "hosts/hmi/error_log.h"
#include "hosts/hmi/message_presenter.h"
#include "hosts/hmi/panel_view.h"
#include "hosts/hmi/qt_pictures.h"
#include "hosts/hmi/station_events.h"
#include "hosts/hmi/station_history.h"
#include "hosts/hmi/station_sign_in.h"
#include "hosts/hmi/value_marks.h"
#include "platform/result.h"
#include "project/project.h"

namespace morvantis {
class SimulatedPlc;
namespace mqtt {
class StationBus;
}
}  // namespace morvantis

class QStackedWidget;

namespace morvantis::hmi {

class HmiHost;
class Screen;
class ScreenFrame;

// The operator station: the HMI runtime with its PLC channel, and the panel
// the module creates, shown in this window. A change of the selected machine
// or of the password level creates a new panel, outside the event that
// caused it. Ctrl+Q closes it.
class Station : public QWidget {
 public:
  struct Options {
    std::string modulePath;    // the panel module
    std::string errorLogPath;  // the error-message service's file
    // Boxes for an operator; standard error where nobody can answer them.
    MessagePresenter::Mode messages = MessagePresenter::Mode::Boxes;
    // The station's time (sign-in, the bit history, the panel's timer);
    // none: real time. The pause after a failed sign-in is `signInDelay`.
    Clock* clock = nullptr;
    SignIn::Delay signInDelay;
  };

  // The station or why it cannot start (file, line, what was expected).
  static Result<std::unique_ptr<Station>> create(const Project& project, const Options& options);
  ~Station() override;

  StandardHost& host() { return runtime_->host(); }
  PanelInstance* panel() const { return panel_.get(); }
  PanelView* view() const { return view_; }
  SimulatedPlc* simulatedPlc() const { return simulated_; }
  ErrorLog& errors() { return *errors_; }
  MessagePresenter& messages() { return *messages_; }
  ValueMarks& marks() { return *marks_; }
  // The bit history of the project's machines.
  HistoryRecorder& history() { return history_->recorder(); }
  SetValueFollow& follow() { return *follow_; }
  // Null when the project has no "sign_in".
  StationSignIn* signIn() const { return signIn_.get(); }
  // The event list and alarm rules; null when the list cannot be kept.
  StationEvents* events() const { return events_.get(); }
  // The station on the plant's bus; null without "mqtt".
  mqtt::StationBus* bus() const { return bus_.get(); }
  // How many panels were created so far.
  int panelsCreated() const { return created_; }

  // Runs the runtime's queued work (PLC values) and repaints what changed.
  void pump();
  // Repaints what the last action changed and follows the panel's timer.
  void afterEvent();
  // Selects another machine or password level, as the HMI would.
  void selectMachine(int machine);
  void setPasswordLevel(int level);

  // Host screens behind footer keys (0: none), shown instead of the panel;
  // `make` runs when the screen is first shown, with the frame's area as
  // parent. A key with a screen works; the panel's handler runs first. A
  // later screen on a key takes the key from an earlier one. Screens are
  // deleted first when the station ends: the runtime still runs then.
  void addScreen(std::string id, int footerKey, std::function<Screen*(QWidget* parent)> make);
  // Shows the screen `id`, refreshed; false when there is none.
  bool showScreen(const std::string& id);
  // Back to the panel from a screen.
  void showPanel();
  // The screen shown, or null while the panel is.
  Screen* shownScreen() const;
  std::string shownScreenId() const { return shown_; }
  std::vector<std::string> screenIds() const;
  // The frame the screens are shown in, made when first asked for: its keys
  // and title measure themselves in fonts the panel's first frame does not
  // show.
  ScreenFrame* screenFrame();

  // Whether footer key `k` does something now; a key that does not is drawn
  // blank and disabled.
  bool keyWorks(int k) const;
  // Whether key 11 with nothing pending offers to close the station.
  bool mayQuit() const { return project_.mayQuit || panelLevel_ == 5; }
  // What is shown (the panel or the screen) as a PDF under the state folder,
  // printed on the project's printer if it names one; returns the file. The
  // operator is told where it went.
  Result<std::string> print();

  // A text of the station's language ("@Controls." + key), else `fallback`.
  QString text(const char* key, const char* fallback) const { return controlText(key, fallback); }
  const Project& project() const { return project_; }
  // The machine shown (1-based) and its designation.
  int shownMachine() const { return panelMachine_; }
  std::string designation() const;
  // The signed-in user's name; empty: nobody.
  QString user() const;
  // Where the station keeps its files (journal, prints).
  std::string stateFolder() const;
  std::string inStateFolder(const std::string& file) const;

  QImage grabPanel();
  // The links of the PLCs that feed the machine shown, as the header shows
  // them, or those of machine `machine` (1-based).
  std::vector<PlcLink> machineLinks() const { return machineLinks(panelMachine_); }
  std::vector<PlcLink> machineLinks(int machine) const;

 private:
  Station(const Project& project, const Options& options);
  // Start-up: the runtime (host, texts, variables, channel, module), then
  // what the host does for the panel, then the first panel.
  Result<void> wireRuntime();
  void definePanelVariables(StandardHost& host);
  void installHostCallbacks();
  // The companion controls' widgets, made by the view over their elements.
  PanelView::Companions widgetFactories();
  // What the PLC variable behind a set-point field can hold.
  TagRange fieldTarget(const VarIn& field) const;
  // Keys the panel leaves to the host.
  void hookFooterKeys();
  Result<void> openSignIn();

  void createPanel();
  void attachView();
  void destroyPanel();
  void scheduleRecreate();
  // The machine and the password level the store holds; a value that is no
  // number is reported and the current panel's is kept.
  void readSelection(int& machine, int& level);
  void followTimer();
  void linkChanged(const PlcLink& link);
  // The audit trail, on unless it cannot open; its trouble is shown.
  void openJournal();
  QString controlText(const char* key, const char* fallback) const;
  // The header's note while the plant database is offline.
  QString plantNotice_;
  HmiHost& hmiHost();
  // Key 11 with nothing pending: asks whether to close the station.
  void askQuit();
  // Whether the panel holds changed values that key 11 would cancel.
  bool changePending() const;
  // The header of printed pages, in the station's language.
  struct PrintHeader;

  Project project_;
  Options options_;
  std::unique_ptr<ErrorLog> errors_;
  std::unique_ptr<MessagePresenter> messages_;
  std::unique_ptr<ValueMarks> marks_;
  std::unique_ptr<SetValueFollow> follow_;
  std::unique_ptr<PanelRuntime> runtime_;
  std::unique_ptr<StationSignIn> signIn_;
  std::unique_ptr<StationHistory> history_;
  void startHistory();
  std::unique_ptr<StationEvents> events_;
  void openEvents();
  std::unique_ptr<mqtt::StationBus> bus_;
  Result<void> openBus();
  SimulatedPlc* simulated_ = nullptr;
  std::unique_ptr<FooterPictures> footerPictures_;
  Panel panel_;
  PanelView* view_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  ScreenFrame* frame_ = nullptr;
  QString backWord_, printWord_;  // the frame's keys
  struct ScreenEntry {
    std::string id;
    int footerKey = 0;
    std::function<Screen*(QWidget*)> make;
    Screen* made = nullptr;
  };
  std::vector<ScreenEntry> screens_;
  const ScreenEntry* screenOnKey(int k) const;
  std::string shown_;  // empty: the panel
  ClockTimer blink_;
  bool recreateQueued_ = false;
  bool recreateAfterMessage_ = false;
  QString journalNotice_;
  int created_ = 0;
  int panelMachine_ = 0, panelLevel_ = 0;
  VariableStore::Token machineToken_ = 0, levelToken_ = 0;
};

}  // namespace morvantis::hmi
