// morvantis-presets: makes, fills, changes and shows preset databases.
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plant/database_choice.h"
#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/plant_lines.h"
#include "platform/command_line.h"
#include "tools/presets/commands.h"
#include "tools/presets/jet_copy.h"
#include "tools/presets/plant_stage.h"

namespace {

constexpr const char* kUsage =
    "usage: morvantis-presets create FILE\n"
    "       morvantis-presets import FILE CSV [--replace MACHINE] [--allow-duplicates]\n"
    "       morvantis-presets set FILE MACHINE VAR [--min A] [--max B] [--pass P]\n"
    "       morvantis-presets delete FILE MACHINE VAR\n"
    "       morvantis-presets export FILE [CSV [--force]]\n"
    "       morvantis-presets list FILE [MACHINE]\n"
    "       morvantis-presets from-jet FILE.mdb --db URL [--all | --table NAME [--as NAME]]\n"
    "       morvantis-presets --db URL COMMAND ...   (URL sqlite:PATH or postgresql://...;\n"
    "                                                 FILE left out of the command)\n"
    "       morvantis-presets --db URL init\n"
    "       morvantis-presets --db URL line NAME [--machines M1,M2...] [--stations LOGIN,...]\n"
    "       morvantis-presets copy FROM-URL TO-URL\n";

using morvantis::CommandLine;
using morvantis::Result;

int usage(const std::string& problem) {
  return CommandLine("morvantis-presets", kUsage).mistake(problem);
}

// A command's words: its operands, and its options with their values.
struct Words {
  std::vector<std::string> operands;
  // A flag is stored with an empty value, so has() is the test for one; a valued option holds the
  // word that followed it.
  std::map<std::string, std::string> options;
  bool has(const std::string& o) const { return options.count(o) > 0; }
};

struct Grammar {
  std::size_t minOperands, maxOperands;
  std::set<std::string> flags;   // options without a value
  std::set<std::string> valued;  // options followed by their value
};

// The commands runCommand carries out. copy, init and line are absent because main handles them
// itself. The --db of from-jet comes after the command and is separate from the one main reads
// ahead of it.
const std::map<std::string, Grammar> kCommands = {
    {"create", {1, 1, {}, {}}},
    {"import", {2, 2, {"--allow-duplicates"}, {"--replace"}}},
    {"set", {3, 3, {}, {"--min", "--max", "--pass"}}},
    {"delete", {3, 3, {}, {}}},
    {"export", {1, 2, {"--force"}, {}}},
    {"list", {1, 2, {}, {}}},
    {"from-jet", {1, 1, {"--all"}, {"--db", "--table", "--as"}}},
};

// The words after the command, read through the command's rows; the exit
// status when they end the program.
std::optional<int> parse(const std::string& cmd, const std::vector<std::string>& args, Words& w) {
  // at() throws for an unknown name, so runCommand looks the command up before it calls parse.
  const Grammar& g = kCommands.at(cmd);
  CommandLine cli("morvantis-presets", kUsage);
  cli.forCommand("'" + cmd + "'");
  for (const std::string& f : g.flags)
    cli.option({f,
                {},
                "",
                [&w, f](const std::vector<std::string>&) {
                  w.options[f];
                  return Result<void>();
                },
                true});
  for (const std::string& o : g.valued)
    cli.option({o,
                {"VALUE"},
                "",
                [&w, o](const std::vector<std::string>& v) {
                  w.options[o] = v[0];
                  return Result<void>();
                },
                true});
  cli.operand({"ARGUMENT",
               [&w](const std::vector<std::string>& v) {
                 w.operands.push_back(v[0]);
                 return Result<void>();
               },
               false, true});
  // args[0] is the command itself and is skipped. The callbacks above fill w during this call, so
  // the operands can be counted only afterwards.
  if (auto done = cli.parse(std::vector<std::string>(args.begin() + 1, args.end()))) return done;
  if (w.operands.size() < g.minOperands || w.operands.size() > g.maxOperands)
    return cli.mistake("wrong number of arguments for '" + cmd + "'");
  return std::nullopt;
}

// The plant database a command runs on through its staged copy, if any.
const morvantis::presets::StagedPlant* gStaged = nullptr;
std::string gShownAs;

// The database as the user named it.
std::string shown(const std::string& db) {
  // A staged command works on a temporary file whose path would mean nothing to the user, so the
  // URL is printed in its place.
  return gStaged && db == gStaged->file() ? gShownAs : db;
}

// Returns 0 for a success and 1 after printing the error, so callers can write "if (int rc =
// failed(x)) return rc;" and use the value of x after it.
template <typename T>
int failed(const morvantis::Result<T>& r) {
  if (r.ok()) return 0;
  const morvantis::Error e = gStaged ? gStaged->named(r.error()) : r.error();
  std::cerr << "morvantis-presets: " << e.text() << "\n";
  return 1;
}

int runCommand(const std::vector<std::string>& args);

// The commands that work on one database, with FILE as their first operand.
const std::set<std::string> kOnFile = {"create", "import", "set", "delete", "export", "list"};
// After these, main writes the staged rows back to the plant. export and list only read, and
// create is refused before anything is staged.
const std::set<std::string> kChanging = {"import", "set", "delete"};

}  // namespace

