#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/hmi/alarm_words.h"
#include "hosts/hmi/screens/list_screen.h"
#include "platform/hook.h"
#include "station/alarms/alarm_list.h"

namespace morvantis::hmi {

class StationEvents;
class AlarmReasonDialog;

// The alarm list: the alarms not normal, the most urgent first and the newest
// first among equals, a page at a time; filtered by state, priority, machine
// and shelved. A touched row is selected; it is acknowledged, shelved (a
// reason and minutes), unshelved, or at level 5 taken out of service (a
// reason) and returned, in the name of who is signed in. Each row tells when
// the alarm came, who acknowledged it when, when it returned, and whether it
// is its trip group's first-out (with others of the same poll: simultaneous).
class AlarmsScreen : public ListScreen {
 public:
  AlarmsScreen(StationEvents& events, std::vector<std::string> machines, AlarmWords words,
               QWidget* parent);
  ~AlarmsScreen() override;

  QString title() const override;
  void print(PdfPages& pages) const override;

  class Row;
  const std::vector<Row*>& rows() const { return rows_; }
  const AlarmList& list() const { return list_; }
  std::optional<std::size_t> selected() const { return selected_; }

  // The filter keys: a state (none: all not normal), shelved only, a
  // priority (none: all), a machine (empty: all).
  QPushButton* stateKey(std::optional<AlarmState> state) const;
  QPushButton& shelvedKey() const;
  QPushButton* priorityKey(std::optional<int> priority) const;
  QPushButton* machineKey(const std::string& machine) const;
  QPushButton& acknowledgeKey() const { return *ack_; }
  QPushButton& acknowledgeShownKey() const { return *ackShown_; }
  QPushButton& shelveKey() const { return *shelve_; }
  QPushButton& serviceKey() const { return *service_; }
  QPushButton& silenceKey() const { return *silence_; }
  // The reason box open now, if any.
  AlarmReasonDialog* dialog() const { return dialog_; }

  // One alarm's line as rows and paper show it.
  QString line(std::size_t rule) const;

 private:
  void layoutRows() override;
  void fill() override;
  void turnPage(int by) override;
  void select(std::size_t rule);
  void told(const Result<void>& done);
  void openReasons(bool shelve);

  StationEvents& events_;
  std::vector<std::string> machines_;
  AlarmWords words_;
  Subscription changed_;
  AlarmList::Filter filter_;
  AlarmList list_;
  std::optional<std::size_t> selected_;
  using StateChoice = std::pair<std::optional<AlarmState>, bool>;  // the state, shelved only
  std::vector<std::pair<StateChoice, QPushButton*>> stateKeys_;
  std::vector<std::pair<std::optional<int>, QPushButton*>> priorityKeys_;
  std::vector<std::pair<std::string, QPushButton*>> machineKeys_;
  QPushButton *ack_, *ackShown_, *shelve_, *service_, *silence_;
  std::vector<Row*> rows_;
  AlarmReasonDialog* dialog_ = nullptr;
  QString refusal_;
  std::size_t page_ = 0;
  bool stale_ = true;
};

// A row of the list: one alarm, its priority's colour at its edge while it is
// abnormal, touched to select it.
class AlarmsScreen::Row : public QFrame {
 public:
  Row(AlarmsScreen& screen, int height, QWidget* parent);
  void present(std::optional<std::size_t> rule, bool selected);
  std::optional<std::size_t> rule() const { return rule_; }
  QString text() const { return text_->text(); }
  QColor mark() const { return mark_; }

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  AlarmsScreen& screen_;
  std::optional<std::size_t> rule_;
  QLabel* text_;
  QColor mark_;
};

}  // namespace morvantis::hmi
