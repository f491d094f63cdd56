// Every text the demo's panels ask for exists in each demo language: the
// station is run in each language over each machine and every place that
// asks for a text, and any lookup of a key without a text is caught.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "hosts/hmi/alarm_banner.h"
#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/screens/alarm_reason_dialog.h"
#include "hosts/hmi/screens/alarms_screen.h"
#include "hosts/hmi/screens/overview_screen.h"
#include "hosts/hmi/sign_in_dialog.h"
#include "panel/names.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

namespace fs = std::filesystem;

// The words left in `shown` once every text of the language's table is taken
// out (a "%1" in a text stands for whatever it was given) and the
// maintainer's detail in brackets or after a blank line is set aside, as is
// `data` (a PLC's address): a word left came from somewhere else.
QStringList notFromTables(const QString& tableFile, QString shown, const QStringList& data) {
  QFile f(tableFile);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << tableFile.toStdString();
  const QJsonObject texts = QJsonDocument::fromJson(f.readAll()).object()["texts"].toObject();
  QStringList all;
  for (auto t = texts.begin(); t != texts.end(); ++t)
    if (!t.value().toString().isEmpty()) all << t.value().toString();
  // Longest first, so that a text is not taken apart by a shorter one in it.
  std::sort(all.begin(), all.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
  if (const qsizetype detail = shown.indexOf(QStringLiteral("\n\n")); detail >= 0)
    shown.truncate(detail);
  shown.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
  for (const QString& d : data) shown.remove(d);
  for (const QString& t : all) {
    QString pattern = QRegularExpression::escape(t);
    pattern.replace(QRegularExpression(QStringLiteral("\\\\?%\\d")), QStringLiteral(".*"));
    shown.replace(QRegularExpression(pattern), QStringLiteral(" "));
  }
  QStringList left;
  auto it = QRegularExpression(QStringLiteral("\\p{L}{3,}")).globalMatch(shown);
  while (it.hasNext()) left << it.next().captured();
  return left;
}

class LanguageWalk : public StationTest {
 protected:
  // Shows everything of the selected machine that draws a text.
  void walkMachine() {
    shot();  // captions and footer keys
    for (int i = 1; i <= 35; ++i) {
      Element* pos = station_->panel()->element("MaPosition", i);
      if (!pos || !pos->visible()) continue;
      click(*pos);  // the position's help text
      shot();
      click(*pos);
    }
    // The keypad's footer.
    click(element("Sollwert", 1));
    shot();
    station_->view()->inputMask()->pressKey("esc");
    QApplication::processEvents();
  }

  // One station per process: the panel module keeps its state for the process.
  void walk(const std::string& language, int permission, const std::string& project,
            const std::vector<int>& machines) {
    std::set<std::string> missing;
    start([&](Project& p) {
      p.language = language;
      p.permission = static_cast<std::int16_t>(permission);
      if (!project.empty()) {
        auto other = loadProject((dir_ / project).string());
        ASSERT_TRUE(other) << other.error().text();
        p.tree = other->tree;
        p.machine = other->machine;
      }
    });
    station_->host().texts().onMissing = [&](const std::string& key) { missing.insert(key); };
    if (permission == 0) {
      // A field the station may not change: its refusal's text.
      click(element("Sollwert", 1));
      EXPECT_TRUE(waitFor([&] { return !messages_.isEmpty(); }));
    } else {
      for (int m : machines) {
        SCOPED_TRACE(m);
        station_->selectMachine(m);
        station_->pump();
        QApplication::processEvents();
        walkMachine();
      }
    }
    station_->host().texts().onMissing = nullptr;
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  }

  // The sign-in dialog signed out: its own texts, a refusal, the lock-out
  // after five and the try while locked out; with `users` (a file of none)
  // the note that there are no users.
  void signInWalk(const std::string& language, const std::string& users) {
    std::set<std::string> missing;
    start(
        [&](Project& p) {
          p.language = language;
          p.passwordLevel = 0;
          ASSERT_TRUE(p.signIn);
          if (!users.empty()) p.signIn->users = (dir_ / users).string();
        },
        [&](Station::Options& o) {
          o.signInDelay = [this](Clock::Duration d) { clock_.advance(d); };
        });
    Station& s = *station_;
    s.host().texts().onMissing = [&](const std::string& key) { missing.insert(key); };
    click(&s.view()->footer()->key(3));
    waitFor([&] { return s.signIn()->dialog() != nullptr; });
    SignInDialog* d = s.signIn()->dialog();
    ASSERT_TRUE(d);
    click(d->button("ok"));  // no name chosen
    if (users.empty()) {
      d->chooseName(QStringLiteral("operator"));
      for (int i = 0; i < 6; ++i) {
        click(d->button("1"));
        click(d->button("ok"));
        waitFor([&] { return !s.signIn()->checking(); });
      }
      EXPECT_NE(d->message().indexOf(QStringLiteral("operator")), -1) << d->message().toStdString();
    }
    s.host().texts().onMissing = nullptr;
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  }

  // What the station says of what happened, in `language`: a sign-in refused
  // and one taken, a link lost and back, a missing picture, a print; every
  // box, event row, the header and the overview's last alarm, from the tables.
  void saysWalk(const std::string& language) {
    for (const char* width : {"800", "1024", "1280"})
      fs::remove(dir_ / "tree" / "Morvantis" / (std::string("Morvantis_1_") + width + ".gif"));
    start(
        [&](Project& p) {
          p.language = language;
          p.passwordLevel = 0;
        },
        [&](Station::Options& o) {
          o.signInDelay = [this](Clock::Duration d) { clock_.advance(d); };
        });
    Station& s = *station_;
    const QString table =
        QString::fromStdString((dir_ / "languages" / (language + ".json")).string());
    click(&s.view()->footer()->key(3));
    ASSERT_TRUE(waitFor([&] { return s.signIn()->dialog() != nullptr; }));
    SignInDialog* d = s.signIn()->dialog();
    d->chooseName(QStringLiteral("engineer"));
    // A wrong PIN first; the check is a worker's, its keys wait for it.
    for (const char* k : {"1", "ok"}) click(d->button(k));
    ASSERT_TRUE(waitFor([&] { return !s.signIn()->checking(); }));
    for (const char* k : {"2", "4", "6", "8", "ok"}) click(d->button(k));
    ASSERT_TRUE(waitFor([&] { return s.signIn()->signedIn(); }));
    s.simulatedPlc()->setLinkDown(0, true);
    ASSERT_TRUE(waitFor([&] { return s.events()->wrongNow(); }));
    // The link's journal row reaches the list through the dispatcher.
    ASSERT_TRUE(waitFor([&] {
      for (const Event& e : s.host().events()->events())
        if (std::string(Event::word(e.kind)) == "link") return true;
      return false;
    }));
    click(&s.view()->footer()->key(8));  // print: where it went
    ASSERT_TRUE(waitFor([&] { return messages_.size() >= 2; }));

    std::vector<std::pair<std::string, QString>> said;
    for (const QString& m : messages_) said.emplace_back("box", m);
    const EventWords words = s.eventWords();
    for (const Event& e : s.host().events()->events())
      if (e.kind != Event::Kind::Alarm && e.kind != Event::Kind::Report)
        said.emplace_back(std::string("event ") + Event::word(e.kind),
                          words.what(e, s.events()->textOf(e)));
    said.emplace_back("header", s.view()->header()->notice());
    for (const PlcLink& l : s.machineLinks(1))
      said.emplace_back("header link", s.view()->header()->linkText(l, true));
    ASSERT_TRUE(s.showScreen("overview"));
    auto* overview = dynamic_cast<OverviewScreen*>(s.shownScreen());
    ASSERT_TRUE(overview && overview->lastAlarm);
    said.emplace_back("last alarm", overview->lastAlarm(1));
    QStringList addresses;
    for (const PlcLink& l : s.host().links()) addresses << QString::fromStdString(l.address);
    // The rules' own texts are the project's, not the tables'; longest first.
    QStringList rules;
    for (const AlarmRule& r : s.project().alarms) rules << QString::fromStdString(r.text(language));
    std::sort(rules.begin(), rules.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    addresses << rules;
    // The panel's own reports keep its words; one may be the newest alarm when
    // it follows the link's loss.
    for (const Event& e : s.host().events()->events())
      if (e.kind == Event::Kind::Report) addresses << QString::fromStdString(s.events()->textOf(e));
    for (const auto& [where, text] : said) {
      SCOPED_TRACE(where + ": " + text.toStdString());
      EXPECT_EQ(notFromTables(table, text, addresses), QStringList());
    }
    std::set<std::string> kinds;
    for (const Event& e : s.host().events()->events()) kinds.insert(Event::word(e.kind));
    for (const char* k : {"sign-in", "link", "message"}) EXPECT_TRUE(kinds.count(k)) << k;
    s.simulatedPlc()->setLinkDown(0, false);
  }

  // The alarm list with each of its filters and boxes, the banner, the horn,
  // the overview's first-out and the alarms' rows of the event list: every
  // text asked for exists, and what they say is from the tables (the rules'
  // own texts aside).
  void alarmWalk(const std::string& language) {
    std::set<std::string> missing;
    start(
        [&](Project& p) {
          p.language = language;
          p.passwordLevel = 0;
        },
        [&](Station::Options& o) {
          o.signInDelay = [this](Clock::Duration d) { clock_.advance(d); };
        });
    Station& s = *station_;
    s.host().texts().onMissing = [&](const std::string& key) { missing.insert(key); };
    signIn("engineer", "2468");
    // M1's and M3's overloads in one poll: both first-out, simultaneous.
    for (const char* m : {"M1", "M3"})
      s.host().store().set(names::status(m, names::Kanal::Eingang, names::Glied::Ist, 2),
                           Value::integer(0x10));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    std::vector<std::pair<std::string, QString>> said;
    said.emplace_back("banner", s.banner()->text());
    ASSERT_TRUE(s.showScreen("alarms"));
    auto* list = dynamic_cast<AlarmsScreen*>(s.shownScreen());
    ASSERT_TRUE(list);
    for (QPushButton* k : list->findChildren<QPushButton*>()) {
      if (!k->isVisible() || !k->isEnabled() || k == &list->shelveKey() || k == &list->serviceKey())
        continue;
      said.emplace_back("key", k->text());
    }
    click(list->stateKey(std::nullopt));
    ASSERT_FALSE(list->rows().empty());
    click(list->rows()[0]);
    for (QPushButton* k : {&list->shelveKey(), &list->serviceKey()}) {
      said.emplace_back("key", k->text());
      click(k);
      ASSERT_TRUE(list->dialog());
      said.emplace_back("box", list->dialog()->windowTitle());
      for (QPushButton* b : list->dialog()->findChildren<QPushButton*>())
        said.emplace_back("box key", b->text());
      click(list->dialog()->reasonKey(0));
      for (const char* d : {"3", "0", "ok"})
        if (QPushButton* b = list->dialog()->keypad().button(d)) click(b);
    }
    click(list->stateKey(std::nullopt));
    for (Row* r : {list->rows()[0], list->rows()[1]}) said.emplace_back("row", r->text());
    click(&list->silenceKey());
    said.emplace_back("status", list->status());
    ASSERT_TRUE(s.showScreen("overview"));
    auto* overview = dynamic_cast<OverviewScreen*>(s.shownScreen());
    ASSERT_TRUE(overview);
    said.emplace_back("overview", overview->card(1).alarmLine());
    const EventWords words = s.eventWords();
    for (const Event& e : s.host().events()->events())
      if (e.kind == Event::Kind::Alarm || e.kind == Event::Kind::Report)
        said.emplace_back("event", words.what(e, s.events()->textOf(e)));
    s.host().texts().onMissing = nullptr;
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    const QString table =
        QString::fromStdString((dir_ / "languages" / (language + ".json")).string());
    QStringList own{QStringLiteral("engineer")};
    for (const AlarmRule& r : s.project().alarms) own << QString::fromStdString(r.text(language));
    // Longest first: a rule's text may hold another's.
    std::sort(own.begin(), own.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const auto& [where, text] : said) {
      SCOPED_TRACE(where + ": " + text.toStdString());
      EXPECT_EQ(notFromTables(table, text, own), QStringList());
    }
  }
  using Row = AlarmsScreen::Row;
};

class EachLanguage : public LanguageWalk, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachLanguage, EveryTextTheDemoLineAsksForExists) {
  walk(GetParam(), 1, "", {1, 2, 3});
}

TEST_P(EachLanguage, EveryTextTheExtendedCamLineAsksForExists) {
  walk(GetParam(), 1, "line-camext.json", {3});
}

TEST_P(EachLanguage, TheRefusalOfAnEditExists) {
  walk(GetParam(), 0, "", {1});
}

TEST_P(EachLanguage, EveryTextOfTheSignInDialogExists) {
  signInWalk(GetParam(), "");
}

TEST_P(EachLanguage, TheSignInDialogsNoteOfNoUsersExists) {
  signInWalk(GetParam(), "no-users.db");
}

TEST_P(EachLanguage, EveryTextOfTheAlarmListBannerAndHornIsInTheLanguage) {
  alarmWalk(GetParam());
}

TEST_P(EachLanguage, EveryBoxEventRowHeaderAndLastAlarmIsInTheLanguage) {
  saysWalk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Demo, EachLanguage, ::testing::Values("de", "en", "ar"));

}  // namespace
}  // namespace morvantis::hmi::test
