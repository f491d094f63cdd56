/*
 * Starts a program, waits for it to end and returns its exit code with all it printed. Output goes
 * to two files named after the scratch path and is read back after the exit, so a program that
 * prints much can't block on a full pipe. Calls that share a scratch path must not overlap, as
 * each empties both files.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace morvantis::testing {

// A program run as a user runs it: its exit code and what it printed.
struct ToolRun {
  int code = -1;
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline ToolRun runProgram(const std::vector<std::string>& argv, const std::string& scratch) {
  const std::string outPath = scratch + ".out", errPath = scratch + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is empty, so a program that asks for input gets end of file instead of hanging.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  pid_t pid = -1;
  // Doesn't search PATH, so argv[0] must be a path.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  // Waits again if a signal interrupts the call.
  while (waitpid(pid, &status, 0) < 0) {
  }
  ToolRun r;
  // Death by a signal is reported as a shell does: signal 11 gives 139.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
}

}  // namespace morvantis::testing
