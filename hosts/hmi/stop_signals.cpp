/*
 * Turns stop signals into ordinary calls on the event loop, using a socket pair between the
 * handler and a Qt notifier.
 */
#include "hosts/hmi/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace morvantis::hmi {

namespace {

// End 0 is read, end 1 written. A signal handler gets no object to work on, so the ends are global
// and only one StopSignals may exist at a time.
int pipeEnds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal) {
  // The handler can interrupt code that is about to test errno, so write() must not leave its own
  // value there.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Nothing to do when the pipe is full: a stop is pending anyway.
  [[maybe_unused]] ssize_t n = ::write(pipeEnds[1], &number, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> stop) : stop_(std::move(stop)) {
  // Non-blocking ends keep the handler from hanging and let the read loop below stop once the pair
  // is empty. On failure no handler is installed.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    unsigned char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1)
      if (stop_) stop_(number);
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

// Handlers go first, so that no later signal writes to a closed descriptor; the notifier goes
// before the socket it watches.
StopSignals::~StopSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  notifier_.reset();
  for (int& end : pipeEnds) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

}  // namespace morvantis::hmi
