/*
 * Shows the event log newest first, filtered by kind and machine, and acknowledges entries through
 * StationEvents. The filter keys set filter_ and page_; fill() then fetches the matching entries
 * into shown_, from which the page count, the rows, the keys and the printout are all worked out.
 * shown_ and the rows hold pointers into the log, so they must be refreshed or emptied whenever
 * the log changes. The selection holds ids instead and so outlives a refresh. A touched row calls
 * toggle(), which changes the selection and fills again.
 */
#include "hosts/hmi/screens/events_screen.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/screens/touch_rows.h"
#include "hosts/hmi/station_events.h"

namespace morvantis::hmi {

namespace {

// Ties a kind to the key its word is looked up by and to the word used as fallback. One table
// serves both the filter keys and kindWord(), so the two cannot differ.
struct KindText {
  Event::Kind kind;
  const char* key;
  const char* fallback;
};
// The order here is the order of the filter keys. A kind left out gets no key, and its rows show
// an empty kind.
constexpr KindText kKindTexts[] = {
    {Event::Kind::Alarm, "event_alarm", "Alarms"},
    {Event::Kind::Report, "event_report", "Reports"},
    {Event::Kind::Message, "event_message", "Messages"},
    {Event::Kind::Link, "event_link", "Links"},
    {Event::Kind::Write, "event_write", "Writes"},
    {Event::Kind::Limit, "event_limit", "Limits"},
    {Event::Kind::SignIn, "event_sign_in", "Sign-ins"},
};

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// text_ is copied from `words` before `words` is moved into words_. Members are initialised in the
// order the class declares them, so text_ must stay declared ahead of words_.
EventsScreen::EventsScreen(StationEvents& events, std::vector<std::string> machines,
                           EventWords words, QWidget* parent)
    // 10 mm: above the 9 mm a finger needs.
    : ListScreen(parent, ScreenFrame::pixelsOf(*parent, 10)),
      events_(events),
      machines_(std::move(machines)),
      text_(words.text),
      words_(std::move(words)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);

  auto* kinds = new QHBoxLayout;
  Choices<std::optional<Event::Kind>> kindChoices{{std::nullopt, text_("events_all", "All")}};
  for (const KindText& t : kKindTexts) kindChoices.emplace_back(t.kind, text_(t.key, t.fallback));
  kindKeys_ = addChoices<std::optional<Event::Kind>>(
      *kinds, kindChoices,
      [this](const std::optional<Event::Kind>& kind) {
        filter_.kind = kind;
        page_ = 0;
      },
      1);
  column->addLayout(kinds);

  // Kept in keyRow_ so that offerAlarms() can put its key into this row later.
  auto* second = keyRow_ = new QHBoxLayout;
  machineKeys_ = addChoices<std::string>(
      *second, machineChoices(machines_, text_("events_all_machines", "All machines")),
      [this](const std::string& m) {
        // The empty name is the "all machines" choice and becomes no filter at all.
        filter_.machine = m.empty() ? std::nullopt : std::optional<std::string>(m);
        page_ = 0;
      });
  second->addStretch(1);
  ack_ = key(text_("acknowledge", "Acknowledge"));
  ackAll_ = key(text_("acknowledge_all", "Acknowledge all shown"));
  second->addWidget(ack_);
  second->addWidget(ackAll_);
  column->addLayout(second);
  connect(ack_, &QPushButton::clicked, this, [this] {
    acknowledge({selected_.begin(), selected_.end()});
  });
  // Takes in all pages of the filter, not just the rows on screen, and leaves out entries already
  // acknowledged so they are not sent again.
  connect(ackAll_, &QPushButton::clicked, this, [this] {
    std::vector<std::int64_t> ids;
    for (const Event* e : shown_)
      if (!e->acknowledged()) ids.push_back(e->id);
    acknowledge(std::move(ids));
  });

  addList(*column);

