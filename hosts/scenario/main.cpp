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
#include "runtime/channels/channel_file.h"

namespace {

using namespace morvantis;
using namespace morvantis::scenario;

constexpr const char* kUsage =
    "usage: morvantis-scenario [--root DIR] [--component FILE] [--twips X Y] [--channel FILE] "
    "[--database URL] [--users FILE] [--follow] SCRIPT\n"
    "  SCRIPT is a file, or - for standard input\n";

// Filled by parse(). An optional left empty means its option was not given, and main() then skips
// the step that would use it.
struct Arguments {
  StandardHost::Config config;
  std::string component;
  std::optional<std::string> channel;
  std::optional<DatabaseChoice> database;  // instead of the tree's preset file
  std::optional<std::string> users;        // the user store for signin
  bool follow = false;                     // set-point fields follow the PLC
  std::string script;
};

// A mistake on the command line. main() answers it with the usage text and exit code 2; the later
// failures print no usage.
struct BadArguments : std::runtime_error {
  using std::runtime_error::runtime_error;
};

float twips(const std::string& s, const char* axis) {
  try {
    std::size_t end = 0;
    float v = std::stof(s, &end);
    // std::stof stops at the first character it cannot use, so "15px" ends at 2 of 4 and is
    // refused. Its own exceptions are swallowed above, so unreadable, zero and negative input all
    // reach the same BadArguments.
    if (end == s.size() && v > 0) return v;
  } catch (const std::exception&) {
  }
  throw BadArguments(std::string("--twips: a positive number of twips per pixel expected for ") +
                     axis + ", not '" + s + "'");
}

// A repeated option overwrites its earlier value, but a second script is an error.
Arguments parse(int argc, char** argv) {
  Arguments a;
  a.component = PanelModule::defaultPath();
  bool haveScript = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the following argument, whatever it looks like, and moves the loop past it through the
    // captured `i`. --twips calls this twice and so consumes two arguments.
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) throw BadArguments(arg + ": " + what + " expected");
      return argv[++i];
    };
    if (arg == "--root") {
      a.config.root = value("a folder");
    } else if (arg == "--component") {
      a.component = value("a module file");
    } else if (arg == "--twips") {
      a.config.twipsX = twips(value("X and Y"), "X");
      a.config.twipsY = twips(value("Y"), "Y");
    } else if (arg == "--channel") {
      a.channel = value("a channel file");
    } else if (arg == "--users") {
      a.users = value("a user store file");
    } else if (arg == "--follow") {
      a.follow = true;
    } else if (arg == "--database") {
      auto choice = DatabaseChoice::fromUrl(value("a database URL"));
      if (!choice) throw BadArguments("--database: " + choice.error().text());
      a.database = *choice;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      // A lone "-" does not come here; it falls through and becomes the script name for standard
      // input.
      throw BadArguments("unknown option " + arg);
    } else if (haveScript) {
      throw BadArguments("one script expected, a second one given: " + arg);
    } else {
      a.script = arg;
      haveScript = true;
    }
  }
  if (!haveScript) throw BadArguments("a script expected");
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  try {
    args = parse(argc, argv);
  } catch (const BadArguments& e) {
    std::cerr << "morvantis-scenario: " << e.what() << "\n" << kUsage;
    return 2;
  }

  std::string scriptName = args.script == "-" ? "<stdin>" : args.script;
  std::vector<Command> script;
  {
    // Stays unopened when the script is "-", since std::cin is read instead.
    std::ifstream file;
    if (args.script != "-") {
      file.open(args.script);
      if (!file) {
        std::cerr << "morvantis-scenario: " << args.script << ": the script cannot be opened\n";
        return 2;
      }
    }
    try {
      // The whole script is parsed before a host exists, so a syntax error ends the run without
      // starting a panel.
      script = parseScript(args.script == "-" ? std::cin : file);
    } catch (const ScriptError& e) {
      std::cerr << scriptName << ":" << e.line() << ": " << e.what() << "\n";
      return 1;
    }
  }

  auto host = std::make_unique<StandardHost>(args.config);
  if (args.database) host->useDatabase(*args.database, {});
  std::shared_ptr<PlcChannel> channel;
  if (args.channel) {
    // The channel needs the host's dispatcher, so it is loaded before the host is moved into the
    // runtime.
    auto loaded = loadChannelFile(*args.channel, host->dispatcher());
    if (!loaded) {
      std::cerr << "morvantis-scenario: " << loaded.error().text() << "\n";
      return 2;
    }
    channel = std::move(*loaded);
  }
  // `host` is null after this move; the driver below gets the host from the runtime.
  auto runtime = PanelRuntime::start(std::move(host), {args.component, channel, {}});
  if (!runtime) {
    std::cerr << "morvantis-scenario: " << runtime.error().text() << "\n";
    return 2;
  }

  int status = 0;
  {
    // The inner scope destroys the driver before the runtime whose host and module it was given.
    Driver driver((*runtime)->host(), (*runtime)->module(), std::cout);
    if (args.follow) driver.followSetValues();
    if (args.users) {
      auto session = SignInSession::open(*args.users);
      if (!session) {
        std::cerr << "morvantis-scenario: " << session.error().text() << "\n";
        return 2;
      }
      driver.setSignInSession(std::move(*session));
    }
    try {
      driver.run(script);
    } catch (const ScriptError& e) {
      // Flushing first keeps the output of the commands that already ran ahead of the error text
      // on a shared terminal.
      std::cout.flush();
      std::cerr << scriptName << ":" << e.line() << ": " << e.what() << "\n";
      status = 1;
    } catch (const ComponentError& e) {
      std::cout.flush();
      std::cerr << scriptName << ":" << e.line() << ": " << e.what() << "\n";
      // A component failure gives 2 and a script error 1, so a calling program can tell them
      // apart.
      status = 2;
    }
  }
  return status;
}
