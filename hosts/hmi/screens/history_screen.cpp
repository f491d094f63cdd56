/*
 * Shows one machine's recorded bits as a timeline and exports or prints the range in view. Keys
 * change the TimelineView, which holds the range, the machines shown and the cursor; its onChanged
 * callback leads back to updateStatus(), which rebuilds the status line from that state and the
 * last export message. A one-second timer moves the picture on while the screen is visible. Export
 * takes its range from the view, so the file covers what the operator sees, and print() has the
 * view paint itself onto the page.
 */
#include "hosts/hmi/screens/history_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <filesystem>

#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/screen_export.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/station.h"
#include "panel/names.h"
#include "station/history/history_export.h"

namespace morvantis::hmi {

namespace {

// WallMicros counts microseconds and Qt wants milliseconds, so the division drops the last three
// digits: 1'234'567 becomes 1234 ms. The text is in local time.
QString timeText(WallMicros t, const char* format) {
  return QDateTime::fromMSecsSinceEpoch(t / 1000).toString(QString::fromLatin1(format));
}

}  // namespace

HistoryScreen::HistoryScreen(Station& station, QWidget* parent)
    : Screen(parent), station_(station) {
  HistoryRecorder& history = station.history();
  view_ = new TimelineView(
      history.ring(), [&history] { return history.now(); }, this);
  const LanguageTexts& t = station.host().texts();
  auto caption = [&t](const char* key, const char* fallback) {
    return QString::fromStdString(t.has(key) ? t.text(key) : fallback);
  };
  // The order is fixed: inputs, outputs, flags. Each caption comes from the station's language if
  // it has the key, else the English word.
  view_->setTexts({{caption(names::kBeschriftungEingang, "Inputs"),
                    caption(names::kBeschriftungAusgang, "Outputs"),
                    caption(names::kBeschriftungMerker, "Flags")}});
  view_->onChanged = [this] { updateStatus(); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  auto* bar = new QHBoxLayout;
  column->addLayout(bar);
  // Keys a gloved finger hits: 10 mm.
  const int touch = ScreenFrame::pixelsOf(*this, 10);
  auto makeKey = [&](const QString& text) {
    auto* k = new QPushButton(text, this);
    k->setMinimumSize(touch, touch);
    k->setFocusPolicy(Qt::NoFocus);
    QFont f = k->font();
    f.setPixelSize(std::max(14, touch * 4 / 10));
    k->setFont(f);
    return k;
  };
  const auto& machines = history.ring().machines();
  // Machine keys are made in ring order, so a key's position in machineKeys_ is also the ring
  // index that showMachine() takes and compares with.
  for (std::size_t i = 0; i < machines.size(); ++i) {
    QPushButton* k = makeKey(QString::fromStdString(machines[i]));
    k->setCheckable(true);
    connect(k, &QPushButton::clicked, this, [this, i] { showMachine(static_cast<int>(i)); });
    bar->addWidget(k);
    machineKeys_.push_back(k);
  }
  bar->addStretch(1);
  auto add = [&](const char* name, const QString& text, std::function<void()> act) {
    QPushButton* k = makeKey(text);
    connect(k, &QPushButton::clicked, this, std::move(act));
    bar->addWidget(k);
    keys_.emplace_back(name, k);
  };
  add("zoom_out", QStringLiteral("\u2212"), [this] { view_->zoom(2.0, view_->end()); });
  add("zoom_in", QStringLiteral("+"), [this] { view_->zoom(0.5, view_->end()); });
  add("now", station.text("history_now", "Now"), [this] { view_->follow(); });
  add("csv", QStringLiteral("CSV"), [this] { (void)exportShown(Format::Csv); });
  add("vcd", QStringLiteral("VCD"), [this] { (void)exportShown(Format::Vcd); });
  add("trends", station.text("trends", "Trends"), [this] { station_.showScreen("trends"); });

  status_ = new QLabel(this);
  QFont f = status_->font();
  f.setPixelSize(std::max(13, touch * 3 / 10));
  status_->setFont(f);
  column->addWidget(status_);
  column->addWidget(view_, 1);

  // The timer runs for the screen's whole life; a tick while the screen is hidden does nothing.
  live_.setInterval(1000);
  connect(&live_, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;
    view_->refresh();
    updateStatus();
  });
  live_.start();
}

QString HistoryScreen::title() const {
  return station_.text("history", "Bit history");
}

// Finds a key by the name given to add() in the constructor, such as "csv"; an unknown name throws
// std::out_of_range. Machine keys are not in this list.
QPushButton& HistoryScreen::key(const char* name) const {
  for (const auto& [n, k] : keys_)
    if (n == name) return *k;
  throw std::out_of_range(name);
}

// Starts the screen afresh: the last export message goes, and the view returns to following now.
// When the ring does not know the station's machine, find() gives a negative index and the first
// machine is shown instead.
void HistoryScreen::refresh() {
  told_.clear();
  const int shown = station_.history().ring().find(station_.designation());
  showMachine(shown >= 0 ? shown : 0);
  view_->follow();
}

// Without machines in the ring there is no valid index, not even the 0 that refresh() falls back
// to, so the view stays untouched.
void HistoryScreen::showMachine(int ringIndex) {
  if (station_.history().ring().machines().empty()) return;
  view_->setMachines({ringIndex});
  // Every key is set, also the one just touched: a checkable key toggles itself on a click, so a
  // second touch on the shown machine would otherwise leave it unchecked.
  for (std::size_t i = 0; i < machineKeys_.size(); ++i)
    machineKeys_[i]->setChecked(static_cast<int>(i) == ringIndex);
  updateStatus();
}

QString HistoryScreen::rangeText() const {
  // 3'600'000'000 microseconds are one hour. A range of 59 minutes shows seconds; from one hour on
  // they are left out.
  const char* format = view_->span() < 3'600'000'000 ? "yyyy-MM-dd HH:mm:ss" : "yyyy-MM-dd HH:mm";
  return timeText(view_->begin(), format) + QStringLiteral(" \u2013 ") +
         timeText(view_->end(), format);
}

void HistoryScreen::updateStatus() {
  QString s = rangeText();
  if (view_->cursor())
    s += QStringLiteral("   \u25B6 ") + timeText(*view_->cursor(), "HH:mm:ss.zzz");
  // simplified() turns line breaks and runs of spaces into single spaces, which keeps the message
  // on the one status line.
  if (!told_.isEmpty()) s += QStringLiteral("   ") + told_.simplified();
  status_->setText(s);
}

Result<std::string> HistoryScreen::exportShown(Format format) {
  HistoryRange range;
  range.from = view_->begin();
  // The view draws what happened at its end too (a change at now).
  range.to = view_->end() + 1;
  for (int m : view_->machines())
    range.machines.push_back(station_.history().ring().range(m, range.from, range.to));

  namespace fs = std::filesystem;
  const fs::path folder = fs::path(station_.stateFolder()) / "exports";
  // The file is named after the machine if exactly one is shown, else "line"; the time from the
  // host's clock, to the second, follows.
  const std::string machine = range.machines.size() == 1 ? range.machines[0].machine : "line";
  const std::string stem = "history-" + machine + "-" +
                           QDateTime::fromMSecsSinceEpoch(station_.host().clock().wallNow() / 1000)
                               .toString(QStringLiteral("yyyyMMdd-HHmmss"))
                               .toStdString();
  // The writer lambda holds `range` and `format` by reference, so it may run only during this
  // call.
  Result<std::string> written =
      writeScreenExport(folder, stem, format == Format::Csv ? ".csv" : ".vcd",
                        [&](std::ostream& out) -> Result<void> {
                          if (format == Format::Csv)
                            writeHistoryCsv(range, out);
                          else
                            writeHistoryVcd(range, out);
                          return {};
                        });
  // The message is stored before updateStatus() so that it appears at once; it stays in the status
  // line until the next refresh() or export.
  told_ = tellScreenExport(station_, title(), written);
  updateStatus();
  return written;
}

// The heading repeats the range and cursor of the status line but leaves out the export message.
void HistoryScreen::print(PdfPages& pages) const {
  QString head = rangeText();
  if (view_->cursor())
    head += QStringLiteral("   \u25B6 ") + timeText(*view_->cursor(), "HH:mm:ss.zzz");
  pages.drawChart(head, [this](QPainter& p, const QRect& area) { view_->paint(p, area); });
}

}  // namespace morvantis::hmi
