/*
 * Accepts TCP connections on a loopback port and holds them open without reading or writing. The
 * constructor listens before it starts the thread, so clients can connect as soon as it returns;
 * run() then collects the accepted sockets until the destructor closes them.
 */
#include "tests/support/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace morvantis::test {

SilentServer::SilentServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("silent server: no socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;  // a port of its own
  socklen_t len = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(listener_);
    throw std::runtime_error("silent server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

SilentServer::~SilentServer() {
  stop_ = true;
  // The thread uses listener_, so it must have ended before that is closed.
  thread_.join();
  ::close(listener_);
  std::lock_guard lock(mutex_);
  for (int c : clients_) ::close(c);
}

std::string SilentServer::conninfo() const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=plant user=station";
}

void SilentServer::run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms timeout lets the loop look at stop_ again when nobody connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int c = ::accept(listener_, nullptr, nullptr);
    if (c < 0) continue;
    std::lock_guard lock(mutex_);
    clients_.push_back(c);
    ++accepted_;
  }
}

}  // namespace morvantis::test
