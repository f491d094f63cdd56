#include "hosts/hmi/station_trends.h"

#include "hosts/hmi/error_log.h"
#include "panel/names.h"
#include "station/trends/trend_tags.h"

namespace morvantis::hmi {

StationTrends::StationTrends(StandardHost& host, const Project& project, Clock& clock,
                             const std::string& file, ErrorLog& log,
                             const std::string& plantDatabase)
    : file_(file) {
  std::vector<TrendMachine> machines;
  for (const SimulatedMachine& m : project.machines) machines.push_back({m.designation, m.cams});
  std::vector<TrendTag> tags = trendTags(project.trends, machines, host.store().names());
  std::unique_ptr<TrendStore> store;
  if (auto opened = TrendStore::open(file, project.trends.bounds)) {
    store = std::move(*opened);
  } else {
    log.note("Trends", "not recorded: " + opened.error().text(), true);
  }
  TrendRecorder::Config config;
  config.plcOf = [&host](const std::string& tag) { return host.plcOf(tag); };
  recorder_ = TrendRecorder::start(host.store(), std::move(tags), clock, config, std::move(store));
  // A synced commit a second would hold up the screen.
  recorder_->writeOnWorker(
      [&host](std::function<void()> back) { host.dispatcher().post(std::move(back)); });
  storeState_ = recorder_->onStoreState.listen([&log](const std::string& problem) {
    log.note("Trends", problem.empty() ? std::string("written again")
                                       : "cannot be written, kept waiting: " + problem);
  });
  // A set value's Min and Max from the preset database, read once on the
  // host's reader; the bands show when they are back.
  if (project.trends.setValues)
    for (const SimulatedMachine& m : project.machines)
      host.limitsReader().read(
          "Morvantis", m.designation, alive_,
          [this, bez = m.designation](const Result<std::array<SetValueLimits, 6>>& read) {
            if (!read) return;
            for (int k = 1; k <= 6; ++k) {
              const SetValueLimits& l = (*read)[static_cast<std::size_t>(k - 1)];
              recorder_->setBand(names::sollwert(bez, k), l.min, l.max);
            }
          });
  links_ = host.onLinkChanged.listen([this](const PlcLink& l) { recorder_->linkChanged(l); });
  // A tenth of a second: an interval's held value goes in close to its end.
  tick_.setInterval(100);
  QObject::connect(&tick_, &QTimer::timeout, this, [this] { recorder_->tick(); });
  tick_.start();
  if (plantDatabase.empty() || !recorder_) return;
  // What the log last said of the plant's copy, on the UI thread.
  auto said = std::make_shared<std::string>();
  auto started =
      startPlantTrends(plantDatabase, file, [&host, &log, said](const PlantUploadReport& r) {
        host.dispatcher().post([&log, said, r] {
          const std::string now = !r.offline.empty()
                                      ? "plant database offline, kept here: " + r.offline
                                  : !r.problem.empty() ? "not sent to the plant: " + r.problem
                                                       : std::string();
          if (now == *said) return;
          log.note("Trends", now.empty() ? std::string("sent to the plant again") : now);
          *said = now;
        });
      });
  if (started)
    plant_ = std::move(*started);
  else
    log.note("Trends", "not sent to the plant: " + started.error().text(), true);
}

StationTrends::~StationTrends() = default;

}  // namespace morvantis::hmi
