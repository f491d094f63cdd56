// morvantis-presets: makes, fills and shows preset databases.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/presets/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: morvantis-presets create FILE\n"
    "       morvantis-presets import FILE CSV\n"
    "       morvantis-presets export FILE [CSV]\n"
    "       morvantis-presets list FILE [MACHINE]\n";

int usage(const std::string& problem) {
  std::cerr << "morvantis-presets: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvantis::presets;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("expected a command");
  const std::string& cmd = args[0];
  auto count = [&](std::size_t lo, std::size_t hi) {
    return args.size() - 1 >= lo && args.size() - 1 <= hi;
  };
  try {
    if (cmd == "create" && count(1, 1)) {
      createDatabase(args[1]);
    } else if (cmd == "import" && count(2, 2)) {
      const int n = importCsv(args[1], args[2]);
      std::cerr << args[1] << ": " << n << " rows imported from " << args[2] << "\n";
    } else if (cmd == "export" && count(1, 2)) {
      if (args.size() == 2) {
        exportCsv(args[1], std::cout);
        std::cout.flush();
        if (!std::cout) throw ToolError("standard output: cannot be written");
      } else {
        std::ostringstream text;
        exportCsv(args[1], text);
        std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
        out << text.str();
        out.close();
        if (!out) throw ToolError(args[2] + ": cannot be written");
      }
    } else if (cmd == "list" && count(1, 2)) {
      listRows(args[1], args.size() == 3 ? args[2] : std::string(), std::cout);
    } else if (cmd == "create" || cmd == "import" || cmd == "export" || cmd == "list") {
      return usage("wrong number of arguments for '" + cmd + "'");
    } else if (cmd == "-h" || cmd == "--help" || cmd == "help") {
      std::cout << kUsage;
    } else {
      return usage("unknown command '" + cmd + "'");
    }
  } catch (const ToolError& e) {
    std::cerr << "morvantis-presets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
