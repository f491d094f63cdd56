// A station on the plant database ("database": {"postgresql": ...}): a
// throwaway PostgreSQL cluster of the test's own, filled from the demo's
// presets with morvantis-presets; loads at activation, saves to the server,
// the header's note and the copy while the server is halted; the operators
// are the plant's.
#include <QApplication>
#include <cstdlib>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/sign_in_dialog.h"
#include "hosts/hmi/station_trends.h"
#include "panel/names.h"
#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/pg_user_store.h"
#include "station/users/users.h"
#include "station_fixture.h"
#include "tests/support/must.h"
#include "tests/support/pg_server.h"

namespace morvantis::hmi::test {
namespace {

class PlantDatabaseTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    server_ = morvantis::test::PgServer::startOwn();
    conninfo_ = server_->conninfo(server_->createDatabase());
    const std::string tool = MORVANTIS_PRESETS_TOOL;
    const std::string url = "'postgresql:" + conninfo_ + "'";
    const std::string file = (dir_ / "tree" / "Morvantis" / "Morvantis.mdb").string();
    ASSERT_EQ(std::system((tool + " --db " + url + " init").c_str()), 0);
    ASSERT_EQ(std::system((tool + " copy 'sqlite:" + file + "' " + url + " >/dev/null").c_str()),
              0);
    auto c = PgConnection::connect(conninfo_);
    ASSERT_TRUE(c) << c.error().text();
    admin_ = std::move(*c);
  }
  void TearDown() override {
    StationTest::TearDown();
    admin_.reset();
    server_.reset();
  }
  void startOnPlant() {
    start([&](Project& p) {
      p.database = DatabaseChoice::fromUrl("postgresql:" + conninfo_).value();
    });
  }
  // The server's Max of one of M1's set values.
  double maxAtServer(int i) {
    return must(admin_->query(
                    "SELECT max FROM preset_defs WHERE machine_type = 'M1' AND var_name = $1",
                    {Value(names::sollwert("M1", i))}))
        .rows.at(0)
        .at(0)
        .toDouble();
  }
  // Limit editing of set value 2, as an operator opens it.
  IniInputWidget* openLimits() {
    click(&station_->view()->footer()->key(4));
    click(element("Sollwert", 2));
    IniInputWidget* ini = station_->view()->iniInput();
    EXPECT_TRUE(ini->isVisible());
    return ini;
  }
  void typeMax(IniInputWidget* ini, const QString& keys) {
    click(ini->entryButton(IniInputWidget::Entry::Max));
    for (QChar k : keys) click(ini->button(QString(k)));
  }
  // Another machine and back: the panel made anew, its presets read again.
  void activateAgain() {
    const int made = station_->panelsCreated();
    station_->selectMachine(2);
    ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() == made + 1; }));
    station_->selectMachine(1);
    ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() == made + 2; }));
  }
  QString notice() { return station_->view()->header()->notice(); }

  std::unique_ptr<morvantis::test::PgServer> server_;
  std::string conninfo_;
  std::unique_ptr<PgConnection> admin_;
};

TEST_F(PlantDatabaseTest, TheStationLoadsAndSavesAtTheServerAndRunsOnItsCopyWhileItIsDown) {
  // Changed at the plant before the station starts: its activation shows it.
  must(admin_->command(
      "UPDATE preset_defs SET max = 170 WHERE machine_type = 'M1' AND var_name = $1",
      {Value(names::sollwert("M1", 2))}));
  startOnPlant();
  EXPECT_TRUE(notice().isEmpty());
  IniInputWidget* ini = openLimits();
  EXPECT_EQ(ini->entry(IniInputWidget::Entry::Max), "170");
  typeMax(ini, "180");
  click(&ini->okButton());
  EXPECT_EQ(maxAtServer(2), 180);

  // Down: the station goes on with the presets it loaded last, says so, and
  // refuses to save.
  admin_.reset();
  server_->halt();
  activateAgain();
  EXPECT_TRUE(notice().contains(
      // In the station's language (the demo's German).
      QRegularExpression(
          QString::fromUtf8("^Vorgaben von \\d\\d:\\d\\d, Anlagendatenbank nicht erreichbar"))))
      << notice().toStdString();
  messages_.clear();
  ini = openLimits();
  EXPECT_EQ(ini->entry(IniInputWidget::Entry::Max),
            "180");  // the copy holds what this station saved
  typeMax(ini, "190");
  click(&ini->okButton());
  ASSERT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
  // In the station's language first, the server's English words below it.
  EXPECT_TRUE(messages_.join("|").contains(
      QString::fromUtf8("Grenzen nicht gespeichert: die Anlagendatenbank ist offline\n\n"
                        "Limits not saved: the plant database is offline")))
      << messages_.join("|").toStdString();
  shot();

  // Back: the note goes, and the refused change was not kept for later.
  server_->resume();
  auto c = PgConnection::connect(conninfo_);
  ASSERT_TRUE(c) << c.error().text();
  admin_ = std::move(*c);
  activateAgain();
  EXPECT_TRUE(notice().isEmpty()) << notice().toStdString();
  EXPECT_EQ(maxAtServer(2), 180);
}

