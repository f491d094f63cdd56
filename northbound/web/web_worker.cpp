/*
 * Queues jobs to an object living on the thread, whose event loop runs them one by one.
 */
#include "northbound/web/web_worker.h"

#include <QObject>
#include <QThread>

namespace morvantis::web {

WebWorker::WebWorker(const std::string& name)
    : thread_(std::make_unique<QThread>()), context_(new QObject()) {
  thread_->setObjectName(QString::fromStdString(name));
  context_->moveToThread(thread_.get());
  thread_->start();
}

void WebWorker::stop(const std::function<void()>& last) {
  // The destructor's call ends here after an explicit stop.
  if (!context_) return;
  // Queued behind the work already posted; blocking keeps `last` alive while it runs, but would
  // deadlock if called on the worker's own thread.
  QMetaObject::invokeMethod(
      context_,
      [&last] {
        if (last) last();
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete context_;
  context_ = nullptr;
}

WebWorker::~WebWorker() {
  stop();
}

void WebWorker::post(std::function<void()> work) {
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

}  // namespace morvantis::web
