#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "files/names/kept_names.h"
#include "platform/host.h"

namespace morvantis::hmi {

// Answers each name once per turn of work, as the decoder keeps pictures:
// the bit display asks for the same few pictures on every change of a
// status byte, and each answer walks the tree and opens the file. The next
// turn asks the tree again, or `kept` where it holds the answer and nothing
// it rests on changed.
class TurnServices : public Services {
 public:
  // `turn` is the host's count of turns, read at each name; `kept` may be
  // null.
  TurnServices(std::unique_ptr<Services> inner, const std::uint64_t& turn,
               std::shared_ptr<KeptNames> kept = {})
      : inner_(std::move(inner)), turn_(turn), kept_(std::move(kept)) {}
  std::string PfadHolen(const std::string& relativeName) override;
  std::int16_t ErlaubnisHolen() override { return inner_->ErlaubnisHolen(); }

 private:
  std::unique_ptr<Services> inner_;
  const std::uint64_t& turn_;
  std::shared_ptr<KeptNames> kept_;
  std::uint64_t answered_ = 0;  // the turn the answers below are of
  std::unordered_map<std::string, std::string> paths_;
};

}  // namespace morvantis::hmi