// What the station records goes to the plant's trend table too, from its
// state database, under the station's login, each sample once.
TEST_F(PlantDatabaseTest, TheStationsTrendsReachThePlantsTrendTable) {
  startOnPlant();
  TrendRecorder& recorder = station_->trends().recorder();
  // Written on the recorder's worker, its outcome posted back.
  ASSERT_TRUE(waitFor([&] {
    EXPECT_TRUE(recorder.flush());
    recorder.drain();
    return recorder.waiting() == 0;
  }));
  const std::int64_t local = must(recorder.store()->lastNumber());
  ASSERT_GT(local, 0);
  auto onPlant = [&] {
    return must(admin_->query("SELECT count(*), count(DISTINCT station_seq), min(station), "
                              "max(station) FROM trend_samples"))
        .rows.at(0);
  };
  // The sender looks once a second, on its own thread.
  auto arrived = [&] { return onPlant()[0].toDouble() == double(local); };
  for (int i = 0; i < 10 && !arrived(); ++i) waitFor(arrived);
  ASSERT_TRUE(arrived());
  const auto row = onPlant();
  EXPECT_EQ(row[1].toDouble(), double(local));
  EXPECT_EQ(row[2].toString(), row[3].toString());
  EXPECT_TRUE(row[2].toString().ends_with("state.db")) << row[2].toString();
}

TEST_F(PlantDatabaseTest, OperatorsSignInWithThePlantsUsersAndWithTheirCopyWhileItIsDown) {
  {
    auto users = PgUserStore::open(conninfo_);
    ASSERT_TRUE(users) << users.error().text();
    ASSERT_TRUE(Users(**users).add("plant setter", 3, "8642"));
  }
  start([&](Project& p) {
    p.database = DatabaseChoice::fromUrl("postgresql:" + conninfo_).value();
    p.passwordLevel = 0;
    p.language = "en";  // the texts checked below
  });
  ASSERT_TRUE(station_->signIn());
  auto signIn = [&](const QString& pin) {
    click(&station_->view()->footer()->key(3));
    EXPECT_TRUE(waitFor([&] { return station_->signIn()->dialog() != nullptr; }));
    SignInDialog* d = station_->signIn()->dialog();
    EXPECT_TRUE(d);
    if (!d) return;
    d->chooseName(QStringLiteral("plant setter"));
    for (QChar ch : pin) click(d->button(QString(ch)));
    click(d->button("ok"));
  };
  const int signedOut = station_->panelsCreated();
  signIn(QStringLiteral("8642"));
  ASSERT_TRUE(waitFor([&] { return station_->signIn()->signedIn(); }));
  // The check's outcome comes back through the dispatcher; the panel at the
  // new level follows it.
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() > signedOut; }));
  EXPECT_EQ(station_->host().store().held(names::kPasswort).toInt32(), 3);
  EXPECT_FALSE(
      must(admin_->query("SELECT last_sign_in FROM users")).rows.at(0).at(0).toString().empty());

  // Signed out, and the panel made anew at level 0, before key 3 opens the dialog.
  const int made = station_->panelsCreated();
  station_->signIn()->signOut();
  ASSERT_TRUE(waitFor([&] { return station_->panelsCreated() > made; }));
  admin_.reset();
  server_->halt();
  click(&station_->view()->footer()->key(3));
  ASSERT_TRUE(waitFor([&] { return station_->signIn()->dialog() != nullptr; }));
  EXPECT_EQ(station_->signIn()->dialog()->message(),
            QStringLiteral("Plant database offline: the users as read last"));
  click(station_->signIn()->dialog()->button("esc"));
  ASSERT_TRUE(waitFor([&] { return station_->signIn()->dialog() == nullptr; }));
  signIn(QStringLiteral("8642"));
  ASSERT_TRUE(waitFor([&] { return station_->signIn()->signedIn(); }));
  EXPECT_EQ(station_->user(), QStringLiteral("plant setter"));
}

TEST_F(PlantDatabaseTest, AStationThatNeverReadThePlantsUsersSaysWhyNobodyCanSignIn) {
  server_->halt();
  start([&](Project& p) {
    p.database = DatabaseChoice::fromUrl("postgresql:" + conninfo_).value();
    p.passwordLevel = 0;
    p.language = "en";  // the texts checked below
  });
  ASSERT_TRUE(station_->signIn());
  click(&station_->view()->footer()->key(3));
  ASSERT_TRUE(waitFor([&] { return station_->signIn()->dialog() != nullptr; }));
  const QString said = station_->signIn()->dialog()->message();
  EXPECT_TRUE(said.startsWith("The users cannot be read: PostgreSQL server 127.0.0.1:") &&
              said.contains("cannot be reached") &&
              said.contains("no copy of its users was read before"))
      << said.toStdString();
}

}  // namespace
}  // namespace morvantis::hmi::test
