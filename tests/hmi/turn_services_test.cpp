#include "hosts/hmi/turn_services.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "files/pictures/picture_files.h"
#include "files/services_object.h"
#include "hosts/hmi/cached_decoder.h"

namespace morvantis::hmi {
namespace {

namespace fs = std::filesystem;

class TempTree {
 public:
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "morvantis-turns-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    fs::create_directories(root_ / "Standard");
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void write(const std::string& rel) { std::ofstream(root_ / rel) << "GIF89a"; }
  std::string in(const std::string& rel) const { return (root_ / rel).string(); }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

// Without answers kept across turns, and with them (on a wall clock an hour
// ahead, so that the tree's times count as settled): the same answers.
class TurnServicesTest : public ::testing::TestWithParam<bool> {};

// Names asked in another case than their files have, as trees copied from
// Windows stations ask them: the answer depends on what the tree holds now.
TEST_P(TurnServicesTest, AnswersFromTheTreeOncePerTurnAndAskItAgainInTheNext) {
  TempTree tree;
  tree.write("Standard/Pass0.gif");
  std::uint64_t turn = 1;
  const std::int16_t permission = 3;
  auto names = std::make_shared<TreeNames>(tree.root());
  std::shared_ptr<KeptNames> kept;
  if (GetParam())
    kept = std::make_shared<KeptNames>(names, [] {
      return timespec{std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                           std::chrono::hours(1)),
                      0};
    });
  TurnServices services(std::make_unique<ServicesObject>(names, permission), turn, kept);
  const std::string asked = "STANDARD\\pass0.GIF";

  struct Step {
    const char* what;
    const char* renameTo;  // the file's new name before the step, or null
    bool nextTurn;
    const char* expected;
  };
  const Step steps[] = {
      {"found by its case", nullptr, false, "Standard/Pass0.gif"},
      {"renamed within the turn: the turn's answer", "Standard/PASS0.gif", false,
       "Standard/Pass0.gif"},
      {"the next turn finds the new name", nullptr, true, "Standard/PASS0.gif"},
      {"removed, next turn: where it would be", "", true, "STANDARD/pass0.GIF"},
  };
  std::string current = "Standard/Pass0.gif";
  int changes = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.renameTo && *s.renameTo) {
      fs::rename(tree.in(current), tree.in(s.renameTo));
      current = s.renameTo;
    } else if (s.renameTo) {
      fs::remove(tree.in(current));
    }
    // The folder's time as after a change a second later: the tree reads a
    // folder again when its time moves, which the clock's tick may hide.
    if (s.renameTo)
      fs::last_write_time(tree.in("Standard"), fs::last_write_time(tree.in("Standard")) +
                                                   std::chrono::seconds(++changes));
    if (s.nextTurn) {
      ++turn;
      if (kept) kept->nextTurn();
    }
    EXPECT_EQ(services.PfadHolen(asked), tree.in(s.expected));
  }
  EXPECT_EQ(services.ErlaubnisHolen(), 3);
}

INSTANTIATE_TEST_SUITE_P(Kept, TurnServicesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kept" : "PerTurn"; });

// A one-pixel 24-bit bitmap of that colour.
std::string pixelBitmap(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  return "BM" + le(58, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(1, 4) + le(1, 4) + le(1, 2) +
         le(24, 2) + le(0, 4) + le(4, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) +
         std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), 0};
}

// The station's wiring of the two caches: a kept picture is looked at by
// its descriptor, and one written in place (same size, its time moved) is
// decoded anew in the next turn, as one whose name the tree answers anew.
TEST(CachedDecoder, AKeptPictureWrittenInPlaceIsDecodedAnewInTheNextTurn) {
  TempTree tree;
  auto write = [&](std::uint8_t red, int ageSeconds) {
    std::ofstream(tree.in("Standard/Lamp.bmp"), std::ios::binary) << pixelBitmap(red, 0, 0);
    fs::last_write_time(tree.in("Standard/Lamp.bmp"),
                        fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  };
  write(200, 3600);
  std::uint64_t turn = 1;
  const std::int16_t permission = 1;
  auto names = std::make_shared<TreeNames>(tree.root());
  auto kept = std::make_shared<KeptNames>(names, [] {
    return timespec{std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                         std::chrono::hours(1)),
                    0};
  });
  TurnServices services(std::make_unique<ServicesObject>(names, permission), turn, kept);
  PictureFiles files;
  files.readWhatIsFound(names);
  CachedDecoder decoder(files,
                        [&](const std::string& p, struct stat& st) { return kept->look(p, st); });
  // Red is the first byte of RGBA, the third of a little-endian 0xAARRGGBB.
  auto red = [](const PictureHandle& p) {
    return p->pixels.at(p->layout == PixelLayout::Rgba ? 0 : 2);
  };
  auto load = [&] {
    const std::string name = "standard\\LAMP.BMP";
    return decoder.load(services.PfadHolen(name), name);
  };

  PictureHandle first = load();
  ASSERT_EQ(first->pixels.size(), 4u);
  EXPECT_EQ(red(first), 200);
  struct Step {
    const char* what;
    int rewriteRed;  // -1: the file stays
    std::uint8_t red;
    bool same;  // the picture of the turn before
  } const steps[] = {
      {"unchanged", -1, 200, true},
      {"written in place", 100, 100, false},
      {"unchanged again", -1, 100, true},
  };
  PictureHandle before = first;
  int age = 3600;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.rewriteRed >= 0) write(static_cast<std::uint8_t>(s.rewriteRed), age -= 60);
    ++turn;
    kept->nextTurn();
    decoder.nextTurn();
    PictureHandle now = load();
    EXPECT_EQ(red(now), s.red);
    EXPECT_EQ(now == before, s.same);
    before = now;
  }
}

}  // namespace
}  // namespace morvantis::hmi
