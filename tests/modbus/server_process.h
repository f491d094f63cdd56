#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace morvantis::testing {

// The independent Modbus TCP server (pymodbus, tests/modbus/modbus_server.py)
// as a child process on 127.0.0.1 and a free port, driven through its
// standard input. It ends with this object, and by itself if the test dies.
class ServerProcess {
 public:
  explicit ServerProcess(int size = 100);
  // Another server speaking the same commands on its standard input
  // (tests/modbus/wrong_server.py).
  ServerProcess(int size, const std::string& script, const std::vector<std::string>& args = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  // The serial device of a server on a line (tests/modbus/rtu_server.py).
  const std::string& device() const { return device_; }
  // Tables: "hr", "ir", "co", "di".
  void set(const std::string& table, int address, const std::vector<int>& values);
  std::vector<int> get(const std::string& table, int address, int count);
  void down();
  void up();
  void delay(int ms);
  // Every write the server stored so far, in order: "hr 10 7" is register 10
  // written with 7.
  std::vector<std::string> writes();
  // Sends a command line and returns the answer.
  std::string command(const std::string& line);
  // Waits for a line the server prints by itself, starting with `prefix`.
  std::string awaitLine(const std::string& prefix);

 private:
  std::string readLine(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int port_ = 0;
  std::string device_;
  std::string buffer_;
  std::vector<std::string> writes_;
};

}  // namespace morvantis::testing
