// Every text the demo's panels ask for exists in each demo language: the
// station is run in each language over each machine and every place that
// asks for a text, and any lookup of a key without a text is caught.
#include <set>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/sign_in_dialog.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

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
      }
      EXPECT_NE(d->message().indexOf(QStringLiteral("operator")), -1)
          << d->message().toStdString();
    }
    s.host().texts().onMissing = nullptr;
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  }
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

INSTANTIATE_TEST_SUITE_P(Demo, EachLanguage, ::testing::Values("de", "en", "ar"));

}  // namespace
}  // namespace morvantis::hmi::test
