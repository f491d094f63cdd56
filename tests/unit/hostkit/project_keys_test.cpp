// The project reader's table of keys: every mistake of a file in one
// reading, and docs/project-file.md kept to the table.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "project/project.h"
#include "persistence/persistence_fixture.h"

namespace morvantis::test {
namespace {

// The file holds five mistakes, and the reader must report all of them and still fill in the rest
// of the project. The tree folder and de.json are created first so that neither adds a sixth
// problem.
TEST(ProjectKeys, OneReadingListsEveryMistakeWithLineAndColumn) {
  TempTree tree;
  std::filesystem::create_directories(tree.root / "tree");
  tree.write("de.json", "{\"texts\": {}}");
  tree.write("project.json",
             "{\n"
             "  \"tree\": \"tree\", \"permision\": 1,\n"
             "  \"screen_width\": 1366,\n"
             "  \"machines\": [ { \"designation\": \"M-1\", \"cam\": 4 } ],\n"
             "  \"languages\": { \"de\": \"de.json\" },\n"
             "  \"plc\": { \"simulated\": { \"pace_ms\": -1 } }\n"
             "}\n");
  const std::string file = tree.path("project.json");
  const ProjectReading read = readProject(file);
  std::vector<std::string> problems;
  for (const Error& e : read.problems) problems.push_back(e.text());
  EXPECT_EQ(problems, (std::vector<std::string>{
                          file + ":2:19: unknown key \"permision\"; did you mean \"permission\"?",
                          file + ":3:3: \"screen_width\": 800, 1024 or 1280 expected, found 1366",
                          file + ":4:41: unknown key \"cam\"; did you mean \"cams\"?",
                          file + ":4:19: \"designation\": letters, digits and _ only",
                          file + ":6:27: \"pace_ms\": a whole number from 0 to 60000 expected",
                      }));
  // What is right is read all the same, and a start refuses the first mistake.
  EXPECT_EQ(read.project.tree, tree.path("tree"));
  // The machine stays in the list although its designation is refused and it has an unknown key.
  EXPECT_EQ(read.project.machines.size(), 1u);
  // The file has no "language" key, so the one code listed under "languages" is taken.
  EXPECT_EQ(read.project.language, "de");
  auto load = loadProject(file);
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error().text(), problems.front());
}

// One mistake is one problem: what depends on a broken key is not told again.
TEST(ProjectKeys, AMistakeIsToldOnce) {
  TempTree tree;
  std::filesystem::create_directories(tree.root / "tree");
  const std::string head = "{\n  \"tree\": \"tree\",\n";
  const std::string tail = "  \"plc\": { \"simulated\": {} }\n}\n";
  struct Case {
    std::string keys, problem;
  } cases[] = {
      // The language's file is missing: its code is still one of the project's.
      {"  \"machines\": [ { \"designation\": \"M1\" } ],\n"
       "  \"languages\": { \"de\": \"none.json\" }, \"language\": \"de\",\n",
       ":4:18: \"de\": the file " + tree.path("none.json") + " does not exist"},
      // No machines: the selected one is not measured against them.
      {"  \"machines\": [], \"machine\": 2,\n  \"languages\": { \"de\": \"de.json\" },\n",
       ":3:3: \"machines\": a list of machines expected"},
  };
  tree.write("de.json", "{\"texts\": {}}");
  for (const Case& c : cases) {
    tree.write("project.json", head + c.keys + tail);
    const ProjectReading read = readProject(tree.path("project.json"));
    // A fatal check, since the next line reads the first problem by index.
    ASSERT_EQ(read.problems.size(), 1u) << c.keys << read.problems.back().text();
    EXPECT_EQ(read.problems[0].text(), tree.path("project.json") + c.problem);
  }
  // Here two required keys are missing and one is misspelt. The misspelt "simulated" gives the
  // unknown key alone, with no further problem about what "plc" then lacks.
  tree.write("project.json", head + "  \"plc\": { \"simulation\": {} }\n}\n");
  const ProjectReading read = readProject(tree.path("project.json"));
  std::vector<std::string> problems;
  for (const Error& e : read.problems) problems.push_back(e.message);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "\"machines\": a list of machines expected",
                          "\"languages\": an object of language codes and files expected",
                          "unknown key \"simulation\"; did you mean \"simulated\"?",
                      }));
}

// The rows of the table under "## Keys": key, type, default.
std::vector<std::string> documentedKeys() {
  // A file that cannot be opened yields no rows; the caller's check for an empty list reports
  // that.
  std::ifstream in(std::string(MORVANTIS_DOCS) + "/project-file.md");
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    // A row is known by its start, a bar, a space and a backtick, wherever it stands in the file.
    // The section heading is not looked at.
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::stringstream cellsOf(line.substr(2));
    for (std::string cell; std::getline(cellsOf, cell, '|');) {
      // For a cell of nothing but spaces this erases everything; the next line then finds no
      // character, its position plus one wraps to 0, and the cell stays empty.
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    if (cells.size() < 3) continue;
    // Drops the backticks around the key and joins the cells just as the test below joins the
    // reader's fields, so the strings can be compared directly.
    rows.push_back(cells[0].substr(1, cells[0].size() - 2) + " | " + cells[1] + " | " + cells[2]);
  }
  return rows;
}

TEST(ProjectKeys, DocsListEveryKeyOfTheReader) {
  std::vector<std::string> reader;
  for (const ProjectKey& k : projectKeys())
    reader.push_back(k.path + " | " + k.type + " | " + k.fallback);
  const std::vector<std::string> docs = documentedKeys();
  ASSERT_FALSE(docs.empty()) << "docs/project-file.md has no table of keys";
  // Rows are compared whole, so a changed default shows up twice: the reader's row is missing from
  // the docs and the old one from the reader. The sets swallow repeated rows, which is why their
  // sizes are compared with the lists at the end.
  const std::set<std::string> inReader(reader.begin(), reader.end());
  const std::set<std::string> inDocs(docs.begin(), docs.end());
  for (const std::string& k : inReader)
    EXPECT_TRUE(inDocs.count(k)) << "docs/project-file.md lacks the row: " << k;
  for (const std::string& k : inDocs)
    EXPECT_TRUE(inReader.count(k)) << "docs/project-file.md has a row the reader lacks: " << k;
  EXPECT_EQ(inDocs.size(), docs.size()) << "docs/project-file.md lists a key twice";
  EXPECT_EQ(inReader.size(), reader.size()) << "the reader's table has a key twice";
}

}  // namespace
}  // namespace morvantis::test
