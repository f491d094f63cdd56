// The station's audit trail: on by default in the state folder, and a
// journal that cannot be written is said on screen and in the log.
#include <fstream>

#include "hosts/hmi/header_widget.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

TEST_F(StationTest, TheJournalIsKeptInTheStateFolderByDefault) {
  start();
  ASSERT_TRUE(station_->host().journal());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "journal.db"));
  EXPECT_FALSE(station_->host().journalDown());
  EXPECT_TRUE(station_->view()->header()->notice().isEmpty());
}

TEST_F(StationTest, AJournalThatCannotBeWrittenIsShownInTheHeaderOnceAsAMessageAndInTheLog) {
  // A file where the journal's folder should be: it cannot be made.
  std::ofstream(dir_ / "blocked") << "not a folder";
  start([&](Project& p) { p.journalFile = (dir_ / "blocked" / "journal.db").string(); });
  EXPECT_TRUE(station_->host().journalDown());
  EXPECT_TRUE(station_->view()->header()->notice().contains("Protokoll"));
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
  EXPECT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains("Protokoll kann nicht geschrieben werden"));
  std::ifstream log(dir_ / "errors.log");
  std::string all((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(all.find("Protokoll kann nicht geschrieben werden"), std::string::npos);
}

}  // namespace
}  // namespace morvantis::hmi::test