int main(int argc, char** argv) {
  using namespace morvantis;
  using namespace morvantis::presets;
  std::optional<std::string> dbUrl;
  CommandLine cli("morvantis-presets", kUsage);
  // Parsing ends at the command word, so only a --db ahead of it lands in dbUrl: with 'from-jet
  // A.mdb --db URL' dbUrl stays empty and the option is left to from-jet's own grammar.
  cli.stopAtOperand().text("--db", "URL", "", dbUrl);
  if (auto done = cli.parse(argc, argv)) return *done;
  std::vector<std::string> args = cli.rest();
  if (!args.empty() && args[0] == "copy") {
    if (dbUrl) return usage("--db is not for 'copy'");
    if (args.size() != 3) return usage("wrong number of arguments for 'copy'");
    auto from = DatabaseChoice::fromUrl(args[1]);
    if (!from) return usage(from.error().text());
    auto to = DatabaseChoice::fromUrl(args[2]);
    if (!to) return usage(to.error().text());
    const auto copied = copyDatabase(*from, *to);
    if (int rc = failed(copied)) return rc;
    std::cerr << args[2] << ": " << *copied << " rows copied from " << args[1] << "\n";
    return 0;
  }
  if (!dbUrl) return runCommand(args);
  if (args.empty()) return usage("--db expects a URL and a command");
  auto db = DatabaseChoice::fromUrl(*dbUrl);
  if (!db) return usage(db.error().text());
  const std::string url = *dbUrl;
  const std::string cmd = args[0];
  if (cmd == "init") {
    if (args.size() != 1) return usage("wrong number of arguments for 'init'");
    const auto done = initDatabase(*db);
    if (int rc = failed(done)) return rc;
    std::cerr << *done << "\n";
    return 0;
  }
  if (cmd == "line") {
    if (!db->plant()) return usage("line is for the plant database");
    // The words are line, NAME, then pairs of option and value, so their number is even: 'line L1
    // --machines A,B' has 4. An odd number means an option without its value.
    if (args.size() < 2 || args.size() % 2 != 0) return usage("line expects NAME and its options");
    // Both lists exist from the start, so an option left out hands setPlantLine an empty list. The
    // keys also serve as the set of known options.
    std::map<std::string, std::vector<std::string>> lists = {{"--machines", {}},
                                                             {"--stations", {}}};
    for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
      auto it = lists.find(args[i]);
      if (it == lists.end()) return usage("line knows --machines and --stations, not " + args[i]);
      std::string item;
      // The comma added at the end closes the last item like the others. Empty items are dropped:
      // 'A,,B' gives A and B. An option given twice adds to the same list.
      for (char c : args[i + 1] + ",") {
        if (c != ',') {
          item += c;
        } else if (!item.empty()) {
          it->second.push_back(item);
          item.clear();
        }
      }
    }
    auto c = connectPlant(db->target);
    if (int rc = failed(c)) return rc;
    if (int rc = failed(setPlantLine(**c, args[1], lists["--machines"], lists["--stations"])))
      return rc;
    std::cerr << url << ": line '" << args[1] << "' has " << lists["--machines"].size()
              << " machine types and " << lists["--stations"].size() << " station logins\n";
    return 0;
  }
  // This also turns away from-jet, whose --db follows the command, as well as help and unknown
  // names.
  if (!kOnFile.count(cmd)) return usage("--db is not for '" + cmd + "'");
  if (!db->plant()) {
    // The path takes the place of FILE: 'list M1' becomes 'list PATH M1', and the command runs as
    // if the file had been named directly.
    args.insert(args.begin() + 1, db->target);
    return runCommand(args);
  }
  if (cmd == "create") return usage("create makes a file; for the plant database use init");
  // staged must live until the command and writeBack are done: gStaged points into it, and its
  // destructor removes the temporary folder they work in.
  auto staged = StagedPlant::stage(db->target);
  if (int rc = failed(staged)) return rc;
  gStaged = staged->get();
  gShownAs = url;
  args.insert(args.begin() + 1, (*staged)->file());
  // A command that fails ends here, before writeBack, so the plant keeps its rows.
  if (int rc = runCommand(args)) return rc;
  if (kChanging.count(cmd)) return failed((*staged)->writeBack());
  return 0;
}

