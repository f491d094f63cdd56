/*
 * Puts a row of keys and a status line above a TrendView and feeds that view with tags from the
 * station's recorder. refresh() orders the tags with the shown machine's first, showPage() hands
 * up to eight of them to the view as pens, and the range and zoom keys act on the view directly.
 * Changes in the view come back through onChanged to updateStatus(), which rebuilds the status
 * text from the view, the page and the last export's message. An export runs as a job on the
 * reader, and its answer reaches the screen only while alive_ still exists.
 */
#include "hosts/hmi/screens/trend_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <filesystem>

#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/screen_export.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/station.h"
#include "panel/names.h"
#include "station/trends/trend_export.h"

namespace morvantis::hmi {

namespace {

// WallMicros counts microseconds since the epoch and Qt wants milliseconds, hence the division by
// 1000. The text is in local time.
QString timeText(WallMicros t, const char* format) {
  return QDateTime::fromMSecsSinceEpoch(t / 1000).toString(QString::fromLatin1(format));
}

// Eight colours told apart on a white page and by most colour-blind eyes.
const QColor kPenColors[TrendView::kMaxPens] = {QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00),
                                                QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                                                QColor(0x56, 0xB4, 0xE9), QColor(0xE6, 0x9F, 0x00),
                                                QColor(0x44, 0x44, 0x44), QColor(0xA0, 0x20, 0x20)};

// `name` is what key() looks up, `text` stands on the button, and `span` is the range in
// microseconds.
struct RangeKey {
  const char* name;
  const char* text;
  WallMicros span;
};
constexpr RangeKey kRanges[] = {
    {"range_1m", "1 min", 60'000'000},   {"range_10m", "10 min", 600'000'000},
    {"range_1h", "1 h", 3'600'000'000},  {"range_8h", "8 h", 28'800'000'000},
    {"range_1d", "1 d", 86'400'000'000}, {"range_1w", "7 d", 7 * 86'400'000'000ll}};

}  // namespace

