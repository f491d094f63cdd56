/*
 * Runs a real mosquitto process for a test. The constructor picks a port, writes the configuration
 * once and calls start(), which forks, becomes the broker in the child and polls the port until it
 * accepts. start() and stop() share pid_, which is above zero while there is a child to end. The
 * port and the configuration outlive the child, so stop() and then start() bring the broker back
 * at the same address.
 */
#include "tests/support/mosquitto_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace morvantis::testing {

namespace {

// The port stays zero in the address, so bind() lets the kernel choose one and getsockname() reads
// it back. The socket is closed again because the broker has to bind that number itself.
int freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    throw std::runtime_error("no free port");
  }
  ::close(s);
  return ntohs(a.sin_port);
}

bool listening(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace

MosquittoBroker::MosquittoBroker(std::filesystem::path dir, Options options)
    : dir_(std::move(dir)), port_(freePort()) {
  std::filesystem::create_directories(dir_);
  std::ofstream conf(dir_ / "mosquitto.conf");
  // As root mosquitto would become the user "mosquitto", who cannot read the test's files.
  const passwd* me = ::getpwuid(::getuid());
  conf << "user " << (me ? me->pw_name : "root") << "\n"
       << "per_listener_settings false\n"
       << "persistence false\n"
       << "log_dest file " << (dir_ / "mosquitto.log").string() << "\n"
       << "log_type all\n"
       << "listener " << port_ << " 127.0.0.1\n";
  if (options.passwordFile.empty())
    conf << "allow_anonymous true\n";
  else
    conf << "allow_anonymous false\npassword_file " << options.passwordFile << "\n";
  if (!options.tls.ca.empty()) {
    conf << "cafile " << options.tls.ca << "\ncertfile " << options.tls.cert << "\nkeyfile "
         << options.tls.key << "\ntls_version tlsv1.2\n";
    if (options.tls.requireClientCert) conf << "require_certificate true\n";
  }
  conf.close();
  start();
}

MosquittoBroker::~MosquittoBroker() {
  stop();
}

void MosquittoBroker::start() {
  if (pid_ > 0) return;
  const std::string conf = (dir_ / "mosquitto.conf").string();
  // Taken before the fork, for the child to compare with.
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that ends after prctl(); one that ended before it shows as
    // a changed parent pid.
    if (getppid() != parent) _exit(1);
    // What it says goes to its log, not between the test's lines.
    if (FILE* f = std::fopen((dir_ / "mosquitto.out").c_str(), "w")) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    execl("/usr/sbin/mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
    // Reached when execl() fails. _exit() leaves out the exit handlers and stdio buffers copied
    // from the test process.
    _exit(127);
  }
  for (int i = 0; i < 500; ++i) {
    if (listening(port_)) return;
    int status = 0;
    // A broker that has exited is noticed here without using up the 500 tries of 10 ms. waitpid()
    // has reaped it, so pid_ is reset to keep stop() from signalling that number.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("mosquitto did not start; see " + (dir_ / "mosquitto.log").string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("mosquitto does not listen on " + std::to_string(port_));
}

void MosquittoBroker::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Waits for the process to be gone, so that a following start() does not meet the old broker on
  // the port.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace morvantis::testing
