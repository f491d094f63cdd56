/*
 * Shows the station's alarms as a filtered, paged list and passes what the operator does to
 * StationEvents. The filter keys only write filter_ and page_; fill() turns these into rows, key
 * states and the status line, and is the one place where the screen is brought up to date. Actions
 * hand their result to told(), which keeps a refusal for the status line and fills again. An alarm
 * is known throughout by its index into the engine's rules, which selected_, the rows and the
 * reason dialog share. The engine can be absent, so it is asked for anew at each use and tested
 * before line() is called.
 */
#include "hosts/hmi/screens/alarms_screen.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "hosts/hmi/screens/alarm_reason_dialog.h"
#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/touch_rows.h"
#include "hosts/hmi/station_events.h"
#include "hosts/hmi/touch_size.h"

namespace morvantis::hmi {

namespace {

// WallMicros counts microseconds and Qt wants milliseconds, hence the division: 1500000 becomes
// 1500 ms, one and a half seconds past the epoch. The result is in local time and carries no year.
QString timeText(WallMicros t) {
  return QDateTime::fromMSecsSinceEpoch(t / 1000).toString(QStringLiteral("dd.MM. HH:mm:ss"));
}

// Decides whether a row gets its priority's colour at the edge. An unknown state counts too, so an
// alarm that cannot be judged does not look normal.
bool abnormal(AlarmState s) {
  return alarmActive(s) || alarmNeedsAck(s) || s == AlarmState::Unknown;
}

}  // namespace

AlarmsScreen::AlarmsScreen(StationEvents& events, std::vector<std::string> machines,
                           AlarmWords words, QWidget* parent)
    : ListScreen(parent, touchTarget(parent)),
      events_(events),
      machines_(std::move(machines)),
      words_(std::move(words)) {
  const auto& text = words_.text;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);

  // States, and "shelved", which is a state and a filter of its own.
  auto* states = new QHBoxLayout;
  Choices<StateChoice> stateChoices{{{std::nullopt, false}, text("events_all", "All")}};
  for (AlarmState s :
       {AlarmState::Unacknowledged, AlarmState::Acknowledged, AlarmState::ReturnedUnacked,
        AlarmState::Latched, AlarmState::OutOfService, AlarmState::Unknown})
    // A key's caption is short; "returned, unacknowledged" is said in the rows.
    stateChoices.emplace_back(StateChoice{s, false},
                              s == AlarmState::ReturnedUnacked
                                  ? words_.text("alarm_filter_returned", "Returned")
                                  : words_.state(s));
  // Has to stay the last choice, since shelvedKey() takes the back of stateKeys_. Its pair holds
  // no state, so stateKey(AlarmState::Shelved) finds no match and gives null.
  stateChoices.emplace_back(StateChoice{std::nullopt, true}, words_.state(AlarmState::Shelved));
  stateKeys_ = addChoices<StateChoice>(
      *states, stateChoices,
      [this](const StateChoice& c) {
        // Both fields are written on each choice, so picking a state ends "shelved only" and the
        // other way round. The page goes back to the first because the old number counted pages of
        // another list.
        filter_.state = c.first;
        filter_.shelved = c.second ? std::optional(true) : std::nullopt;
        page_ = 0;
      },
      1);
  column->addLayout(states);

  auto* second = new QHBoxLayout;
  Choices<std::optional<int>> priorities{
      {std::nullopt, text("alarm_all_priorities", "All priorities")}};
  for (int p = 1; p <= 4; ++p) priorities.emplace_back(p, QString::number(p));
  priorityKeys_ =
      addChoices<std::optional<int>>(*second, priorities, [this](const std::optional<int>& p) {
        filter_.priority = p;
        page_ = 0;
      });
  second->addSpacing(touch() / 3);
  machineKeys_ = addChoices<std::string>(
      *second, machineChoices(machines_, text("events_all_machines", "All machines")),
      [this](const std::string& m) {
        // The empty name stands for all machines and must become "no filter", not a search for a
        // machine without a name.
        filter_.machine = m.empty() ? std::nullopt : std::optional<std::string>(m);
        page_ = 0;
      });
  second->addStretch(1);
  column->addLayout(second);

