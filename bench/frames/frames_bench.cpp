// The station's frame time while the operator types: a key every 40 ms,
// every fourth one a PLC write with its journal row (a synced SQLite commit),
// twice a sign-in whose user store is a plant server that accepts the
// connection and never answers, and twice a command's read of a machine's
// set-value limits from that server as the preset database, and once each
// the panel's activation (its preset load) and save through the station's
// plant engine on the window's thread. The window's thread is sampled by a 5
// ms timer; a frame is the time between two of its ticks, the budget 50 ms.
//   inline:  journal commits, the sign-in check and the limits' read on the
//            window's thread, the engine waiting for the server's own
//            timeouts (how the station ran them before);
//   worker:  commits on the journal's worker, the check on the sign-in's
//            checker, the limits on the host's reader, outcomes posted back
//            through the dispatcher; the engine waits its answer budget.
// Usage: morvantis_bench_frames [seconds]   (default 12)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hostkit/set_value_limits_reader.h"
#include "hostkit/standard_host.h"
#include "hosts/hmi/sign_in_dialog.h"
#include "hosts/hmi/station_sign_in.h"
#include "plant/plant_library.h"
#include "plant/postgresql/plant_users.h"
#include "platform/failure.h"
#include "station/signin/sign_in.h"
#include "station/users/sqlite_user_store.h"
#include "station/users/users.h"
#include "tests/support/silent_server.h"

using namespace morvantis;
namespace fs = std::filesystem;

namespace {

constexpr const char* kVar = "Ch1.M1_T_status<.bench>";

// A clock the bench moves past the user store's wait before it tries the
// server again, so that each sign-in goes to the server.
class Steps : public Clock {
 public:
  TimePoint now() const override { return Clock::real().now() + Duration(ahead_.load()); }
  WallMicros wallNow() const override {
    return Clock::real().wallNow() +
           std::chrono::duration_cast<std::chrono::microseconds>(Duration(ahead_.load())).count();
  }
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& done) override {
    return Clock::real().waitUntil(lock, cv, deadline - Duration(ahead_.load()), done);
  }
  void advance(Duration d) { ahead_ += d.count(); }

 private:
  std::atomic<Duration::rep> ahead_{0};
};

struct Figures {
  double p50 = 0, p99 = 0, max = 0;
  std::size_t frames = 0, over = 0;
  int writes = 0, signIns = 0, limitReads = 0, presetCalls = 0;
};

