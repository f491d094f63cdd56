#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "plant/postgresql/plant_sender.h"

namespace morvantis {

// Sends a station's journal to the plant journal (uploadJournal) through a
// PlantSender: the journal's file is the spool.
std::unique_ptr<PlantSender> startJournalUploader(
    std::string conninfo, std::string journalFile,
    std::function<void(const PlantJournalReport&)> report,
    std::chrono::milliseconds every = std::chrono::seconds(1));

}  // namespace morvantis