  auto* actions = new QHBoxLayout;
  ack_ = key(text("acknowledge", "Acknowledge"));
  ackShown_ = key(text("acknowledge_all", "Acknowledge all shown"));
  shelve_ = key(text("alarm_shelve", "Shelve"));
  service_ = key(text("alarm_out_of_service", "Out of service"));
  silence_ = key(text("horn_silence", "Silence horn"));
  for (QPushButton* k : {ack_, ackShown_, shelve_, service_, silence_}) actions->addWidget(k);
  actions->addStretch(1);
  column->addLayout(actions);
  connect(ack_, &QPushButton::clicked, this, [this] {
    if (selected_) told(events_.acknowledgeAlarms({*selected_}));
  });
  connect(ackShown_, &QPushButton::clicked, this, [this] {
    const AlarmEngine* engine = events_.alarmEngine();
    if (!engine) return;
    // Asks for one page as long as the whole rule list, so matches on other pages are included:
    // with 30 matches and 8 rows all 30 are acknowledged. list_ would not do, as it holds only the
    // page on screen.
    const AlarmList all = AlarmList::of(*engine, filter_, 0, engine->rules().size());
    told(events_.acknowledgeAlarms(all.rules));
  });
  connect(shelve_, &QPushButton::clicked, this, [this] {
    const AlarmEngine* engine = events_.alarmEngine();
    if (!engine || !selected_) return;
    // The state is read at the touch, not inferred from the key's caption, to choose between
    // ending the shelving and asking for a reason.
    if (engine->state(*selected_) == AlarmState::Shelved)
      told(events_.unshelveAlarm(*selected_));
    else
      openReasons(true);
  });
  connect(service_, &QPushButton::clicked, this, [this] {
    const AlarmEngine* engine = events_.alarmEngine();
    if (!engine || !selected_) return;
    if (engine->state(*selected_) == AlarmState::OutOfService)
      told(events_.returnAlarmToService(*selected_));
    else
      openReasons(false);
  });
  connect(silence_, &QPushButton::clicked, this, [this] { told(events_.silenceHorn()); });

  addList(*column);

  changed_ = events_.listen([this] {
    // Only what is shown is worked out: a burst costs one page while open.
    if (isVisible())
      fill();
    else
      stale_ = true;
  });
}

AlarmsScreen::~AlarmsScreen() = default;

QPushButton* AlarmsScreen::stateKey(std::optional<AlarmState> state) const {
  for (const auto& [s, k] : stateKeys_)
    if (s == StateChoice{state, false}) return k;
  return nullptr;
}

QPushButton& AlarmsScreen::shelvedKey() const {
  return *stateKeys_.back().second;
}

QPushButton* AlarmsScreen::priorityKey(std::optional<int> priority) const {
  for (const auto& [p, k] : priorityKeys_)
    if (p == priority) return k;
  return nullptr;
}

QPushButton* AlarmsScreen::machineKey(const std::string& machine) const {
  for (const auto& [m, k] : machineKeys_)
    if (m == machine) return k;
  return nullptr;
}

QString AlarmsScreen::title() const {
  return words_.text("alarms", "Alarms");
}

// Moves one page whatever the size of `by`. page_ is unsigned, so it is tested before the
// decrement; going below zero would wrap to a huge page number.
void AlarmsScreen::turnPage(int by) {
  if (by < 0 && page_ > 0) --page_;
  if (by > 0) ++page_;  // the list keeps it within its pages
  fill();
}

// Rows are a fifth higher than a touch target: 50 pixels give 60.
void AlarmsScreen::layoutRows() {
  fitRows(rows_, listArea(), touch() + touch() / 5,
          [this](int height, QWidget* area) { return new Row(*this, height, area); });
}

