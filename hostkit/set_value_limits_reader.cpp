/*
 * Fetches a machine's set-value limits either on a worker thread or at once on the caller's. Both
 * ways take the file name, path and engine choice from the host first and then run
 * readSetValueLimits.
 */
#include "hostkit/set_value_limits_reader.h"

#include "hostkit/standard_host.h"
#include "panel/names.h"
#include "runtime/dispatcher.h"
#include "runtime/serial_worker.h"

namespace morvantis {

SetValueLimitsReader::SetValueLimitsReader(StandardHost& host)
    : host_(host), dispatcher_(host.dispatcher()), worker_(std::make_unique<SerialWorker>()) {}

SetValueLimitsReader::~SetValueLimitsReader() = default;

void SetValueLimitsReader::read(const std::string& ocx, const std::string& designation,
                                std::weak_ptr<const void> owner, Done done) {
  // What the host holds is read here; only the copies go to the worker.
  const std::string name = names::datenbankDatei(ocx);
  // This is a factory: the engine itself is made, used and destroyed inside the job, on the
  // worker.
  auto engine = host_.workerEngine();
  const std::string path =
      host_.opensPresetFiles() ? host_.createServices()->PfadHolen(name) : name;
  worker_->post([this, engine = std::move(engine), name, path, designation,
                 owner = std::move(owner), done = std::move(done)] {
    auto read = readSetValueLimits(*engine(), path, name, designation);
    dispatcher_.post([owner, done, read = std::move(read)] {
      // The owner is checked at delivery, on the dispatcher's side, so one that goes away while
      // the read runs or its outcome waits is not called.
      if (owner.lock() && done) done(read);
    });
  });
}

Result<SetValueLimitsReader::Limits> SetValueLimitsReader::readNow(const std::string& ocx,
                                                                   const std::string& designation) {
  const std::string name = names::datenbankDatei(ocx);
  const std::string path =
      host_.opensPresetFiles() ? host_.createServices()->PfadHolen(name) : name;
  // The engine is a temporary that lives until the read returns; the caller waits that long.
  return readSetValueLimits(*host_.workerEngine()(), path, name, designation);
}

void SetValueLimitsReader::drain() {
  worker_->drain();
}

}  // namespace morvantis
