#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace morvantis::testing {

// A mosquitto broker of the test's own on 127.0.0.1 and a free port, its
// configuration and files in `dir`. Stopped and started again on the same
// port; killed with this object, and with the test however it ends.
class MosquittoBroker {
 public:
  struct Tls {
    std::string ca, cert, key;  // the broker's certificate, signed by `ca`
    bool requireClientCert = false;
  };
  struct Options {
    Tls tls;                   // empty ca: plain TCP
    std::string passwordFile;  // mosquitto_passwd's file; empty: anonymous
  };
  explicit MosquittoBroker(std::filesystem::path dir)
      : MosquittoBroker(std::move(dir), Options()) {}
  MosquittoBroker(std::filesystem::path dir, Options options);
  ~MosquittoBroker();
  MosquittoBroker(const MosquittoBroker&) = delete;
  MosquittoBroker& operator=(const MosquittoBroker&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  void stop();
  void start();

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace morvantis::testing