namespace {

int runCommand(const std::vector<std::string>& args) {
  using namespace morvantis::presets;
  if (args.empty()) return usage("expected a command");
  const std::string& cmd = args[0];
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (!kCommands.count(cmd)) return usage("unknown command '" + cmd + "'");
  Words w;
  if (auto done = parse(cmd, args, w)) return *done;
  const auto& op = w.operands;
  // Tells an option left out (nullopt) from one given, even with an empty value; setRow receives
  // that difference for each of its three numbers.
  auto optional = [&](const char* o) -> std::optional<std::string> {
    if (!w.has(o)) return std::nullopt;
    return w.options.at(o);
  };

  if (cmd == "create") return failed(createDatabase(op[0]));
  if (cmd == "import") {
    ImportOptions options;
    options.replaceMachine = optional("--replace").value_or("");
    // A missing --replace also leaves replaceMachine empty, so an empty name given by hand is
    // refused here, while the two can still be told apart.
    if (w.has("--replace") && options.replaceMachine.empty())
      return usage("--replace expects a machine type");
    options.allowDuplicates = w.has("--allow-duplicates");
    const auto outcome = importCsv(op[0], op[1], options);
    if (int rc = failed(outcome)) return rc;
    std::cerr << shown(op[0]) << ": " << outcome->added << " rows imported from " << op[1];
    if (w.has("--replace"))
      std::cerr << ", replacing " << outcome->removed << " rows of " << options.replaceMachine;
    std::cerr << "\n";
    return 0;
  }
  if (cmd == "set" || cmd == "delete") {
    const auto done = cmd == "set"
                          ? setRow(op[0], op[1], op[2],
                                   {optional("--min"), optional("--max"), optional("--pass")})
                          : deleteRow(op[0], op[1], op[2]);
    if (int rc = failed(done)) return rc;
    std::cerr << shown(op[0]) << ": " << (cmd == "set" ? "changed " : "deleted ") << *done << "\n";
    return 0;
  }
  if (cmd == "from-jet") {
    if (!w.has("--db")) return usage("from-jet expects --db URL");
    auto target = morvantis::DatabaseChoice::fromUrl(w.options.at("--db"));
    if (!target) return usage("--db: " + target.error().text());
    JetSelection selection;
    selection.all = w.has("--all");
    selection.table = optional("--table").value_or("");
    selection.as = optional("--as").value_or("");
    const auto copied = copyJet(op[0], *target, selection);
    if (int rc = failed(copied)) return rc;
    // The source name is added only when it differs: table A copied as B with 12 rows prints 'B:
    // 12 rows (from A)'.
    for (const auto& t : *copied)
      std::cout << t.target << ": " << t.rows << " rows"
                << (t.source == t.target ? std::string() : " (from " + t.source + ")") << "\n";
    return 0;
  }
  if (cmd == "export") {
    if (op.size() == 2) return failed(exportCsvFile(op[0], op[1], w.has("--force")));
    if (w.has("--force")) return usage("--force is for export to a file");
    if (int rc = failed(exportCsv(op[0], std::cout))) return rc;
    // Output may still sit in the stream's buffer. Flushing first makes a failed write, such as on
    // a full disk, show in the stream's state and so in the exit status.
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "morvantis-presets: standard output: cannot be written\n";
      return 1;
    }
    return 0;
  }
  // Only list is left: every other name in kCommands has returned above. Without a MACHINE an
  // empty string is passed.
  return failed(listRows(op[0], op.size() == 2 ? op[1] : std::string(), std::cout));
}

}  // namespace
