#include "hosts/hmi/message_presenter.h"

#include <QMessageBox>
#include <QWidget>
#include <iostream>

namespace morvantis::hmi {

MessagePresenter::MessagePresenter(Mode mode, QWidget* parent, Texts texts)
    : mode_(mode), parent_(parent), texts_(std::move(texts)) {}

MessagePresenter::~MessagePresenter() {
  if (box_) {
    box_->disconnect(this);
    delete box_.data();
  }
}

void MessagePresenter::show(const std::string& text, const std::string& title) {
  if (onMessage) onMessage(text);
  if (mode_ == Mode::StandardError) {
    std::cerr << "morvantis-hmi: message: " << text << "\n";
    return;
  }
  // The same message again is counted where it waits, not stacked.
  for (Message& m : queue_)
    if (m.text == text && m.title == title) {
      ++m.count;
      if (&m == &queue_.front() && box_) box_->setText(shownText(m));
      return;
    }
  queue_.push_back({text, title});
  if (queue_.size() == 1) openFront();
}

QString MessagePresenter::shownText(const Message& m) const {
  QString t = QString::fromStdString(m.text);
  if (m.count > 1) {
    QString r =
        texts_.repeats ? texts_.repeats(m.count) : QStringLiteral("(%1 times)").arg(m.count);
    t += QStringLiteral("\n\n") + r;
  }
  return t;
}

void MessagePresenter::openFront() {
  const Message& m = queue_.front();
  auto* b = new QMessageBox(
      QMessageBox::Warning,
      m.title.empty() ? QStringLiteral("Morvantis") : QString::fromStdString(m.title), shownText(m),
      QMessageBox::Ok, parent_);
  b->setAttribute(Qt::WA_DeleteOnClose);
  b->setWindowModality(Qt::ApplicationModal);
  connect(b, &QMessageBox::finished, this, [this] { closed(); });
  box_ = b;
  b->show();
}

void MessagePresenter::closed() {
  box_ = nullptr;
  if (!queue_.empty()) queue_.pop_front();
  if (!queue_.empty()) {
    openFront();
    return;
  }
  if (onReleased) onReleased();
}

}  // namespace morvantis::hmi