// The order matters: the list settles the page, then the selection is checked against the filter,
// and only then are the rows and keys set from both.
void AlarmsScreen::fill() {
  stale_ = false;
  const AlarmEngine* engine = events_.alarmEngine();
  // The page size is at least 1, even while no rows have been laid out.
  if (engine)
    list_ = AlarmList::of(*engine, filter_, page_, std::max<std::size_t>(1, rows_.size()));
  // Taken back from the list, which may have answered with a nearer page than the one asked for,
  // so the next turnPage() counts from what is on screen.
  page_ = list_.page;
  // The selection goes when its alarm no longer passes the filter, not when its page is turned
  // away; the keys then still act on it.
  if (selected_ && (!engine || !filter_.matches(*engine, *selected_))) selected_.reset();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->setGeometry(0, rows_[i]->y(), listArea().width(), rows_[i]->height());
    const auto rule = i < list_.rules.size() ? std::optional(list_.rules[i]) : std::nullopt;
    // Two empty optionals compare equal, so without the first test a blank row would count as
    // selected while nothing is.
    rows_[i]->present(rule, rule && rule == selected_);
  }
  showPage(list_.page, list_.pages);
  // A key that cannot act is not offered.
  const bool may = events_.mayAcknowledge();
  // Empty when nothing is selected. The comparisons with Shelved and OutOfService below are then
  // false, which leaves both keys with their first captions and disabled.
  const auto state = selected_ && engine ? std::optional(engine->state(*selected_)) : std::nullopt;
  ack_->setEnabled(may && state && alarmNeedsAck(*state));
  bool anyToAck = false;
  // Looks through all rules, not just this page, because the key acts on each page of the filter.
  // It stops at the first hit.
  if (engine)
    for (std::size_t r = 0; r < engine->rules().size() && !anyToAck; ++r)
      anyToAck = alarmNeedsAck(engine->state(r)) && filter_.matches(*engine, r);
  ackShown_->setEnabled(may && anyToAck);
  shelve_->setText(state == AlarmState::Shelved ? words_.text("alarm_unshelve", "Unshelve")
                                                : words_.text("alarm_shelve", "Shelve"));
  // An alarm out of service has to be returned before it can be shelved; a shelved one can be
  // taken out of service directly.
  shelve_->setEnabled(may && state && *state != AlarmState::OutOfService);
  service_->setText(state == AlarmState::OutOfService
                        ? words_.text("alarm_in_service", "Return to service")
                        : words_.text("alarm_out_of_service", "Out of service"));
  service_->setEnabled(may && state && events_.mayTakeOutOfService());
  silence_->setVisible(events_.horn() != nullptr);
  silence_->setEnabled(may && events_.horn() && events_.horn()->sounding());

  QStringList said;
  if (engine && engine->flood())
    said << words_.text("alarm_flood", "Alarm flood: %1 in 10 min").arg(engine->perTenMinutes());
  if (list_.total == 0) said << words_.text("alarms_none", "No alarms");
  if (!may) said << words_.text("events_sign_in", "Sign in to acknowledge");
  if (!refusal_.isEmpty()) said << refusal_;
  setStatus(said.join(QStringLiteral("  \u2022  ")));
}

// A second touch on the selected row clears the selection. An earlier refusal goes as well, since
// it concerned the action before.
void AlarmsScreen::select(std::size_t rule) {
  selected_ = selected_ == rule ? std::nullopt : std::optional(rule);
  refusal_.clear();
  fill();
}

// Each action ends here. Success empties the last refusal, so the status line speaks only of the
// latest attempt.
void AlarmsScreen::told(const Result<void>& done) {
  // The engine's reason is the maintainer's, in brackets.
  refusal_ = done ? QString()
                  : words_.text("alarm_refused", "Not done") + QStringLiteral("  [") +
                        QString::fromStdString(done.error().text()) + QLatin1Char(']');
  fill();
}

// Needs a selection, which both callers test first. The index is copied because fill() can drop or
// a touch can change selected_ before the dialog answers; the reason then still goes to the alarm
// named in the title.
void AlarmsScreen::openReasons(bool shelve) {
  const std::size_t rule = *selected_;
  const QString what = QString::fromStdString(events_.alarmText(rule));
  dialog_ = new AlarmReasonDialog(
      (shelve ? words_.text("alarm_shelve_title", "Shelve: %1")
              : words_.text("alarm_service_title", "Out of service: %1"))
          .arg(what),
      shelve ? words_.shelveReasons() : words_.serviceReasons(), shelve, words_.text, this);
  // The dialog deletes itself on closing, so dialog_ is set to null at finished() and dialog()
  // does not hand out a dead pointer. open() returns at once, and the list goes on updating behind
  // it.
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  dialog_->onChosen = [this, rule, shelve](const QString& reason, std::chrono::minutes d) {
    told(shelve ? events_.shelveAlarm(rule, reason.toStdString(), d)
                : events_.removeAlarmFromService(rule, reason.toStdString()));
  };
  connect(dialog_, &QDialog::finished, this, [this] { dialog_ = nullptr; });
  dialog_->open();
}

// Needs an engine and a valid rule index; present() and print() make sure of the engine first.
// Parts without a value are left out, except the activation time, where a dash stands in.
QString AlarmsScreen::line(std::size_t rule) const {
  const AlarmEngine& engine = *events_.alarmEngine();
  const AlarmRule& r = engine.rules()[rule];
  const auto& st = engine.status(rule);
  QStringList parts;
  parts << words_.priority(r.priority);
  parts << (st.activatedAt ? timeText(*st.activatedAt) : QStringLiteral("-"));
  if (!engine.machine(rule).empty()) parts << QString::fromStdString(engine.machine(rule));
  parts << QString::fromStdString(events_.alarmText(rule));
  parts << words_.state(st.state);
  if (st.ackedAt)
    parts << QStringLiteral("\u2713 %1 %2")
                 .arg(QString::fromStdString(st.ackedBy), timeText(*st.ackedAt));
  if (st.returnedAt)
    parts << words_.text("alarm_returned_at", "returned %1").arg(timeText(*st.returnedAt));
  if (!st.shelvedBy.empty())
    parts << QStringLiteral("%1: %2").arg(QString::fromStdString(st.shelvedBy),
                                          QString::fromStdString(st.reason));
  // A group may have no first-out yet, and a first-out can name several rules; the alarm is marked
  // only if it is among them.
  if (const auto first = engine.firstOut(engine.group(rule));
      first && std::find(first->rules.begin(), first->rules.end(), rule) != first->rules.end())
    parts << (first->simultaneous()
                  ? words_.text("alarm_first_out_simultaneous", "FIRST OUT (simultaneous)")
                  : words_.text("alarm_first_out", "FIRST OUT"));
  if (st.chattering) parts << words_.text("alarm_chattering", "chattering");
  return parts.join(QStringLiteral("  "));
}