// The reader must exist before the view, which keeps a reference to it. The view is built before
// the layout but added last, so it takes the height left under the keys and the status line.
TrendScreen::TrendScreen(Station& station, QWidget* parent)
    : Screen(parent), station_(station), alive_(std::make_shared<TrendScreen*>(this)) {
  TrendRecorder& trends = station.trends().recorder();
  Dispatcher& dispatcher = station.host().dispatcher();
  // The second argument is how the reader hands back its answers: they are posted to the host's
  // dispatcher, so they run there and not on the reader's thread.
  reader_ = std::make_unique<TrendReader>(
      station.trends().file(),
      [&dispatcher](std::function<void()> f) { dispatcher.post(std::move(f)); });
  view_ = new TrendView(
      *reader_, [&trends] { return trends.now(); }, this);
  // updateStatus() writes to status_, which is made further down, so nothing up to that point may
  // change the view's pens, range or cursor.
  view_->onChanged = [this] { updateStatus(); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  auto* bar = new QHBoxLayout;
  column->addLayout(bar);
  const int touch = ScreenFrame::pixelsOf(*this, 10);
  // Makes a square-minimum touch key, appends it to the bar and files it under `name` for key().
  // The order of the calls is the order on the screen. Keys take no focus, so a tap does not move
  // it away from where it was.
  auto add = [&](const char* name, const QString& text, std::function<void()> act) {
    auto* k = new QPushButton(text, this);
    k->setMinimumSize(touch, touch);
    k->setFocusPolicy(Qt::NoFocus);
    QFont f = k->font();
    f.setPixelSize(std::max(14, touch * 4 / 10));
    k->setFont(f);
    connect(k, &QPushButton::clicked, this, std::move(act));
    bar->addWidget(k);
    keys_.emplace_back(name, k);
  };
  add("bits", station.text("history", "Bit history"), [this] { station_.showScreen("history"); });
  // Steps to the next page and wraps after the last: with 3 pages, 0, 1, 2, then 0 again. With no
  // tags pages() is 0, and the test keeps the remainder from dividing by zero.
  add("pens", station.text("trend_pens", "Pens"),
      [this] { showPage(pages() ? (page_ + 1) % pages() : 0); });
  bar->addStretch(1);
  // A range key keeps the right edge and changes only how far back the view reaches.
  for (const RangeKey& r : kRanges)
    add(r.name, QString::fromLatin1(r.text),
        [this, span = r.span] { view_->showRange(view_->end(), span); });
  add("zoom_out", QStringLiteral("\u2212"), [this] { view_->zoom(2.0, view_->end()); });
  add("zoom_in", QStringLiteral("+"), [this] { view_->zoom(0.5, view_->end()); });
  add("now", station.text("history_now", "Now"), [this] { view_->follow(); });
  add("csv", QStringLiteral("CSV"), [this] { exportShown(); });

  status_ = new QLabel(this);
  QFont f = status_->font();
  f.setPixelSize(std::max(13, touch * 3 / 10));
  status_->setFont(f);
  column->addWidget(status_);
  column->addWidget(view_, 1);

  // Once a second a visible, following view moves on to now and is read anew. A hidden screen, or
  // one scrolled back to an earlier time, asks nothing of the reader here.
  live_.setInterval(1000);
  connect(&live_, &QTimer::timeout, this, [this] {
    if (!isVisible() || !view_->following()) return;
    view_->refresh();
  });
  live_.start();
}

// Members are destroyed before QWidget deletes its children, so without this the view would
// outlive reader_ while still holding a reference to it. Deleting the child here also takes it off
// the parent's list, so it is not deleted twice.
TrendScreen::~TrendScreen() {
  // The view goes before the reader it asks.
  delete view_;
}

QString TrendScreen::title() const {
  return station_.text("trends", "Trends");
}

// Throws std::out_of_range for a name that add() was never given.
QPushButton& TrendScreen::key(const char* name) const {
  for (const auto& [n, k] : keys_)
    if (n == name) return *k;
  throw std::out_of_range(name);
}

// Rounds up: 17 tags give (17 + 7) / 8 = 3 pages, and no tags give 0.
std::size_t TrendScreen::pages() const {
  return (order_.size() + TrendView::kMaxPens - 1) / TrendView::kMaxPens;
}

// Starts the screen afresh: drops the last export's message, rebuilds the tag order for the
// machine now shown, and goes back to the first page with the view following now.
void TrendScreen::refresh() {
  told_.clear();
  // The shown machine's set values and cams first, then the rest as recorded.
  const std::string bez = station_.designation();
  order_.clear();
  const auto& tags = station_.trends().recorder().tags();
  for (const TrendTag& t : tags)
    if (!bez.empty() && (t.name.rfind("Ch1." + bez + "_", 0) == 0)) order_.push_back(t);
  // The condition is the exact opposite of the first pass, so a tag lands in order_ once, and both
  // groups keep the recorder's order. With no designation the first pass takes nothing and this
  // one takes everything.
  for (const TrendTag& t : tags)
    if (bez.empty() || t.name.rfind("Ch1." + bez + "_", 0) != 0) order_.push_back(t);
  showPage(0);
  view_->follow();
}

// Page 1 starts at tag 8, and the last page may hold fewer than eight pens. A page past the end
// leaves the view without pens. page_ is set first because setPens() leads back to updateStatus(),
// which prints it.
void TrendScreen::showPage(std::size_t page) {
  page_ = page;
  std::vector<TrendView::Pen> pens;
  for (std::size_t i = page * TrendView::kMaxPens;
       i < order_.size() && pens.size() < TrendView::kMaxPens; ++i) {
    const TrendTag& t = order_[i];
    // The whole tag name is the fallback. In the example below, the text after "<.m" is
    // "M1_st_ein_soll_1>", and chopped(1) removes the closing bracket.
    QString label = QString::fromStdString(t.name);
    // "Ch1.M1_T_status<.mM1_st_ein_soll_1>": the member names it well enough.
    if (auto at = t.name.find("<.m"); at != std::string::npos)
      label = QString::fromStdString(t.name.substr(at + 3)).chopped(1);
    // The colour goes by the place on the page, read before the pen is added, so the index runs
    // from 0 to 7.
    pens.push_back({t, label, kPenColors[pens.size()]});
  }
  view_->setPens(std::move(pens));
}

// Seconds are shown only for spans under an hour.
QString TrendScreen::rangeText() const {
  const char* format = view_->span() < 3'600'000'000 ? "yyyy-MM-dd HH:mm:ss" : "yyyy-MM-dd HH:mm";
  return timeText(view_->begin(), format) + QStringLiteral(" \u2013 ") +
         timeText(view_->end(), format);
}

// Parts that have nothing to say are left out, so the line is often just the range. simplified()
// folds line breaks in the export's message into spaces, to keep it on one line.
void TrendScreen::updateStatus() {
  QString s = rangeText();
  if (pages() > 1) s += QStringLiteral("   %1/%2").arg(page_ + 1).arg(pages());
  if (view_->cursor())
    s += QStringLiteral("   \u25B6 ") + timeText(*view_->cursor(), "yyyy-MM-dd HH:mm:ss.zzz");
  if (!view_->frame().problem.empty())
    s += QStringLiteral("   ") + QString::fromStdString(view_->frame().problem);
  if (!told_.isEmpty()) s += QStringLiteral("   ") + told_.simplified();
  status_->setText(s);
}

// Tags and range are copied here because the job runs on the reader's thread, where the view may
// not be touched. The job therefore captures no `this`; later panning or a change of page does not
// alter what is written.
void TrendScreen::exportShown(std::function<void(Result<std::string>)> done) {
  std::vector<std::string> tags;
  for (const TrendView::Pen& p : view_->pens()) tags.push_back(p.tag.name);
  const WallMicros from = view_->begin(), to = view_->end() + 1;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(station_.stateFolder()) / "exports";
  const std::string stem =
      "trends-" +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
  reader_->run(
      [folder, stem, tags, from, to](TrendStore& store) {
        return writeScreenExport(folder, stem, ".csv", [&](std::ostream& out) {
          return writeTrendCsv(store, tags, from, to, out);
        });
      },
      [alive = std::weak_ptr<TrendScreen*>(alive_),
       done = std::move(done)](Result<std::string> written) {
        // If the screen has gone by now, the answer is dropped and `done` is not called either.
        auto self = alive.lock();
        if (!self) return;
        (*self)->told(written);
        if (done) done(std::move(written));
      });
}

// The message stays in the status line until the next export or refresh().
void TrendScreen::told(const Result<std::string>& written) {
  told_ = tellScreenExport(station_, title(), written);
  updateStatus();
}

// The heading carries the range and the cursor, but not the page number or messages of the status
// line. The chart is painted from the frame the view already holds; nothing is read anew for the
// page.
void TrendScreen::print(PdfPages& pages) const {
  QString head = rangeText();
  if (view_->cursor())
    head += QStringLiteral("   \u25B6 ") + timeText(*view_->cursor(), "yyyy-MM-dd HH:mm:ss.zzz");
  pages.drawChart(head, [this](QPainter& p, const QRect& area) { view_->paint(p, area); });
}

}  // namespace morvantis::hmi
