#include "files/names/kept_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace morvantis {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A tree whose folders and files carry times an hour old, and a wall clock
// the test sets: a file's change time is always the real time of its last
// change, so "settled" is decided by where the test puts the clock.
class KeptTree {
 public:
  KeptTree() {
    std::string pattern = (fs::temp_directory_path() / "morvantis-kept-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    base_ = pattern;
    root_ = base_ / "tree";
    fs::create_directories(root_ / "Bilder");
    fs::create_directories(base_ / "elsewhere");
    for (const char* f : {"Bilder/A.bmp", "Bilder/B.bmp", "top.ini"}) write(f, "x");
    fs::create_directory_symlink("Bilder", root_ / "Linked");
    for (const char* p : {"Bilder/A.bmp", "Bilder/B.bmp", "top.ini", "Bilder", ""}) age(p);
    now = realNow() + std::chrono::hours(1);
  }
  ~KeptTree() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  void write(const std::string& rel, const char* text) { std::ofstream(root_ / rel) << text; }
  // Moves a time as a later change does, whatever the clock's tick.
  void age(const std::string& rel, std::chrono::seconds by = -1h) {
    fs::path p = rel.empty() ? root_ : root_ / rel;
    fs::last_write_time(p, fs::file_time_type::clock::now() + by);
  }
  void touch(const std::string& rel) { age(rel, -30min); }
  std::string in(const std::string& rel) const { return (root_ / rel).string(); }
  std::string root() const { return root_.string(); }
  const fs::path& base() const { return base_; }

  static std::chrono::system_clock::time_point realNow() {
    return std::chrono::system_clock::now();
  }
  std::chrono::system_clock::time_point now;
  KeptNames::WallClock clock() {
    return [this] {
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
      return timespec{static_cast<time_t>(ns.count() / 1'000'000'000),
                      static_cast<long>(ns.count() % 1'000'000'000)};
    };
  }

 private:
  fs::path base_, root_;
};

// The answer the tree gives, kept, and what the next turn says of it.
struct Kept {
  KeptTree tree;
  std::shared_ptr<TreeNames> names = std::make_shared<TreeNames>(tree.root());
  KeptNames kept{names, tree.clock()};

  std::string ask(const std::string& name) {
    if (const std::string* k = kept.answer(name)) return *k;
    std::string path = names->resolve(name).path;
    kept.keep(name, path);
    return path;
  }
  bool keeps(const std::string& name) { return kept.answer(name) != nullptr; }
};

struct Change {
  const char* what;
  std::function<void(KeptTree&)> change;
  bool stillKept;
};

TEST(KeptNames, AnAnswerHoldsUntilAFolderOnItsWayOrItsFileChanges) {
  const Change changes[] = {
      {"nothing", [](KeptTree&) {}, true},
      {"another file written in place",
       [](KeptTree& t) {
         t.write("Bilder/B.bmp", "longer");
         t.touch("Bilder/B.bmp");
       },
       true},
      {"the file written",
       [](KeptTree& t) {
         t.write("Bilder/A.bmp", "longer");
         t.touch("Bilder/A.bmp");
       },
       false},
      {"a file added beside it",
       [](KeptTree& t) {
         t.write("Bilder/a.BMP", "x");
         t.touch("Bilder");
       },
       false},
      {"the file renamed away and back",
       [](KeptTree& t) {
         fs::rename(t.in("Bilder/A.bmp"), t.in("Bilder/C.bmp"));
         fs::rename(t.in("Bilder/C.bmp"), t.in("Bilder/A.bmp"));
         t.touch("Bilder");
       },
       false},
      {"its folder replaced at the root",
       [](KeptTree& t) {
         fs::rename(t.in("Bilder"), t.base() / "elsewhere/Bilder");
         fs::create_directories(t.in("Bilder"));
         t.write("Bilder/A.bmp", "other");
         t.touch("");
       },
       false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    Kept k;
    const std::string path = k.ask("BILDER\\a.bmp");
    ASSERT_EQ(path, k.tree.in("Bilder/A.bmp"));
    k.kept.nextTurn();
    c.change(k.tree);
    EXPECT_EQ(k.keeps("BILDER\\a.bmp"), c.stillKept);
    // What is not kept is asked of the tree again, and kept anew.
    EXPECT_EQ(k.ask("BILDER\\a.bmp"), k.tree.in("Bilder/A.bmp"));
    k.kept.nextTurn();
    EXPECT_TRUE(k.keeps("BILDER\\a.bmp"));
  }
}

TEST(KeptNames, KeepsOnlyFilesFoundThroughNoLinkWithSettledTimes) {
  struct Case {
    const char* name;
    bool kept;
  } const cases[] = {
      {"Bilder\\A.bmp", true},     {"top.INI", true},
      {"Linked\\A.bmp", false},     // through a link: its target could move unseen
      {"Bilder", false},            // a folder
      {"Bilder\\none.bmp", false},  // missing: where it would be
      {"..\\elsewhere", false},     // outside: no path
  };
  Kept k;
  for (const Case& c : cases) (void)k.ask(c.name);
  k.kept.nextTurn();
  for (const Case& c : cases) EXPECT_EQ(k.keeps(c.name), c.kept) << c.name;

  // A time within the last seconds could hide a second change in its tick.
  Kept recent;
  recent.tree.now = KeptTree::realNow();
  (void)recent.ask("top.ini");
  recent.kept.nextTurn();
  EXPECT_FALSE(recent.keeps("top.ini"));
  recent.tree.now += 1h;
  (void)recent.ask("top.ini");
  recent.kept.nextTurn();
  EXPECT_TRUE(recent.keeps("top.ini"));
}

TEST(KeptNames, LooksAtAKeptFileOncePerTurnAsStatWould) {
  Kept k;
  const std::string path = k.ask("bilder\\b.BMP");
  k.kept.nextTurn();
  ASSERT_TRUE(k.keeps("bilder\\b.BMP"));
  struct stat seen {
  }, real{};
  ASSERT_TRUE(k.kept.look(path, seen));
  ASSERT_EQ(::stat(path.c_str(), &real), 0);
  EXPECT_EQ(seen.st_ino, real.st_ino);
  EXPECT_EQ(seen.st_size, real.st_size);
  EXPECT_EQ(seen.st_mtim.tv_sec, real.st_mtim.tv_sec);
  // Other files, and a kept one not yet looked at in this turn, as stat says.
  k.kept.nextTurn();
  k.tree.write("Bilder/B.bmp", "longer");
  ASSERT_TRUE(k.kept.look(path, seen));
  EXPECT_EQ(seen.st_size, 6);
  EXPECT_FALSE(k.kept.look(k.tree.in("Bilder/none.bmp"), seen));
}

}  // namespace
}  // namespace morvantis
