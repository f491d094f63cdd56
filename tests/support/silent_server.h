#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvantis::test {

// A TCP server on 127.0.0.1 that accepts every connection and never sends a
// byte: a plant server that hangs. Its connections stay open until it goes.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }
  // A libpq connection string to it.
  std::string conninfo() const;
  int accepted() const { return accepted_; }

 private:
  void run();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> clients_;
  std::thread thread_;
};

}  // namespace morvantis::test
