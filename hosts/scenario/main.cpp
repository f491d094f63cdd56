// morvantis-scenario: plays a script of host events, operator actions and PLC
// changes against the panel in an in-memory HMI runtime and prints what the
// panel did.
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "hostkit/panel_runtime.h"
#include "hosts/scenario/driver.h"
#include "hosts/scenario/script.h"
#include "platform/command_line.h"
#include "runtime/channels/channel_file.h"

namespace {

using namespace morvantis;
using namespace morvantis::scenario;

constexpr const char* kUsage =
    "usage: morvantis-scenario [--root DIR] [--component FILE] [--twips X Y] [--channel FILE] "
    "[--database URL] [--users FILE] [--alarms PROJECT] [--follow] SCRIPT\n"
    "  SCRIPT is a file, or - for standard input\n";

// Filled by the options of commandLine. An empty optional means the option was not given, and main
// then leaves that part of the setup out.
struct Arguments {
  StandardHost::Config config;
  std::string component;
  std::optional<std::string> channel;
  std::optional<DatabaseChoice> database;  // instead of the tree's preset file
  std::optional<std::string> users;        // the user store for signin
  std::optional<std::string> alarms;       // a project file whose alarm rules run
  bool follow = false;                     // set-point fields follow the PLC
  std::string script;
};

// A positive number of twips per pixel, for `axis`.
Result<float> twips(const std::string& s, const char* axis) {
  // stof throws for text that is no number or is out of range, and the empty handler leads to the
  // error below. It also stops at the first foreign character, so "15px" would pass as 15 without
  // the comparison of end with the size. Zero, negatives and NaN fail v > 0.
  try {
    std::size_t end = 0;
    float v = std::stof(s, &end);
    if (end == s.size() && v > 0) return v;
  } catch (const std::exception&) {
  }
  return Error::of(std::string("a positive number of twips per pixel expected for ") + axis +
                   ", not '" + s + "'");
}

// The options write straight into `a`, by reference, so it has to live until parse has run.
CommandLine commandLine(Arguments& a) {
  CommandLine cli("morvantis-scenario", kUsage);
  cli.text("--root", "DIR", "the installation tree", a.config.root);
  cli.text("--component", "FILE", "the panel module", a.component);
  cli.option({"--twips",
              {"X", "Y"},
              "twips per pixel across and down",
              [&a](const std::vector<std::string>& v) -> Result<void> {
                a.config.twipsX = MORVANTIS_TRY(twips(v[0], "X"));
                a.config.twipsY = MORVANTIS_TRY(twips(v[1], "Y"));
                return {};
              }});
  cli.text("--channel", "FILE", "a channel file instead of the simulated PLC", a.channel);
  cli.option({"--database",
              {"URL"},
              "the preset database instead of the tree's file",
              [&a](const std::vector<std::string>& v) -> Result<void> {
                a.database = MORVANTIS_TRY(DatabaseChoice::fromUrl(v[0]));
                return {};
              }});
  cli.text("--users", "FILE", "the user store that signin checks against", a.users);
  cli.text("--alarms", "PROJECT",
           "run the project file's alarm rules on the variables (advance, alarm, alarms)",
           a.alarms);
  cli.flag("--follow", "set-point fields follow what the PLC holds", a.follow);
  cli.operand({"SCRIPT", [&a](const std::vector<std::string>& v) {
                 a.script = v[0];
                 return Result<void>();
               }});
  return cli;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  // Set before parsing, so that --component replaces it and leaving the option out keeps it.
  args.component = PanelModule::defaultPath();
  // A value here means the program ends now, with that exit status.
  if (auto done = commandLine(args).parse(argc, argv)) return *done;

  std::string scriptName = args.script == "-" ? "<stdin>" : args.script;
  std::vector<Command> script;
  {
    // Stays unopened for "-", where the script is read from standard input. The whole script is
    // parsed before a host or panel exists, so a malformed line ends the program with 1 before any
    // command has run.
    std::ifstream file;
    if (args.script != "-") {
      file.open(args.script);
      if (!file) {
        std::cerr << "morvantis-scenario: " << args.script << ": the script cannot be opened\n";
        return 2;
      }
    }
    auto parsed = parseScript(args.script == "-" ? std::cin : file, scriptName);
    if (!parsed) {
      std::cerr << parsed.error().text() << "\n";
      return 1;
    }
    script = std::move(parsed).value();
  }

  auto host = std::make_unique<StandardHost>(args.config, Clock::real());
  // Chosen while main still owns the host, before the runtime starts with it.
  if (args.database) host->useDatabase(*args.database, {});
  std::shared_ptr<PlcChannel> channel;
  if (args.channel) {
    // The channel is tied to the host's dispatcher, so it must be loaded before the host is moved
    // into the runtime below. Without --channel the pointer stays null.
    auto loaded = loadChannelFile(*args.channel, host->dispatcher());
    if (!loaded) {
      std::cerr << "morvantis-scenario: " << loaded.error().text() << "\n";
      return 2;
    }
    channel = std::move(*loaded);
  }
  auto runtime = PanelRuntime::start(std::move(host), {args.component, channel, {}});
  if (!runtime) {
    std::cerr << "morvantis-scenario: " << runtime.error().text() << "\n";
    return 2;
  }

  // The inner block ends the driver before the runtime, because the driver refers to the runtime's
  // host and module and unsubscribes from that host in its destructor.
  int status = 0;
  {
    Driver driver((*runtime)->host(), (*runtime)->module(), std::cout);
    // Has to come before the script runs: createPanel attaches the follower only if it already
    // exists, so a panel made earlier would not be followed.
    if (args.follow) driver.followSetValues();
    if (args.users) {
      auto session = SignInSession::open(*args.users, (*runtime)->host().clock());
      if (!session) {
        std::cerr << "morvantis-scenario: " << session.error().text() << "\n";
        return 2;
      }
      driver.setSignInSession(std::move(*session));
    }
    if (args.alarms) {
      // Works on the store of the started runtime, the same one that `set` and the panel use.
      auto session = AlarmSession::open(*args.alarms, (*runtime)->host().store());
      if (!session) {
        std::cerr << "morvantis-scenario: " << session.error().text() << "\n";
        return 2;
      }
      // Prints the first alarm states at once, so these lines come before the output of the first
      // command.
      driver.setAlarmSession(std::move(*session));
    }
    try {
      driver.run(script);
    } catch (const ScriptError& e) {
      // Pushes out what the panel did so far, so that the error follows it when both streams go to
      // the same place.
      std::cout.flush();
      std::cerr << scriptName << ":" << e.line() << ": " << e.what() << "\n";
      // 1 stands for a mistake in the script, 2 for a component that failed, so a caller can tell
      // them apart. The setup errors above also return 2.
      status = 1;
    } catch (const ComponentError& e) {
      std::cout.flush();
      std::cerr << scriptName << ":" << e.line() << ": " << e.what() << "\n";
      status = 2;
    }
  }
  return status;
}
