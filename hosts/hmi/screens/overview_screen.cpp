/*
 * Lists the line's machines as touch cards and prints the same facts on paper. summary() gathers
 * one machine's state from the variable store, its PLC links, the limits read earlier and the
 * optional alarm callbacks; overviewLines() turns that into text for both the cards and print().
 * Values and links are taken anew each second while the screen is shown, whereas limits are
 * requested only by refresh() and arrive later through callbacks. cards_ and limits_ run in
 * parallel, indexed from 0, while machine numbers start at 1.
 */
#include "hosts/hmi/screens/overview_screen.h"

#include <QPainter>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>
#include <algorithm>

#include "hosts/hmi/screens/pdf_pages.h"
#include "hosts/hmi/screens/screen_frame.h"
#include "hosts/hmi/station.h"
#include "panel/names.h"

namespace morvantis::hmi {

namespace {

// A value that is null or empty shows as a dash; one whose conversion to text throws shows as "?",
// so one bad value does not stop the whole card.
QString numberText(const Value& v) {
  if (v.isNull() || v.isEmpty()) return QStringLiteral("\u2013");
  try {
    return QString::fromStdString(v.toString());
  } catch (const std::exception&) {
    return QStringLiteral("?");
  }
}

// Prints up to ten significant digits without trailing zeros, so 2.50 reads "2.5"; a missing limit
// is a dash.
QString limitText(const std::optional<double>& v) {
  return v ? QString::number(*v, 'g', 10) : QStringLiteral("\u2013");
}

}  // namespace

MachineCard::MachineCard(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  auto* column = new QVBoxLayout(this);
  const int pad = ScreenFrame::pixelsOf(*this, 2);
  column->setContentsMargins(pad, pad / 2, pad, pad / 2);
  column->setSpacing(2);
  title_ = new QLabel(this);
  QFont big = title_->font();
  big.setPixelSize(std::max(16, ScreenFrame::pixelsOf(*this, 5)));
  big.setBold(true);
  title_->setFont(big);
  auto* top = new QHBoxLayout;
  top->addWidget(title_);
  links_ = new QLabel(this);
  top->addWidget(links_, 1, Qt::AlignTrailing | Qt::AlignVCenter);
  column->addLayout(top);
  received_ = new QLabel(this);
  values_ = new QLabel(this);
  alarm_ = new QLabel(this);
  QFont f = received_->font();
  f.setPixelSize(std::max(13, ScreenFrame::pixelsOf(*this, 3.6)));
  for (QLabel* l : {links_, received_, values_, alarm_}) l->setFont(f);
  // Six set values with their limits can be wider than the card, so this line may wrap and make
  // the card taller.
  values_->setWordWrap(true);
  column->addWidget(received_);
  column->addWidget(values_);
  column->addWidget(alarm_);
  // Touch only: at least 9 mm, far more with its four lines.
  setMinimumHeight(ScreenFrame::pixelsOf(*this, 9));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The texts are templates in the station's language, and arg() fills in their %1. With two bytes
// missing the received line reads "Not received: 2 of 6 status bytes" in the fallback language.
OverviewLines overviewLines(const MachineSummary& s, const Texts& text) {
  OverviewLines o;
  o.title = s.designation;
  QStringList links;
  for (const PlcLink& l : s.links)
    links << QStringLiteral("\u25CF ") + QString::fromStdString(l.plc) + QLatin1Char(' ') +
                 (l.online ? text("online", "online") : text("offline", "offline"));
  o.links = links.join(QStringLiteral("   "));
  o.received = s.notReceived == 0
                   ? text("all_received", "All status bytes received")
                   : text("not_received", "Not received: %1 of 6 status bytes").arg(s.notReceived);
  QStringList values;
  for (std::size_t k = 0; k < s.setValues.size(); ++k)
    values << QStringLiteral("%1: %2 (%3\u2026%4)")
                  .arg(k + 1)
                  .arg(s.setValues[k], limitText(s.limits[k].min), limitText(s.limits[k].max));
  o.values =
      text("set_values", "Set values") + QStringLiteral("  ") + values.join(QStringLiteral("   "));
  o.alarm = text("last_alarm", "Last alarm: %1")
                .arg(s.lastAlarm.isEmpty() ? text("no_alarm", "none") : s.lastAlarm);
  // The first-out shares the alarm line and is added only when there is one.
  if (!s.firstOut.isEmpty())
    o.alarm += QStringLiteral("   ") + text("first_out_of", "First out: %1").arg(s.firstOut);
  return o;
}

// Takes every line from overviewLines() except the links, which are built again as rich text to
// colour each dot; the plain version serves the printout.
void MachineCard::present(const MachineSummary& s, bool selected, const Texts& text) {
  selected_ = selected;
  const OverviewLines o = overviewLines(s, text);
  title_->setText(o.title);
  QStringList links;
  bool offline = false;
  for (const PlcLink& l : s.links) {
    // The dot in the link's colour, the words readable in black.
    links << QStringLiteral("<span style=\"color:%1\">\u25CF</span> %2 %3")
                 .arg(l.online ? QStringLiteral("#1a8a2a") : QStringLiteral("#c82010"),
                      QString::fromStdString(l.plc).toHtmlEscaped(),
                      (l.online ? text("online", "online") : text("offline", "offline"))
                          .toHtmlEscaped());
    offline = offline || !l.online;
  }
  links_->setTextFormat(Qt::RichText);
  // HTML folds ordinary spaces into one, so the gap between links needs non-breaking ones.
  links_->setText(links.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")));
  received_->setText(o.received);
  values_->setText(o.values);
  alarm_->setText(o.alarm);
  // One offline link or one status byte not received is enough for the bar; an alarm by itself
  // does not bring it.
  trouble_ = offline || s.notReceived > 0;
  // The frame and the bar are drawn by paintEvent(), not by the labels, so the card itself must be
  // repainted.
  update();
}

void MachineCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 1.5 is half the widest pen, 3.0 for the selected card, so the outline is not cut
  // off at the widget's edge.
  QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  QColor face = isDown() ? QColor(0xd0, 0xd8, 0xe0) : QColor(0xff, 0xff, 0xff);
  p.setBrush(face);
  p.setPen(
      QPen(selected_ ? QColor(0x20, 0x60, 0xc0) : QColor(0xa0, 0xa8, 0xb0), selected_ ? 3.0 : 1.0));
  p.drawRoundedRect(r, 6, 6);
  if (trouble_) {
    // A bar at the leading edge: something is wrong with this machine now.
    QRectF bar(layoutDirection() == Qt::RightToLeft ? r.right() - 6 : r.left(), r.top(), 6,
               r.height());
    p.fillRect(bar, QColor(0xd0, 0x30, 0x20));
  }
}

OverviewScreen::OverviewScreen(Station& station, QWidget* parent)
    : Screen(parent), station_(station) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  problem_ = new QLabel(this);
  problem_->setWordWrap(true);
  problem_->hide();
  column->addWidget(problem_);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A finger drags the list; there is no mouse wheel at a panel.
  QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(ScreenFrame::pixelsOf(*this, 1.5));
  const int machines = static_cast<int>(station_.project().machines.size());
  // The loop counts machines from 1, as selectMachine() and summary() do. Each card captures its
  // own number by value, and the machine is selected before the panel is shown.
  for (int m = 1; m <= machines; ++m) {
    auto* card = new MachineCard(list);
    rows->addWidget(card);
    cards_.push_back(card);
    connect(card, &QAbstractButton::clicked, this, [this, m] {
      station_.selectMachine(m);
      station_.showPanel();
    });
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  // One set of limits per card, so summary() finds an entry for every machine even before the
  // first read has come back.
  limits_.resize(cards_.size());
  live_.setInterval(1000);
  connect(&live_, &QTimer::timeout, this, [this] { showValues(); });
}

QString OverviewScreen::title() const {
  return station_.text("overview", "Line overview");
}

// Takes a 1-based machine number; 0 or a number past the last machine makes at() throw
// std::out_of_range.
MachineSummary OverviewScreen::summary(int machine) const {
  MachineSummary s;
  s.machine = machine;
  const auto& m = station_.project().machines.at(static_cast<std::size_t>(machine - 1));
  s.designation = QString::fromStdString(m.designation);
  s.links = station_.machineLinks(machine);
  const VariableStore& store = station_.host().store();
  // Three channels with two bytes each make the six status variables. A variable that reads true
  // counts as not received, and so does one that cannot be read as a flag; one that is null or
  // empty is not counted.
  for (auto kanal : {names::Kanal::Eingang, names::Kanal::Ausgang, names::Kanal::Merker})
    for (int k = 1; k <= 2; ++k) {
      Value v = store.held(names::status(m.designation, kanal, names::Glied::Kon, k));
      try {
        if (!v.isNull() && !v.isEmpty() && v.toBool()) ++s.notReceived;
      } catch (const std::exception&) {
        ++s.notReceived;  // what cannot be read as a flag is no value received
      }
    }
  for (int k = 1; k <= 6; ++k)
    s.setValues[static_cast<std::size_t>(k - 1)] =
        numberText(store.held(names::sollwert(m.designation, k)));
  s.limits = limits_.at(static_cast<std::size_t>(machine - 1));
  // Both callbacks are optional. Left unset, the texts stay empty: the alarm line then says that
  // there is none, and the first-out is left out.
  if (lastAlarm) s.lastAlarm = lastAlarm(machine);
  if (firstOut) s.firstOut = firstOut(machine);
  return s;
}

// Works in two passes per machine: first it measures the wrapped height of all five lines, then it
// decides on a page break, then it draws.
void OverviewScreen::print(PdfPages& pages) const {
  QPainter& p = pages.painter();
  const Texts text = [this](const char* k, const char* f) { return station_.text(k, f); };
  QFont plain = p.font();
  plain.setPixelSize(std::max(8, pages.resolution() / 7));  // about 3.6 mm
  QFont bold = plain;
  bold.setBold(true);
  const QRect body = pages.body();
  const int lead =
      (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextWordWrap;
  int y = body.top();
  // Every machine, also those scrolled out of sight; a machine is not split
  // over two pages.
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const OverviewLines o = overviewLines(summary(static_cast<int>(i + 1)), text);
    const std::pair<const QFont*, QString> lines[] = {{&bold, o.title},
                                                      {&plain, o.links},
                                                      {&plain, o.received},
                                                      {&plain, o.values},
                                                      {&plain, o.alarm}};
    std::vector<QRect> boxes;
    int height = 0;
    for (const auto& [font, line] : lines) {
      p.setFont(*font);
      // Measured with the same font, width and flags as the drawing below; otherwise a wrapped
      // line could need more height than it is given.
      QRect box = p.boundingRect(QRect(body.left(), 0, body.width(), body.height()), lead, line);
      boxes.push_back(box);
      height += box.height();
    }
    // The second condition keeps a machine that is taller than a whole page from leaving an empty
    // page before it. With a body from 100 to 900 and y at 800, a machine 150 high moves to the
    // next page.
    if (y + height > body.bottom() && y > body.top()) {
      pages.newPage();
      y = body.top();
    }
    for (std::size_t l = 0; l < std::size(lines); ++l) {
      p.setFont(*lines[l].first);
      p.drawText(QRect(body.left(), y, body.width(), boxes[l].height()), lead, lines[l].second);
      y += boxes[l].height();
    }
    // The gap is a sixth of an inch and the dividing line lies in its middle: at 150 dpi, y moves
    // on by 25 and the line is drawn 12 above it.
    y += pages.resolution() / 6;
    p.drawLine(body.left(), y - pages.resolution() / 12, body.right(), y - pages.resolution() / 12);
  }
}

// Asks for every machine's limits and shows the cards at once with what is known so far. The
// default name is replaced only if there is a panel whose state holds a non-empty string.
void OverviewScreen::refresh() {
  std::string ocx = "Morvantis";
  if (PanelInstance* panel = station_.panel())
    if (auto p = panel->state("ocxName", std::nullopt, {}))
      if (const Value* v = std::get_if<Value>(&*p); v && v->isString() && !v->toString().empty())
        ocx = v->toString();
  // Read on the host's reader; each card shows its limits as they come.
  problems_.clear();
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    // Counted before the read is started, so that the callback's decrement always has its match.
    // The counter is not reset at a new refresh(), as reads of an earlier one may still be under
    // way.
    ++pending_;
    station_.host().limitsReader().read(
        ocx, station_.project().machines[i].designation, alive_,
        [this, i](const Result<std::array<SetValueLimits, 6>>& read) {
          --pending_;
          if (read) {
            limits_[i] = *read;
          } else {
            // A failed read clears the machine's old limits rather than leaving outdated ones on
            // the card. Only the first error since refresh() is kept, so ten failing reads show
            // one message.
            limits_[i] = {};
            if (problems_.isEmpty()) problems_ << QString::fromStdString(read.error().text());
          }
          problem_->setText(problems_.join(QLatin1Char('\n')));
          problem_->setVisible(!problems_.isEmpty());
          showValues();
        });
  }
  showValues();
}

void OverviewScreen::showValues() {
  const Texts text = [this](const char* k, const char* f) { return station_.text(k, f); };
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    // The card of the machine that the station shows now is marked as selected, which follows a
    // change of machine within a second.
    int m = static_cast<int>(i + 1);
    cards_[i]->present(summary(m), m == station_.shownMachine(), text);
  }
}

void OverviewScreen::showEvent(QShowEvent* e) {
  Screen::showEvent(e);
  // The first tick comes a full second after the screen appears; until then the cards show what
  // the last refresh() or tick gave them.
  live_.start();
}

void OverviewScreen::hideEvent(QHideEvent* e) {
  live_.stop();
  Screen::hideEvent(e);
}

}  // namespace morvantis::hmi