// Prints the filter's whole list, made afresh from the engine, not the page on screen.
void AlarmsScreen::print(PdfPages& pages) const {
  QPainter& p = pages.painter();
  QFont f = p.font();
  // Nine points in device pixels, at least 8: a resolution of 300 gives 2700 / 72 = 37.
  f.setPixelSize(std::max(8, pages.resolution() * 9 / 72));
  p.setFont(f);
  const int lineHeight = p.fontMetrics().height() * 13 / 10;
  QRect body = pages.body();
  int y = body.top();
  const AlarmEngine* engine = events_.alarmEngine();
  if (!engine) return;
  const AlarmList all = AlarmList::of(*engine, filter_, 0, engine->rules().size());
  const int flags = Qt::AlignVCenter | Qt::TextSingleLine |
                    (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  for (std::size_t rule : all.rules) {
    // Tested before drawing, so no line runs over the bottom. After a page change the font is set
    // and the body read again before y starts at its top.
    if (y + lineHeight > body.bottom()) {
      pages.newPage();
      p.setFont(f);
      body = pages.body();
      y = body.top();
    }
    const QRect cell(body.left(), y, body.width(), lineHeight);
    p.drawText(cell, flags, p.fontMetrics().elidedText(line(rule), Qt::ElideRight, cell.width()));
    y += lineHeight;
  }
  if (all.rules.empty()) p.drawText(body, Qt::AlignTop | Qt::AlignHCenter, status());
}

AlarmsScreen::Row::Row(AlarmsScreen& screen, int height, QWidget* parent)
    : QFrame(parent), screen_(screen) {
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  // The left margin leaves room for the strip paintEvent() draws, a quarter of the height wide,
  // plus 8 pixels: a row of 60 has a strip of 15 and a margin of 23.
  row->setContentsMargins(height / 4 + 8, 0, 6, 0);
  text_ = new QLabel(this);
  QFont f = font();
  f.setPixelSize(std::max(11, height * 30 / 100));
  text_->setFont(f);
  // Lets touches through to the row, whose mousePressEvent() does the selecting.
  text_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The text's own width is ignored, so a long line cannot widen the row.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(text_, 1);
}

void AlarmsScreen::Row::present(std::optional<std::size_t> rule, bool selected) {
  rule_ = rule;
  const AlarmEngine* engine = screen_.events_.alarmEngine();
  QPalette pal = palette();
  pal.setColor(QPalette::Window, !rule      ? QColor(0xf0, 0xf0, 0xf0)
                                 : selected ? QColor(0xb8, 0xd8, 0xff)
                                            : QColor(Qt::white));
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  setFrameShape(rule ? QFrame::StyledPanel : QFrame::NoFrame);
  // Rows are used again for other alarms, so the old colour is cleared first; an invalid colour
  // means no strip.
  mark_ = QColor();
  if (!rule || !engine) {
    text_->clear();
    update();
    return;
  }
  const AlarmState s = engine->state(*rule);
  if (abnormal(s)) mark_ = AlarmWords::colour(engine->rules()[*rule].priority);
  QFont f = text_->font();
  f.setBold(alarmNeedsAck(s));  // waiting for someone: in bold
  text_->setFont(f);
  text_->setText(screen_.line(*rule));
  // The strip is painted by the row itself, so a change of mark_ alone needs this repaint.
  update();
}

// The strip goes over the frame, at the edge where reading starts: in a row 400 wide and 60 high
// it begins at 0, or at 385 when laid out right to left.
void AlarmsScreen::Row::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (!mark_.isValid()) return;
  QPainter p(this);
  const int w = height() / 4;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  p.fillRect(rtl ? QRect(width() - w, 0, w, height()) : QRect(0, 0, w, height()), mark_);
}

void AlarmsScreen::Row::mousePressEvent(QMouseEvent*) {
  if (rule_) screen_.select(*rule_);
}

}  // namespace morvantis::hmi
