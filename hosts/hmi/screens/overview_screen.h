#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "hostkit/set_value_limits.h"
#include "hosts/hmi/screens/screen.h"
#include "runtime/plc_channel.h"

namespace morvantis::hmi {

class Station;

// What the overview shows of one machine.
struct MachineSummary {
  int machine = 0;  // 1-based
  QString designation;
  std::vector<PlcLink> links;
  int notReceived = 0;  // of its six status bytes, not received now
  std::array<QString, 6> setValues;
  std::array<SetValueLimits, 6> limits{};
  QString lastAlarm;  // empty: none
  QString firstOut;   // of its trip groups; empty: none
};

// A text of the station's language by key, else the fallback.
using Texts = std::function<QString(const char* key, const char* fallback)>;

// The lines the overview shows of a machine, on screen and on paper.
struct OverviewLines {
  QString title, links, received, values, alarm;
};
OverviewLines overviewLines(const MachineSummary& s, const Texts& text);

// One machine of the line: a key as wide as the screen; a touch selects it.
class MachineCard : public QAbstractButton {
 public:
  explicit MachineCard(QWidget* parent);
  void present(const MachineSummary& s, bool selected, const Texts& text);
  QString setValueLine() const { return values_->text(); }
  QString alarmLine() const { return alarm_->text(); }
  QString receivedLine() const { return received_->text(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* title_;
  QLabel* links_;
  QLabel* received_;
  QLabel* values_;
  QLabel* alarm_;
  bool selected_ = false, trouble_ = false;
};

// All machines of the line at a glance (footer key 1): designation, the link
// of each PLC, the status bytes not received, the six set values with their
// limits and the last alarm. A touch on a machine selects it and returns to
// the panel.
class OverviewScreen : public Screen {
 public:
  OverviewScreen(Station& station, QWidget* parent);
  QString title() const override;
  void refresh() override;
  // Every machine, page after page.
  void print(PdfPages& pages) const override;

  // The last alarm of a machine (1-based), empty for none; none set: no alarms
  // are kept at this station.
  std::function<QString(int machine)> lastAlarm;
  // The first-out of a machine's trip groups (1-based), empty for none.
  std::function<QString(int machine)> firstOut;

  MachineSummary summary(int machine) const;
  MachineCard& card(int machine) { return *cards_.at(static_cast<std::size_t>(machine - 1)); }
  // The limits could not be read: why (shown over the cards); empty: they were.
  QString limitsProblem() const { return problem_->text(); }
  // Whether limits asked for at refresh() are still being read.
  bool limitsPending() const { return pending_ > 0; }

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  // Values and links anew; the limits only at refresh().
  void showValues();
  Station& station_;
  std::vector<MachineCard*> cards_;
  std::vector<std::array<SetValueLimits, 6>> limits_;
  QLabel* problem_;
  QStringList problems_;  // of the reads since refresh()
  int pending_ = 0;       // reads not back yet
  // Limits read back after the screen went find it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  QTimer live_;
};

}  // namespace morvantis::hmi
