/*
 * Checks how names written as on Windows are resolved against a tree on a case-sensitive file
 * system, and that no name or link leads out of it. Each test builds its own Trees on disk and
 * asks for names in it. The TreeNames tests look at the outcome, path and candidates and run once
 * for each way of containment, with the same results expected. The ServicesObject tests look at
 * what a caller gets from that: a path or an empty string, and the messages handed to its
 * listeners.
 */
#include "files/names/tree_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/pictures/picture_files.h"
#include "files/services_object.h"

namespace morvantis {
namespace {

namespace fs = std::filesystem;
using Outcome = NameResolution::Outcome;

// A tree as copied from a Windows station, and a folder beside it with a
// file the tree must not reach.
class Trees {
 public:
  // mkdtemp writes the generated name over the X's in the string itself, so base_ can be taken
  // from it only after the call.
  Trees() {
    std::string pattern = (fs::temp_directory_path() / "morvantis-names-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    base_ = pattern;
    root_ = base_ / "tree";
    fs::create_directories(root_ / "Standard");
    // These two folders, like a.gif and A.gif, differ in case alone. They are what makes names
    // ambiguous, and they need a file system that tells case apart.
    fs::create_directories(root_ / "Pics");
    fs::create_directories(root_ / "PICS");
    fs::create_directories(base_ / "outside");
    for (const char* f : {"Standard/F_one_1280.gif", "Standard/a.gif", "Standard/A.gif",
                          "Standard/\xC3\x9C"
                          "bersicht.gif",
                          "Pics/x.gif", "Morvantis.ini"})
      write(root_ / f);
    write(base_ / "outside/secret");
    // A relative target counts from the link's own folder: from tree/Standard, two steps up is
    // base_, where "outside" lies.
    fs::create_symlink("../../outside/secret", root_ / "Standard/out_relative.gif");
    fs::create_symlink(base_ / "outside/secret", root_ / "Standard/out_absolute.gif");
    fs::create_symlink(base_ / "outside", root_ / "OutFolder");
    // The target does not exist, yet the name is expected to be Outside and not Missing: where a
    // link points decides, not whether anything is there.
    fs::create_symlink(base_ / "outside/none", root_ / "Standard/out_dangling.gif");
    fs::create_symlink("F_one_1280.gif", root_ / "Standard/in_relative.gif");
    fs::create_symlink(root_ / "Morvantis.ini", root_ / "Standard/in_absolute.ini");
    fs::create_symlink("/etc/passwd", root_ / "passwd");
  }
  ~Trees() {
    // With an error code remove_all does not throw, which a destructor must not do. It removes
    // symbolic links themselves and leaves their targets alone.
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  // The content matters: TheFileFoundIsTheFileRead recognises the file by this "x".
  static void write(const fs::path& p) { std::ofstream(p) << "x"; }
  const fs::path& root() const { return root_; }
  std::string in(const std::string& rel) const { return (root_ / rel).string(); }

 private:
  fs::path base_, root_;
};

// A missing or ambiguous name still has a path, the name as it was asked for, with slashes and in
// UTF-8. Only a name that leads outside has none.
struct Case {
  const char* name;
  Outcome outcome;
  const char* path;  // relative to the tree; "" for none
};

// The rows go with the files Trees makes. Each part of a name is matched exactly first and by
// ASCII case after that: STANDARD\a.gif finds its folder by case and then a.gif exactly, while
// a.GIF fits both a.gif and A.gif and is ambiguous. A byte 0xDC becomes the UTF-8 pair C3 9C, and
// a name already in UTF-8 is taken as it is.
const Case kCases[] = {
    {"Standard\\F_one_1280.gif", Outcome::Found, "Standard/F_one_1280.gif"},
    {"Standard\\F_ONE_1280.GIF", Outcome::Found, "Standard/F_one_1280.gif"},
    {"standard/f_one_1280.gif", Outcome::Found, "Standard/F_one_1280.gif"},
    {"STANDARD\\.\\..\\Standard\\f_One_1280.Gif", Outcome::Found, "Standard/F_one_1280.gif"},
    {"morvantis.INI", Outcome::Found, "Morvantis.ini"},
    {"standard", Outcome::Found, "Standard"},
    // An exact name is the one meant; another case of two is not.
    {"Standard\\a.gif", Outcome::Found, "Standard/a.gif"},
    {"STANDARD\\a.gif", Outcome::Found, "Standard/a.gif"},
    {"Standard\\a.GIF", Outcome::Ambiguous, "Standard/a.GIF"},
    {"pics\\x.gif", Outcome::Ambiguous, "pics/x.gif"},
    {"Pics\\X.GIF", Outcome::Found, "Pics/x.gif"},
    // Windows-1252 bytes (0xDC is the capital U umlaut), with and without case.
    {"Standard\\\xDC"
     "bersicht.gif",
     Outcome::Found,
     "Standard/\xC3\x9C"
     "bersicht.gif"},
    {"standard\\\xDC"
     "BERSICHT.GIF",
     Outcome::Found,
     "Standard/\xC3\x9C"
     "bersicht.gif"},
    {"Standard\\\xC3\x9C"
     "bersicht.gif",
     Outcome::Found,
     "Standard/\xC3\x9C"
     "bersicht.gif"},
    // Only ASCII letters have a case here.
    {"Standard\\\xFC"
     "bersicht.gif",
     Outcome::Missing,
     "Standard/\xC3\xBC"
     "bersicht.gif"},
    {"Standard\\F_two_1280.gif", Outcome::Missing, "Standard/F_two_1280.gif"},
    {"Nowhere\\F_one_1280.gif", Outcome::Missing, "Nowhere/F_one_1280.gif"},
    // Links that stay inside the tree are followed.
    {"Standard\\in_relative.gif", Outcome::Found, "Standard/in_relative.gif"},
    {"Standard\\IN_RELATIVE.GIF", Outcome::Found, "Standard/in_relative.gif"},
    {"Standard\\in_absolute.ini", Outcome::Found, "Standard/in_absolute.ini"},
    // Links whose target lies outside name no file, whatever their case.
    {"passwd", Outcome::Outside, ""},
    {"PASSWD", Outcome::Outside, ""},
    {"Standard\\out_relative.gif", Outcome::Outside, ""},
    {"Standard\\Out_Relative.gif", Outcome::Outside, ""},
    {"Standard\\out_absolute.gif", Outcome::Outside, ""},
    {"Standard\\out_dangling.gif", Outcome::Outside, ""},
    {"OutFolder\\secret", Outcome::Outside, ""},
    {"outfolder\\SECRET", Outcome::Outside, ""},
    {"..\\outside\\secret", Outcome::Outside, ""},
    {"/etc/passwd", Outcome::Outside, ""},
};

// The parameter is the way TreeNames keeps to the tree. The tests do not ask which one they run
// with, so both have to behave alike.
class TreeNamesTest : public ::testing::TestWithParam<TreeNames::Containment> {};

TEST_P(TreeNamesTest, ResolvesAsOnWindowsAndNeverLeavesTheTree) {
  Trees trees;
  TreeNames names(trees.root().string(), GetParam());
  // Twice: the second round comes from what the first one kept.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : kCases) {
      NameResolution r = names.resolve(c.name);
      EXPECT_EQ(r.outcome, c.outcome) << c.name << " round " << round;
      // An empty expected path is compared as empty; in("") would give the tree's own folder.
      EXPECT_EQ(r.path, *c.path ? trees.in(c.path) : "") << c.name << " round " << round;
    }
  }
  NameResolution r = names.resolve("Standard\\A.GIF");
  ASSERT_EQ(r.outcome, Outcome::Ambiguous);
  // Candidates have the spelling on disk, relative to the tree, with capitals sorted first.
  EXPECT_EQ(r.candidates, (std::vector<std::string>{"Standard/A.gif", "Standard/a.gif"}));
  EXPECT_EQ(ambiguityText("Standard\\A.GIF", r),
            "'Standard\\A.GIF' is ambiguous: 'Standard/A.gif', 'Standard/a.gif'");
  // The folder of exactly that name is the one meant, though it lacks the file.
  EXPECT_EQ(names.resolve("PICS\\x.gif").outcome, Outcome::Missing);
  // Here the folder is what is ambiguous, so the candidates are the two folders, though only Pics
  // holds an x.gif.
  r = names.resolve("pics\\x.gif");
  EXPECT_EQ(r.candidates, (std::vector<std::string>{"PICS", "Pics"}));
}

// What TreeNames keeps of a folder must not outlive a change on disk. Each step changes the tree
// behind the same object and asks again.
TEST_P(TreeNamesTest, SeesFilesRenamedAddedAndRemovedAfterAFolderWasRead) {
  Trees trees;
  TreeNames names(trees.root().string(), GetParam());
  EXPECT_EQ(names.resolve("standard\\F_ONE_1280.GIF").path, trees.in("Standard/F_one_1280.gif"));
  // The name asked for matches neither the old nor the new spelling exactly, so both answers
  // depend on a current listing of the folder.
  fs::rename(trees.root() / "Standard/F_one_1280.gif", trees.root() / "Standard/f_ONE_1280.gif");
  EXPECT_EQ(names.resolve("standard\\F_ONE_1280.GIF").path, trees.in("Standard/f_ONE_1280.gif"));
  EXPECT_EQ(names.resolve("Standard\\NEW.gif").outcome, Outcome::Missing);
  // The name was missing a moment ago; that answer must not be kept either.
  Trees::write(trees.root() / "Standard/new.gif");
  EXPECT_EQ(names.resolve("Standard\\NEW.gif").path, trees.in("Standard/new.gif"));
  fs::remove(trees.root() / "Standard/new.gif");
  EXPECT_EQ(names.resolve("Standard\\NEW.gif").outcome, Outcome::Missing);
  // A picture replaced by a link out of the tree is not followed.
  fs::remove(trees.root() / "Standard/f_ONE_1280.gif");
  fs::create_symlink("/etc/passwd", trees.root() / "Standard/f_ONE_1280.gif");
  EXPECT_EQ(names.resolve("standard\\F_ONE_1280.GIF").outcome, Outcome::Outside);
  EXPECT_EQ(names.resolve("Standard\\f_ONE_1280.gif").outcome, Outcome::Outside);
}

TEST_P(TreeNamesTest, TheFileFoundIsTheFileRead) {
  Trees trees;
  TreeNames names(trees.root().string(), GetParam());
  // Resolving also keeps the found file open, to be fetched with takeOpened under exactly the path
  // returned.
  const std::string path = names.resolve("morvantis.ini").path;
  // Replaced by a link out of the tree between finding and reading.
  fs::remove(trees.root() / "Morvantis.ini");
  fs::create_symlink("/etc/passwd", trees.root() / "Morvantis.ini");
  // Another path gets -1 and does not use up the file kept, which the next line still receives.
  EXPECT_EQ(names.takeOpened(trees.in("Standard/a.gif")), -1);
  // By now the path leads to /etc/passwd. Reading the single "x" shows that the bytes come from
  // the file opened while resolving, not from opening the path again.
  auto bytes = readPictureFile(path, names.takeOpened(path));
  ASSERT_TRUE(bytes) << bytes.error().text();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "x");
  EXPECT_EQ(names.takeOpened(path), -1);  // handed over once
}

INSTANTIATE_TEST_SUITE_P(Containment, TreeNamesTest,
                         ::testing::Values(TreeNames::Containment::Kernel,
                                           TreeNames::Containment::RealPath),
                         [](const auto& info) {
                           // These names end the test names, and gtest needs them unique: a third
                           // way of containment needs its own name here, or it would be called
                           // RealPath too.
                           return info.param == TreeNames::Containment::Kernel ? "Kernel"
                                                                               : "RealPath";
                         });

TEST(ServicesObject, ResolvesNoLinkOutOfTheTree) {
  Trees trees;
  const std::int16_t permission = 1;
  ServicesObject services(trees.root().string(), permission);
  EXPECT_EQ(services.PfadHolen("passwd"), "");
  EXPECT_EQ(services.PfadHolen("Standard\\out_relative.gif"), "");
  EXPECT_EQ(services.PfadHolen("Morvantis.ini"), trees.in("Morvantis.ini"));
}

TEST(ServicesObject, ReportsAnAmbiguousNameAndGivesWhereItWouldBe) {
  Trees trees;
  const std::int16_t permission = 1;
  std::vector<std::string> heard;
  // The third argument hears of ambiguous names; names that leave the tree go to the fourth, used
  // in the next test.
  ServicesObject services(std::make_shared<TreeNames>(trees.root().string()), permission,
                          [&](const std::string& m) { heard.push_back(m); });
  // The path returned keeps the spelling asked for, which no file in the tree has, so neither
  // candidate is chosen silently.
  EXPECT_EQ(services.PfadHolen("Standard\\A.GIF"), trees.in("Standard/A.GIF"));
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "'Standard\\A.GIF' is ambiguous: 'Standard/A.gif', 'Standard/a.gif'"}));
}

// The panel's message for a picture refused shows the empty path it got;
// the name, and why, are told beside it.
TEST(ServicesObject, NamesWhatItRefusesForLeavingTheTree) {
  Trees trees;
  const std::int16_t permission = 1;
  std::vector<std::string> heard;
  ServicesObject services(std::make_shared<TreeNames>(trees.root().string()), permission, {},
                          [&](const std::string& m) { heard.push_back(m); });
  // The last name would end up inside the tree again, but it steps above the root on the way, and
  // that alone refuses it.
  for (const char* name : {"Standard\\out_relative.gif", "Standard\\out_absolute.gif",
                           "OutFolder\\secret", "passwd", "..\\tree\\Morvantis.ini"}) {
    SCOPED_TRACE(name);
    heard.clear();
    EXPECT_EQ(services.PfadHolen(name), "");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], "'" + slashedName(name) + "' leaves the installation tree " +
                            trees.root().string() +
                            " (by \"..\", an absolute name or a symbolic link to outside it): "
                            "not opened");
  }
  heard.clear();
  // A link whose target is inside the tree is resolved without a message.
  EXPECT_EQ(services.PfadHolen("Standard\\in_relative.gif"), trees.in("Standard/in_relative.gif"));
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace morvantis
