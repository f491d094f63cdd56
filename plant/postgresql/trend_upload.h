#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "plant/postgresql/plant_sender.h"
#include "platform/result.h"

namespace morvantis {

class TrendStore;

// Sends the samples of a station's trends (station/trends) that the plant's
// trend table does not hold yet, in their order, in batches of `batch`, at
// most `most` in one call; the state database is the spool. Each sample
// goes under the login's own station key (stationKey of the state
// database) with its number in the file; the server takes only numbers
// after the last it holds of that key, so a batch sent twice is stored
// once. Fails when the server or the file cannot be reached.
Result<SpoolSent> uploadTrends(PgConnection& db, TrendStore& store, int batch = 5000,
                               int most = 100'000);

// Sends the trends kept in the state database at `stateFile` through a
// PlantSender.
std::unique_ptr<PlantSender> startTrendUploader(
    std::string conninfo, std::string stateFile,
    std::function<void(const PlantUploadReport&)> report,
    std::chrono::milliseconds every = std::chrono::seconds(1));

}  // namespace morvantis
