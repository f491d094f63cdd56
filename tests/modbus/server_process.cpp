/*
 * Starts a server script as a child process and talks to it in text lines over two pipes, one to
 * its input and one from its output. The constructor returns only after the server has announced
 * its device or port, so commands can follow at once. Until destruction the output is read through
 * one line buffer; lines beginning with "write " are set aside in a list, and the next other line
 * counts as the answer, so commands have to go one at a time. Destruction closes the input, waits
 * for the output to end and reaps the child.
 */
#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace morvantis::testing {

namespace {
constexpr std::chrono::milliseconds kAnswerTimeout{10000};
}

ServerProcess::ServerProcess(int size) : ServerProcess(size, MORVANTIS_MODBUS_SERVER) {}

ServerProcess::ServerProcess(int size, const std::string& script,
                             const std::vector<std::string>& args) {
  int toChild[2], fromChild[2];
  // Close-on-exec: a later server must not hold this one's input open, or
  // closing it would not end this one.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  signal(SIGPIPE, SIG_IGN);  // a server that died must fail the test, not kill it
  std::string sizeArg = std::to_string(size);
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Gone with the test, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl; one that died between fork and
    // prctl shows here as a changed parent id.
    if (getppid() != parent) _exit(1);
    // dup2 clears close-on-exec on the copies, so descriptors 0 and 1 survive execv.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    std::vector<const char*> argv{MORVANTIS_PYTHON, script.c_str(), "--size",
                                  sizeArg.c_str(),  "--lifetime",   "600"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(MORVANTIS_PYTHON, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(toChild[0]);
  // While the parent held this end open, the server's exit would never show as the end of its
  // output.
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  std::string first = readLine(kAnswerTimeout);
  if (first.rfind("device ", 0) == 0)
    device_ = first.substr(7);
  else if (first.rfind("port ", 0) == 0)
    port_ = std::stoi(first.substr(5));
  else
    throw std::runtime_error("server did not start: " + first);
}

ServerProcess::~ServerProcess() {
  if (in_ >= 0) close(in_);  // the server exits on the end of its input
  if (pid_ > 0) {
    // Its output ends when it exits: wait for that instead of looking again
    // and again.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool ended = false;
    // Output still arriving is read and dropped, so a server blocked on a full pipe can finish and
    // exit.
    while (!ended && out_ >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ended = ::read(out_, chunk, sizeof chunk) <= 0;
    }
    if (!ended) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

// If one read brings two lines, the second waits in buffer_ for the next call; half a line waits
// there for its rest.
std::string ServerProcess::readLine(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // Leaving here also keeps a negative timeout from poll, which would wait without limit.
    if (left.count() <= 0) throw std::runtime_error("the Modbus server did not answer");
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("the Modbus server exited");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string ServerProcess::command(const std::string& line) {
  std::string text = line + "\n";
  if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot command the Modbus server");
  for (;;) {
    std::string answer = readLine(kAnswerTimeout);
    if (answer.rfind("write ", 0) == 0) {
      writes_.push_back(answer.substr(6));
      continue;
    }
    if (answer.rfind("error", 0) == 0) throw std::runtime_error(line + ": " + answer);
    return answer;
  }
}

// Lines that are neither a write nor a match are dropped, and the time limit starts anew with each
// line. A prefix beginning with "write " can never match, since those lines are collected first.
std::string ServerProcess::awaitLine(const std::string& prefix) {
  for (;;) {
    std::string line = readLine(kAnswerTimeout);
    if (line.rfind("write ", 0) == 0) {
      writes_.push_back(line.substr(6));
      continue;
    }
    if (line.rfind(prefix, 0) == 0) return line;
  }
}

void ServerProcess::set(const std::string& table, int address, const std::vector<int>& values) {
  std::ostringstream line;
  line << "set " << table << " " << address;
  for (int v : values) line << " " << v;
  command(line.str());
}

// The answer's first word is skipped and numbers are taken as long as they come, so a short answer
// gives a short vector.
std::vector<int> ServerProcess::get(const std::string& table, int address, int count) {
  std::istringstream answer(
      command("get " + table + " " + std::to_string(address) + " " + std::to_string(count)));
  std::string word;
  answer >> word;
  std::vector<int> values;
  for (int v; answer >> v;) values.push_back(v);
  return values;
}

void ServerProcess::down() {
  command("down");
}
void ServerProcess::up() {
  command("up");
}
void ServerProcess::delay(int ms) {
  command("delay " + std::to_string(ms));
}

// The list is not cleared: a later call returns the earlier writes again.
std::vector<std::string> ServerProcess::writes() {
  command("get hr 0 1");  // answered after every write line printed before it
  return writes_;
}

}  // namespace morvantis::testing