  changed_ = events_.listen([this] {
    if (isVisible()) {
      fill();
      return;
    }
    // Dropped entries may have gone: nothing of the old list is kept.
    shown_.clear();
    // The rows keep entry pointers of their own, so clearing shown_ is not enough. selected_ can
    // stay: it holds ids, and the next fill() drops those that are gone.
    for (Row* r : rows_) r->show(nullptr);
    stale_ = true;
  });
}

// Only the first call has an effect; later ones leave the key and its action as they are. Size and
// font are taken from the acknowledge key so the row looks even.
void EventsScreen::offerAlarms(const QString& caption, std::function<void()> open) {
  if (alarms_) return;
  alarms_ = new QPushButton(caption, this);
  alarms_->setMinimumSize(ack_->minimumSize());
  alarms_->setFocusPolicy(Qt::NoFocus);
  alarms_->setFont(ack_->font());
  // Inserting at the acknowledge key's index pushes that key one place on, so the new one stands
  // just before it.
  keyRow_->insertWidget(keyRow_->indexOf(ack_), alarms_);
  connect(alarms_, &QPushButton::clicked, this, std::move(open));
}

QPushButton* EventsScreen::kindKey(std::optional<Event::Kind> kind) const {
  for (const auto& [k, key] : kindKeys_)
    if (k == kind) return key;
  return nullptr;
}

QPushButton* EventsScreen::machineKey(const std::string& machine) const {
  for (const auto& [m, key] : machineKeys_)
    if (m == machine) return key;
  return nullptr;
}

QString EventsScreen::title() const {
  return text_("events", "Events and alarms");
}

// Held at both ends: on the last of three pages, index 2, a step forward stays at 2.
void EventsScreen::turnPage(int by) {
  page_ = std::clamp(page_ + by, 0, pages() - 1);
  fill();
}

void EventsScreen::layoutRows() {
  fitRows(rows_, listArea(), touch() + touch() / 5,
          [this](int height, QWidget* area) { return new Row(*this, height, area); });
}

// Rounds up and gives at least 1, so page_ has a valid range even for an empty list: 21 entries on
// 8 rows make (21 + 7) / 8 = 3 pages, and none make 1. Without rows one entry a page is assumed,
// which avoids dividing by zero.
int EventsScreen::pages() const {
  const auto per = std::max<std::size_t>(1, rows_.size());
  return std::max(1, static_cast<int>((shown_.size() + per - 1) / per));
}

// shown_ is fetched first, since the selection, the page count and the rows all follow from it.
void EventsScreen::fill() {
  stale_ = false;
  shown_ = events_.log().newestFirst(filter_);
  // Selections of entries no longer shown go.
  std::set<std::int64_t> still;
  for (const Event* e : shown_)
    if (selected_.count(e->id)) still.insert(e->id);
  // Entries on other pages of the filter stay selected; those the filter hides are dropped, so the
  // acknowledge key cannot act on them.
  selected_ = std::move(still);
  // Must follow the new shown_, which pages() counts: if 21 entries shrink to 9 on 8 rows, page
  // index 2 becomes 1.
  page_ = std::clamp(page_, 0, pages() - 1);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The entry's place in the whole list: row 3 of page 2 with 8 rows is 2 * 8 + 3 = 19. Rows
    // past the end are given null and go blank.
    const std::size_t at = static_cast<std::size_t>(page_) * rows_.size() + i;
    rows_[i]->setGeometry(0, rows_[i]->y(), listArea().width(), rows_[i]->height());
    rows_[i]->show(at < shown_.size() ? shown_[at] : nullptr);
  }
  showPage(static_cast<std::size_t>(page_), static_cast<std::size_t>(pages()));
  // A key that cannot act is not offered: without a signed-in user nothing is acknowledged.
  const bool may = events_.mayAcknowledge();
  ack_->setEnabled(may && !selected_.empty());
  ackAll_->setEnabled(may && std::any_of(shown_.begin(), shown_.end(),
                                         [](const Event* e) { return !e->acknowledged(); }));
  QString status;
  if (shown_.empty()) status = text_("events_none", "No entries");
  if (const auto dropped = events_.log().dropped(); dropped > 0)
    status = text_("events_dropped", "%1 older entries dropped").arg(dropped);
  if (!events_.mayAcknowledge())
    status += (status.isEmpty() ? QString() : QStringLiteral("  \u2022  ")) +
              text_("events_sign_in", "Sign in to acknowledge");
  setStatus(status);
}

// erase() returns how many ids it removed; 0 means the id was not selected, so it is added.
void EventsScreen::toggle(std::int64_t id) {
  if (!selected_.erase(id)) selected_.insert(id);
  fill();
}

// The selection is cleared only on success, so after a failure the same entries can be tried
// again. An empty list is not passed on.
void EventsScreen::acknowledge(std::vector<std::int64_t> ids) {
  if (ids.empty()) return;
  // The list tells its change; the screen fills again from it.
  if (events_.acknowledge(ids)) selected_.clear();
  fill();
}

QString EventsScreen::kindWord(Event::Kind kind) const {
  for (const KindText& t : kKindTexts)
    if (t.kind == kind) return text_(t.key, t.fallback);
  return {};
}

// Microseconds to milliseconds for Qt, then local time without a year.
QString EventsScreen::timeText(WallMicros t) {
  return QDateTime::fromMSecsSinceEpoch(t / 1000).toString(QStringLiteral("dd.MM. HH:mm:ss"));
}

// An entry is either still on, ended at a known time or a single moment, and only the first two
// get a bracket: "... (until 24.12. 13:54:04)". The source follows for alarms alone.
QString EventsScreen::line(const Event& e) const {
  const bool alarm = e.kind == Event::Kind::Alarm;
  QString what = words_.line(e, events_.textOf(e));
  if (e.ongoing())
    what += QStringLiteral("  (") + text_("ongoing", "still on") + QLatin1Char(')');
  else if (e.until)
    what += QStringLiteral("  (") + text_("until", "until %1").arg(timeText(*e.until)) +
            QLatin1Char(')');
  // An alarm's text and state come first; its variable is for whoever looks further.
  if (alarm && !e.source.empty()) what += QStringLiteral("  [") + q(e.source) + QLatin1Char(']');
  return what;
}

