#pragma once

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/hmi/event_words.h"
#include "hosts/hmi/screens/list_screen.h"
#include "station/events/event_log.h"

namespace morvantis::hmi {

class StationEvents;

// The station's events and alarms, newest first: filtered by kind and by
// machine, a page at a time, each row touched to select it; the selected or
// all shown acknowledged in the name of who is signed in.
class EventsScreen : public ListScreen {
 public:
  using Text = std::function<QString(const char* key, const char* fallback)>;
  EventsScreen(StationEvents& events, std::vector<std::string> machines, EventWords words,
               QWidget* parent);

  QString title() const override;
  // Every entry the filter shows, all pages, as lines under the page header.
  void print(PdfPages& pages) const override;

  // The entries the filter shows, all pages, newest first.
  const std::vector<const Event*>& shown() const { return shown_; }
  // The rows of the page on screen; hidden ones show nothing.
  class Row;
  const std::vector<Row*>& rows() const { return rows_; }
  int page() const { return page_; }
  int pages() const;
  const std::set<std::int64_t>& selected() const { return selected_; }

  // The keys: a kind (none: all kinds), a machine (empty: all machines).
  QPushButton* kindKey(std::optional<Event::Kind> kind) const;
  QPushButton* machineKey(const std::string& machine) const;
  QPushButton& acknowledgeKey() const { return *ack_; }
  QPushButton& acknowledgeAllKey() const { return *ackAll_; }
  // A key to the alarm list, which `open` shows; null until offered.
  void offerAlarms(const QString& caption, std::function<void()> open);
  QPushButton* alarmsKey() const { return alarms_; }

  // One line of an entry, as rows and print show it.
  QString line(const Event& e) const;
  QString kindWord(Event::Kind kind) const;
  // A time as rows show it: "24.12. 13:54:04", local.
  static QString timeText(WallMicros t);

 private:
  void layoutRows() override;
  void fill() override;
  void turnPage(int by) override;
  void toggle(std::int64_t id);
  void acknowledge(std::vector<std::int64_t> ids);

  StationEvents& events_;
  Subscription changed_;
  std::vector<std::string> machines_;
  Text text_;
  EventWords words_;
  EventLog::Filter filter_;
  std::vector<const Event*> shown_;
  std::set<std::int64_t> selected_;
  std::vector<std::pair<std::optional<Event::Kind>, QPushButton*>> kindKeys_;
  std::vector<std::pair<std::string, QPushButton*>> machineKeys_;
  QPushButton *ack_, *ackAll_, *alarms_ = nullptr;
  QHBoxLayout* keyRow_;
  std::vector<Row*> rows_;
  int page_ = 0;
  bool stale_ = true;  // changed while not shown
};

// A row of the list: one entry, touched to select it.
class EventsScreen::Row : public QFrame {
 public:
  Row(EventsScreen& screen, int height, QWidget* parent);
  void show(const Event* e);
  const Event* event() const { return event_; }
  QString text() const;

 protected:
  void mousePressEvent(QMouseEvent*) override;

 private:
  EventsScreen& screen_;
  const Event* event_ = nullptr;
  QLabel *time_, *kind_, *machine_, *what_, *ack_;
};

}  // namespace morvantis::hmi