Figures run(bool worker, int seconds, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  test::SilentServer server;
  {
    auto copy = SqliteUserStore::open(PlantUserStore::copyPath(dir.string()));
    if (!copy || !Users(**copy).add("setter", 3, "2468")) std::abort();
  }
  Steps clock;
  StandardHost host{StandardHost::Config{}, clock};
  host.store().set(kVar, Value::integer(0));
  host.usePlantDatabase(server.conninfo(), dir.string());
  auto access = host.createVariableAccess();
  if (!host.openWriteJournal((dir / "journal.db").string())) std::abort();
  if (worker) host.journal()->commitOnWorker();

  // The panel's engine as the station makes it (and as it was before).
  PlantOptions plantOptions(clock);
  plantOptions.conninfo = server.conninfo();
  plantOptions.stateFolder = dir.string();
  plantOptions.answerBudget = worker ? kScreenAnswerBudget : std::chrono::milliseconds(0);
  auto engine = std::move(loadPlantEngine(std::move(plantOptions)).value());

  QWidget window;
  window.resize(800, 600);
  window.show();
  QTimer pump;
  pump.callOnTimeout([&] { host.dispatcher().runPending(); });
  pump.start(5);

  Figures f;
  // The sign-in as the station makes it, or SignIn itself on this thread.
  std::unique_ptr<hmi::StationSignIn> station;
  PlantUsers inlineUsers;
  std::unique_ptr<Users> users;
  std::unique_ptr<SignIn> signIn;
  if (worker) {
    hmi::StationSignIn::Config c;
    c.plantDatabase = server.conninfo();
    c.stateFolder = dir.string();
    c.delay = [](Clock::Duration) {};
    c.dispatcher = &host.dispatcher();
    station = std::move(hmi::StationSignIn::open(std::move(c), clock, &window).value());
  } else {
    inlineUsers = std::move(loadPlantUsers(server.conninfo(), dir.string(), clock).value());
    users = std::make_unique<Users>(*inlineUsers.store);
    signIn = std::make_unique<SignIn>(
        *users, clock, [](Clock::Duration) {}, SignIn::Config{}, nullptr);
  }
  auto attemptSignIn = [&] {
    clock.advance(PlantUserStore::kRetryAfter + std::chrono::seconds(1));
    ++f.signIns;
    if (!worker) {
      (void)signIn->signIn("setter", "2468");
      signIn->signOut();
      return;
    }
    station->signOut();
    station->openDialog();
  };

  std::vector<double> frames;
  QElapsedTimer sinceTick;
  sinceTick.start();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.callOnTimeout([&] {
    frames.push_back(static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  tick.start(5);

  int keys = 0;
  QTimer typing;
  typing.callOnTimeout([&] {
    ++keys;
    // The dialog, once its names are in, gets the PIN and OK.
    if (station && station->dialog() && !station->checking()) {
      hmi::SignInDialog* d = station->dialog();
      d->chooseName(QStringLiteral("setter"));
      for (QChar ch : QStringLiteral("2468")) d->button(QString(ch))->click();
      d->button(QStringLiteral("ok"))->click();
    }
    if (keys % 4 == 0) {
      access->VariableSchreiben(kVar, Value::integer(static_cast<std::int16_t>(keys % 30000)));
      ++f.writes;
    }
    window.update();
  });
  typing.start(40);
  QTimer::singleShot(1000, [&] { attemptSignIn(); });
  QTimer::singleShot(seconds * 500, [&] { attemptSignIn(); });
  // A command's limits, as a DCMD or the overview reads them.
  int limitsBack = 0;
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  auto readLimits = [&] {
    ++f.limitReads;
    if (!worker) {
      // As the station read them before: on this thread.
      (void)host.limitsReader().readNow("Morvantis", "M1");
      ++limitsBack;
      return;
    }
    host.limitsReader().read("Morvantis", "M1", owner,
                             [&](const Result<std::array<SetValueLimits, 6>>&) { ++limitsBack; });
  };
  QTimer::singleShot(seconds * 250, [&] { readLimits(); });
  // The panel's activation and save, as its procedures make them; the
  // server never answers, so both end offline (no copy: the load fails).
  auto presetCall = [&](bool save) {
    ++f.presetCalls;
    try {
      auto db = engine->OpenDatabase("");
      if (save) db->BeginTrans();
      auto rs = db->OpenRecordset("SELECT PRESET_DEFS.* FROM PRESET_DEFS");
      if (save) db->CommitTrans();
      db->Close();
    } catch (const Failure&) {
    }
  };
  QTimer::singleShot(seconds * 375, [&] { presetCall(false); });
  QTimer::singleShot(seconds * 625, [&] { presetCall(true); });
  QTimer::singleShot(seconds * 750, [&] { readLimits(); });

  QElapsedTimer total;
  total.start();
  while (total.elapsed() < seconds * 1000 ||
         (station && (station->checking() || station->dialog())) || limitsBack < f.limitReads)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  typing.stop();
  tick.stop();
  if (host.journal()) host.journal()->drain();

  std::sort(frames.begin(), frames.end());
  f.frames = frames.size();
  auto at = [&](double q) {
    return frames[std::min(frames.size() - 1, static_cast<std::size_t>(q * frames.size()))];
  };
  f.p50 = at(0.50);
  f.p99 = at(0.99);
  f.max = frames.back();
  f.over = static_cast<std::size_t>(
      std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 50; }));
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(4, std::atoi(argv[1])) : 12;
  // On the disk the station's state is kept on, not a memory file system.
  const fs::path dir =
      fs::current_path() / ("morvantis-frames-" + std::to_string(std::random_device{}()));
  std::printf("%-8s %8s %8s %8s %8s %10s %7s %8s %7s %7s\n", "mode", "frames", "p50 ms", "p99 ms",
              "max ms", ">50 ms", "writes", "sign-ins", "limits", "presets");
  for (bool worker : {false, true}) {
    const Figures f = run(worker, seconds, dir);
    std::printf("%-8s %8zu %8.2f %8.2f %8.1f %10zu %7d %8d %7d %7d\n", worker ? "worker" : "inline",
                f.frames, f.p50, f.p99, f.max, f.over, f.writes, f.signIns, f.limitReads,
                f.presetCalls);
  }
  fs::remove_all(dir);
  return 0;
}
