// Fuzzes the HMI project and language file readers. Input: the file's
// text, read once as a project and once as a language file, in a scratch
// folder that holds a tree folder and a language file for the names a
// project may use. Nothing may escape as an exception; a refusal names the
// file and a line of it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "project/project.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "project fuzz: %s\n", what);
    std::abort();
  }
}

int lines(const std::string& text) {
  int n = 1;
  for (char c : text) n += c == '\n';
  return n;
}

void refusalPointsIntoTheFile(const morvantis::Error& e, const std::string& file,
                              const std::string& text) {
  check(e.file == file, "error names another file");
  check(e.line >= 1 && e.line <= lines(text), "error line outside the text");
  check(!e.message.empty(), "error without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The folder every run uses, removed when the fuzzer ends.
  static const struct Scratch {
    fs::path dir =
        fs::temp_directory_path() / ("morvantis-fuzz-project-" + std::to_string(::getpid()));
    Scratch() {
      fs::create_directories(dir / "tree");
      std::ofstream(dir / "de.json") << "{\"texts\": {}}";
    }
    ~Scratch() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } scratch;
  const std::string file = (scratch.dir / "project.json").string();
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }

  auto project = morvantis::loadProject(file);
  if (project) {
    check(!project->machines.empty(), "a project without machines");
    check(project->machine >= 1 && project->machine <= static_cast<int>(project->machines.size()),
          "machine out of range");
    check(project->findLanguage(project->language) != nullptr, "language not in the project");
    check(project->passwordLevel >= 0 && project->passwordLevel <= 5, "level out of range");
  } else {
    refusalPointsIntoTheFile(project.error(), file, text);
  }

  auto texts = morvantis::loadLanguage({"de", file});
  if (!texts) refusalPointsIntoTheFile(texts.error(), file, text);
  return 0;
}
