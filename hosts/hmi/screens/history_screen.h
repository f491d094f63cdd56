#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "hosts/hmi/screens/screen.h"
#include "hosts/hmi/screens/timeline_view.h"
#include "platform/result.h"

namespace morvantis::hmi {

class Station;

// Footer key 2: the bit history of a machine as a timeline, with keys for
// the machine, zoom, back to now, and the export of the range shown as CSV
// or VCD into the state folder. The print key prints the range shown.
class HistoryScreen : public Screen {
 public:
  HistoryScreen(Station& station, QWidget* parent);

  QString title() const override;
  // The machine the panel shows, the view following now.
  void refresh() override;
  void print(PdfPages& pages) const override;

  TimelineView& timeline() { return *view_; }
  enum class Format { Csv, Vcd };
  // Writes the range shown of the machines shown; returns the file, and the
  // operator is told where it went.
  Result<std::string> exportShown(Format format);
  QPushButton& key(const char* name) const;
  const QLabel& status() const { return *status_; }

 private:
  void showMachine(int ringIndex);
  void updateStatus();
  QString rangeText() const;

  Station& station_;
  TimelineView* view_;
  QLabel* status_;
  std::vector<QPushButton*> machineKeys_;
  std::vector<std::pair<std::string, QPushButton*>> keys_;
  QTimer live_;
  QString told_;
};

}  // namespace morvantis::hmi
