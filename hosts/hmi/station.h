#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/set_value_follow.h"
#include "hostkit/standard_host.h"
#include "hosts/hmi/alarm_words.h"
#include "hosts/hmi/clock_timer.h"
#include "hosts/hmi/error_log.h"
#include "hosts/hmi/event_words.h"
#include "hosts/hmi/message_presenter.h"
#include "hosts/hmi/owned_widget.h"
#include "hosts/hmi/panel_view.h"
#include "hosts/hmi/qt_pictures.h"
#include "hosts/hmi/station_runtime.h"
#include "hosts/hmi/station_services.h"
#include "hosts/hmi/value_marks.h"
#include "platform/hook.h"
#include "platform/result.h"
#include "project/project.h"

namespace morvantis::web {
class StationWeb;
}  // namespace morvantis::web

namespace morvantis::mqtt {
class StationBus;
}

class QStackedWidget;

namespace morvantis::hmi {

class AlarmBanner;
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
    // The pause after a failed sign-in.
    SignIn::Delay signInDelay;
  };

  // The station or why it cannot start (file, line, what was expected).
  // All of it runs on `clock` (its host, the PLC channel, the journal,
  // events, history, sign-in, the panel's timer).
  static Result<std::unique_ptr<Station>> create(const Project& project, Clock& clock,
                                                 const Options& options);
  ~Station() override;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  StandardHost& host() { return runtime_->host(); }
  PanelInstance* panel() const { return panel_.get(); }
  PanelView* view() const { return view_.get(); }
  SimulatedPlc* simulatedPlc() const { return runtime_->simulatedPlc(); }
  ErrorLog& errors() { return *errors_; }
  MessagePresenter& messages() { return *messages_; }
  ValueMarks& marks() { return *marks_; }
  // The bit history of the project's machines.
  HistoryRecorder& history() { return services_->history(); }
  // The trends the station records.
  StationTrends& trends() { return services_->trends(); }
  SetValueFollow& follow() { return *follow_; }
  // Null when the project has no "sign_in".
  StationSignIn* signIn() const { return services_->signIn(); }
  // The event list and alarm rules; null when the list cannot be kept.
  StationEvents* events() const { return services_->events(); }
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
  // The caption the station gives key k, where it decides the key's
  // function; empty: the panel's.
  QString keyCaption(int k) const;
  // How event rows are worded here: in the station's language, set values by
  // the captions the panel shows.
  EventWords eventWords() const;
  // How alarms are worded here, in the station's language.
  AlarmWords alarmWords() const;
  // The alarm banner over what is shown (panel or screen); null without alarm rules.
  AlarmBanner* banner() const;
  // The password level the panel runs at.
  int passwordLevel() const { return panelLevel_; }
  // A message of the panel as the operator reads it.
  std::string wordPanelMessage(const std::string& text);
  // After idle sign-out: that it happened and which typed values it dropped.
  void toldIdleSignOut();
  bool keyWorks(int k) const;
  // Whether the panel holds changed values that key 11 would cancel.
  bool changePending() const;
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
  Station(const Project& project, Clock& clock, const Options& options);
  // Start-up: the runtime (host, texts, variables, channel, module), then
  // what the station hears of the host, its services, then the first panel.
  Result<void> wireRuntime();
  void listenToHost();
  // The companion controls' widgets, made by the view over their elements.
  PanelView::Companions widgetFactories();
  // What the PLC variable behind a set-point field can hold.
  TagRange fieldTarget(const VarIn& field) const;
  // Keys the panel leaves to the host.
  void hookFooterKeys();

  void createPanel();
  void attachView();
  void destroyPanel();
  void scheduleRecreate();
  // The machine and the password level the store holds; a value that is no
  // number is reported and the current panel's is kept.
  void readSelection(int& machine, int& level);
  void followTimer();
  void linkChanged(const PlcLink& link);
  void refreshHeader();
  void refreshHeaderNow();
  bool headerDue_ = false;  // a refresh is on its way
  // The banner over the panel's view, made with each view.
  void placeBanner();
  QString controlText(const char* key, const char* fallback) const;
  // Key 11 with nothing pending: asks whether to close the station.
  void askQuit();

  // The panel shown; its shutdown runs when it goes, also with the station.
  class ShownPanel {
   public:
    ShownPanel() = default;
    ShownPanel(const ShownPanel&) = delete;
    ShownPanel& operator=(const ShownPanel&) = delete;
    ~ShownPanel() { end(); }
    void show(Panel panel) { panel_ = std::move(panel); }
    void end();
    PanelInstance* get() const { return panel_.get(); }
    PanelInstance* operator->() const { return panel_.get(); }
    PanelInstance& operator*() const { return *panel_; }
    explicit operator bool() const { return panel_ != nullptr; }

   private:
    Panel panel_;
  };

  // Owned in the order of need: each part goes before what it uses. The
  // error log and the message boxes outlive the runtime that reports to
  // them; the window (the screens and the panel's view) goes first.
  Project project_;
  Clock& clock_;
  Options options_;
  std::unique_ptr<ErrorLog> errors_;
  std::unique_ptr<MessagePresenter> messages_;
  std::unique_ptr<StationRuntime> runtime_;
  std::unique_ptr<ValueMarks> marks_;
  std::unique_ptr<SetValueFollow> follow_;
  std::unique_ptr<FooterPictures> footerPictures_;
  std::vector<Subscription> heard_;  // what the station hears of the host
  ClockTimer blink_;
  ShownPanel panel_;
  std::unique_ptr<StationServices> services_;
  std::vector<Subscription> servicesHeard_;
  // After the runtime and the services it publishes, so it goes before them.
  std::unique_ptr<mqtt::StationBus> bus_;
  std::unique_ptr<web::StationWeb> web_;
  Result<void> openBus();
  // The panel's view (made anew with each panel) or the frame of one screen.
  OwnedWidget<QStackedWidget> stack_;
  ScreenFrame* frame_ = nullptr;  // in stack_
  QString backWord_, printWord_;  // the frame's keys
  struct ScreenEntry {
    std::string id;
    int footerKey = 0;
    std::function<Screen*(QWidget*)> make;
    Screen* made = nullptr;  // in the frame's area
  };
  std::vector<ScreenEntry> screens_;
  const ScreenEntry* screenOnKey(int k) const;
  std::string shown_;              // empty: the panel
  OwnedWidget<PanelView> view_;    // in stack_
  AlarmBanner* banner_ = nullptr;  // in view_
  bool recreateQueued_ = false;
  bool recreateAfterMessage_ = false;
  int created_ = 0;
  int panelMachine_ = 0, panelLevel_ = 0;
  // Outcomes read on a worker for the station find it gone after it went.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvantis::hmi