// Prints shown_ as fill() last left it, so paper and screen follow the same filter, with all its
// pages.
void EventsScreen::print(PdfPages& pages) const {
  QPainter& p = pages.painter();
  QFont f = p.font();
  f.setPixelSize(std::max(8, pages.resolution() * 9 / 72));  // 9 points
  p.setFont(f);
  const int lineHeight = p.fontMetrics().height() * 13 / 10;
  QRect body = pages.body();
  int y = body.top();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int flags = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine;
  for (const Event* e : shown_) {
    // The page is changed before a line that would not fit. Font, body and y are then set again
    // for the new page.
    if (y + lineHeight > body.bottom()) {
      pages.newPage();
      p.setFont(f);
      body = pages.body();
      y = body.top();
    }
    QString ack = e->acknowledged() ? QStringLiteral("\u2713 ") + q(e->ackedBy) + QLatin1Char(' ') +
                                          timeText(*e->ackedAt)
                                    : QString();
    const QStringList cells = {timeText(e->time), kindWord(e->kind), q(e->machine), line(*e), ack};
    // The shares add up to 100, so the columns fill the body: at a width of 1000 the fourth starts
    // at 360 and is 460 wide.
    const int widths[] = {16, 12, 8, 46, 18};  // parts of a hundred
    int x = 0;
    for (int c = 0; c < cells.size(); ++c) {
      const int w = body.width() * widths[c] / 100;
      // Right to left, x is counted from the right edge, so the time column comes first on that
      // side. Four pixels are left free between cells.
      QRect cell(rtl ? body.right() - x - w : body.left() + x, y, w - 4, lineHeight);
      p.drawText(cell, flags, p.fontMetrics().elidedText(cells[c], Qt::ElideRight, cell.width()));
      x += w;
    }
    y += lineHeight;
  }
  if (shown_.empty()) p.drawText(body, Qt::AlignTop | Qt::AlignHCenter, status());
}

EventsScreen::Row::Row(EventsScreen& screen, int height, QWidget* parent)
    : QFrame(parent), screen_(screen) {
  setAutoFillBackground(true);
  setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 0, 6, 0);
  QFont f = font();
  f.setPixelSize(std::max(11, height * 30 / 100));
  for (QLabel** l : {&time_, &kind_, &machine_, &what_, &ack_}) {
    *l = new QLabel(this);
    (*l)->setFont(f);
    // Touches go to the row, not to its labels.
    (*l)->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // A long text is cut at the row's end rather than widening the row.
  what_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Minimum widths taken from the row height keep the columns in line from row to row: 180, 120
  // and 60 at a height of 60. The text column takes the space left over.
  time_->setMinimumWidth(height * 3);
  kind_->setMinimumWidth(height * 2);
  machine_->setMinimumWidth(height);
  row->addWidget(time_);
  row->addWidget(kind_);
  row->addWidget(machine_);
  row->addWidget(what_, 1);
  row->addWidget(ack_);
}

// Points the row at an entry, or blanks it for null. This name hides QWidget::show() for callers
// that hold a Row, so showing the widget itself needs the qualified call.
void EventsScreen::Row::show(const Event* e) {
  event_ = e;
  QPalette pal = palette();
  QColor ground(0xff, 0xff, 0xff);
  // An alarm still on takes this colour even if acknowledged; one that is over stays marked until
  // it is acknowledged. Selection is tested afterwards and covers both colours.
  if (e && e->ongoing() && e->alarm)
    ground = QColor(0xff, 0xd8, 0xd0);  // wrong now
  else if (e && e->alarm && !e->acknowledged())
    ground = QColor(0xff, 0xf0, 0xc0);  // happened, not yet acknowledged
  if (e && screen_.selected().count(e->id)) ground = QColor(0xb8, 0xd8, 0xff);
  pal.setColor(QPalette::Window, e ? ground : QColor(0xf0, 0xf0, 0xf0));
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  setFrameShape(e ? QFrame::StyledPanel : QFrame::NoFrame);
  if (!e) {
    for (QLabel* l : {time_, kind_, machine_, what_, ack_}) l->clear();
    return;
  }
  time_->setText(screen_.timeText(e->time));
  kind_->setText(screen_.kindWord(e->kind));
  machine_->setText(q(e->machine));
  what_->setText(screen_.line(*e));
  ack_->setText(e->acknowledged() ? QStringLiteral("\u2713 ") + q(e->ackedBy) : QString());
}

QString EventsScreen::Row::text() const {
  QStringList parts;
  for (QLabel* l : {time_, kind_, machine_, what_, ack_})
    if (!l->text().isEmpty()) parts << l->text();
  return parts.join(QLatin1Char(' '));
}

// A blank row ignores the touch. The id is passed by value, as toggle() fills the screen again and
// may give this row another entry.
void EventsScreen::Row::mousePressEvent(QMouseEvent*) {
  if (event_) screen_.toggle(event_->id);
}

}  // namespace morvantis::hmi
