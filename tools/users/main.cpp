// morvantis-users: the operators who may sign in at a station.
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "station/state_folder.h"
#include "plant/user_store_choice.h"
#include "station/users/users.h"
#include "platform/command_line.h"

namespace {

using namespace morvantis;

// The text stops inside an open parenthesis: main appends the default database and the closing
// one, so these words must stay last.
constexpr const char* kUsage =
    "usage: morvantis-users [--db DB] COMMAND\n"
    "  add NAME --level N [--password-stdin]\n"
    "  passwd NAME [--password-stdin]\n"
    "  level NAME N\n"
    "  lock NAME | unlock NAME | remove NAME\n"
    "  list\n"
    "  copy FROM TO   every user of FROM into TO, all or none, hashes as they are\n"
    "  DB, FROM, TO: a file, sqlite:PATH, or the plant database (postgresql://...,\n"
    "  postgresql:CONNINFO); DB defaults to the station's state database (";

// Thrown for a mistake in the words of the command line and caught in main, which passes it to
// cli.mistake. Failures of the work itself travel as a Result instead and end the program with
// status 1.
struct Usage {
  std::string what;
};

// One line of standard input, without its line end.
Result<std::string> lineFromStdin() {
  std::string s;
  // An empty line is no error here and comes back as an empty string; only input that ends before
  // a single character fails.
  if (!std::getline(std::cin, s)) return Error::of("no password on standard input");
  // getline takes off the "\n" only, so a line ended with "\r\n" would otherwise leave the "\r" as
  // part of the password.
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

// Asked on the terminal without echo, twice.
Result<std::string> secretFromTerminal() {
  if (!isatty(STDIN_FILENO))
    return Error::of("standard input is no terminal; give the password with --password-stdin");
  auto ask = [](const char* prompt) -> Result<std::string> {
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    std::cerr << prompt << std::flush;
    // TCSAFLUSH also throws away what was typed ahead of the prompt, so stray keys do not end up
    // in the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    auto line = lineFromStdin();
    // Restored before anyone looks at the result, so that a failed read too leaves the terminal
    // echoing again.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::cerr << "\n";
    return line;
  };
  const std::string first = MORVANTIS_TRY(ask("Password or PIN: "));
  const std::string second = MORVANTIS_TRY(ask("Again: "));
  if (first != second) return Error::of("the two passwords differ");
  return first;
}

// The level as a number, by its form alone; its range is for Users::checkLevel. No digits and a
// number too large for int both make stoi throw, and both end as the same Usage.
int levelOf(const std::string& s) {
  std::size_t used = 0;
  int n = 0;
  try {
    n = std::stoi(s, &used);
  } catch (...) {
    throw Usage{"the level '" + s + "' is no whole number"};
  }
  // stoi stops at the first character that is no digit: "3x" gives 3 with used at 1 of 2, and is
  // refused here.
  if (used != s.size()) throw Usage{"the level '" + s + "' is no whole number"};
  return n;
}

// Every user of one store into another, with the hashes they have there.
Result<void> copyUsers(const std::string& from, const std::string& to) {
  auto source = MORVANTIS_TRY(openUserStore(from));
  const std::vector<User> users = MORVANTIS_TRY(source->all());
  // All users are checked before the target is even opened, so one bad record stops the copy with
  // nothing written.
  for (const User& u : users) {
    MORVANTIS_TRY_VOID(Users::checkName(u.name));
    MORVANTIS_TRY_VOID(Users::checkLevel(u.level));
    MORVANTIS_TRY_VOID(Users::checkHash(u));
  }
  auto target = MORVANTIS_TRY(openUserStore(to));
  MORVANTIS_TRY_VOID(target->addAll(users));
  std::cout << "copied " << users.size() << " user" << (users.size() == 1 ? "" : "s") << "\n";
  return {};
}

// A command's words after its name: its operands and options.
struct CommandWords {
  std::string command;
  bool fromStdin = false;
  // Kept as text, and empty when not given, so that run can tell a missing level from a malformed
  // one.
  std::optional<std::string> level;
  std::vector<std::string> rest;
};

// Reads the words of `args` (the command first) through the command's rows;
// the exit status when it ends the program.
std::optional<int> readCommand(const std::string& usage, const std::vector<std::string>& args,
                               CommandWords& w) {
  w.command = args.at(0);
  CommandLine cli("morvantis-users", usage);
  cli.forCommand(w.command);
  // An option is registered only for the command that has a use for it.
  if (w.command == "add" || w.command == "passwd") cli.flag("--password-stdin", "", w.fromStdin);
  if (w.command == "add")
    cli.option({"--level", {"N"}, "", [&w](const std::vector<std::string>& v) {
                  w.level = v[0];
                  return Result<void>();
                }});
  // Operands are only gathered in their order here; run checks how many the command takes.
  cli.operand({"ARGUMENT",
               [&w](const std::vector<std::string>& v) {
                 w.rest.push_back(v[0]);
                 return Result<void>();
               },
               false, true});
  return cli.parse(std::vector<std::string>(args.begin() + 1, args.end()));
}

Result<void> run(Users& users, const CommandWords& w) {
  const std::string& command = w.command;
  const std::vector<std::string>& rest = w.rest;
  auto want = [&](std::size_t n) {
    if (rest.size() != n)
      throw Usage{command + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s")};
  };
  // A lambda, so that the password is read only when a command calls it, after its other words
  // have been checked.
  auto secret = [&]() { return w.fromStdin ? lineFromStdin() : secretFromTerminal(); };

  if (command == "add") {
    want(1);
    if (!w.level) throw Usage{"add needs --level N"};
    const int n = levelOf(*w.level);
    // Checked ahead of the secret, so that nobody types a password twice for a name or level that
    // is then refused.
    MORVANTIS_TRY_VOID(Users::checkName(rest[0]));
    MORVANTIS_TRY_VOID(Users::checkLevel(n));
    return users.add(rest[0], n, MORVANTIS_TRY(secret()));
  }
  if (command == "passwd") {
    want(1);
    return users.setSecret(rest[0], MORVANTIS_TRY(secret()));
  }
  if (command == "level") {
    want(2);
    return users.setLevel(rest[0], levelOf(rest[1]));
  }
  if (command == "lock" || command == "unlock") {
    want(1);
    return users.setLocked(rest[0], command == "lock");
  }
  if (command == "remove") {
    want(1);
    return users.remove(rest[0]);
  }
  if (command == "list") {
    want(0);
    std::cout << "name\tlevel\tlocked\tfailed\tlast sign-in\n";
    for (const User& u : MORVANTIS_TRY(users.all()))
      std::cout << u.name << "\t" << u.level << "\t" << (u.locked ? "locked" : "-") << "\t"
                << u.failedAttempts << "\t" << (u.lastSignIn.empty() ? "-" : u.lastSignIn) << "\n";
    return {};
  }
  throw Usage{"unknown command " + command};
}

}  // namespace

int main(int argc, char** argv) {
  std::string db = stateDatabase();
  const std::string usage = std::string(kUsage) + db + ")\n";
  CommandLine cli("morvantis-users", usage);
  // Parsing stops at the command's name, which leaves the command's own options for readCommand.
  // In "--db x add ann --level 2" the rest is add, ann, --level, 2.
  cli.stopAtOperand().text("--db", "DB", "", db);
  if (auto done = cli.parse(argc, argv)) return *done;
  const std::vector<std::string>& args = cli.rest();
  if (args.empty()) return cli.mistake("a command expected");
  try {
    // Handled before any store is opened, since copy names both of its stores itself and makes no
    // use of --db.
    if (args[0] == "copy") {
      if (args.size() != 3) throw Usage{"copy takes 2 arguments"};
      auto copied = copyUsers(args[1], args[2]);
      if (!copied) {
        std::cerr << "morvantis-users: " << copied.error().text() << "\n";
        return 1;
      }
      return 0;
    }
    CommandWords words;
    if (auto done = readCommand(usage, args, words)) return *done;
    // Only the station's own database gets its folder made; any other choice is opened as given.
    // The error_code form keeps a failure from being thrown, as the catch below takes nothing but
    // Usage.
    if (db == stateDatabase()) {
      std::error_code ec;
      std::filesystem::create_directories(stateFolder(), ec);
    }
    auto store = openUserStore(db);
    if (!store) {
      std::cerr << "morvantis-users: " << store.error().text() << "\n";
      return 1;
    }
    Users users(**store);
    auto done = run(users, words);
    if (!done) {
      std::cerr << "morvantis-users: " << done.error().text() << "\n";
      return 1;
    }
  } catch (const Usage& u) {
    return cli.mistake(u.what);
  }
  return 0;
}
