/*
 * Queues the panel's messages and questions and shows them one at a time, the front of the queue
 * being the box that is open. show() and ask() append and open a box only if the queue was empty;
 * closed() removes the front and opens the next. In StandardError mode nothing is queued, so
 * holding() stays false.
 */
#include "hosts/hmi/message_presenter.h"

#include <QWidget>
#include <iostream>

namespace morvantis::hmi {

MessagePresenter::MessagePresenter(Mode mode, QWidget* parent, Texts texts)
    : mode_(mode), parent_(parent), texts_(std::move(texts)) {}

MessagePresenter::~MessagePresenter() {
  if (box_) {
    // Disconnected first, so that deleting the box cannot call closed() on an object being
    // destroyed.
    box_->disconnect(this);
    delete box_.data();
  }
}

void MessagePresenter::show(const std::string& text, const std::string& title, Kind kind) {
  // Comes before the mode and repeat tests, so each repetition is reported too.
  if (onMessage) onMessage(text);
  if (mode_ == Mode::StandardError) {
    std::cerr << "morvantis-hmi: message: " << text << "\n";
    return;
  }
  // The same message again is counted where it waits, not stacked.
  for (Message& m : queue_)
    if (!m.answer && m.text == text && m.title == title && m.kind == kind) {
      ++m.count;
      // Only the front is visible. A message further back gets its count when openFront() builds
      // its text.
      if (&m == &queue_.front() && box_) box_->setText(shownText(m));
      return;
    }
  Message m;
  m.text = text;
  m.title = title;
  m.kind = kind;
  queue_.push_back(std::move(m));
  if (queue_.size() == 1) openFront();
}

void MessagePresenter::ask(const std::string& text, const QString& yes, const QString& no,
                           std::function<void(bool)> answer) {
  if (mode_ == Mode::StandardError) {
    std::cerr << "morvantis-hmi: question not asked, nobody to answer: " << text << "\n";
    if (answer) answer(false);
    return;
  }
  for (const Message& m : queue_)
    if (m.answer && m.text == text) return;
  Message m;
  m.text = text;
  // A non-empty answer is what marks a question, so a missing one is replaced by a function that
  // does nothing.
  m.answer = answer ? std::move(answer) : [](bool) {};
  m.yes = yes;
  m.no = no;
  queue_.push_back(std::move(m));
  if (queue_.size() == 1) openFront();
}

QString MessagePresenter::shownText(const Message& m) const {
  QString t = QString::fromStdString(m.text);
  if (m.count > 1) {
    QString r =
        texts_.repeats ? texts_.repeats(m.count) : QStringLiteral("(%1 times)").arg(m.count);
    // Among the operator's words, before the maintainer's detail.
    const qsizetype detail = t.indexOf(QStringLiteral("\n\n"));
    // With a count of 3, "Pump off\n\nDB5" becomes "Pump off\n(3 times)\n\nDB5"; without a blank
    // line the count goes at the end.
    t.insert(detail < 0 ? t.size() : detail, QLatin1Char('\n') + r);
  }
  return t;
}

void MessagePresenter::openFront() {
  const Message& m = queue_.front();
  const bool question = static_cast<bool>(m.answer);
  auto* b = new TouchDialog(
      question ? Kind::Question : m.kind,
      m.title.empty() ? QStringLiteral("Morvantis") : QString::fromStdString(m.title), shownText(m),
      parent_);
  if (question)
    b->setKeys(m.yes, m.no);
  else
    b->setKeys(texts_.ok);
  b->setAttribute(Qt::WA_DeleteOnClose);
  b->setWindowModality(Qt::ApplicationModal);
  connect(b, &QDialog::finished, this,
          [this, b] { closed(b->choice() == TouchDialog::Choice::Yes); });
  box_ = b;
  b->show();
}

void MessagePresenter::closed(bool yes) {
  box_ = nullptr;
  std::function<void(bool)> answer;
  if (!queue_.empty()) {
    // Moved out before pop_front() destroys the message, because it is called last.
    answer = std::move(queue_.front().answer);
    queue_.pop_front();
  }
  if (!queue_.empty()) {
    openFront();
  } else if (onReleased) {
    onReleased();
  }
  // Last: the answer may close the station.
  if (answer) answer(yes);
}

}  // namespace morvantis::hmi
