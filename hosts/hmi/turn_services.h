#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/host.h"

namespace morvantis::hmi {

// Answers each name once per turn of work, as the decoder keeps pictures:
// the bit display asks for the same few pictures on every change of a
// status byte, and each answer walks the tree and opens the file. The next
// turn asks the tree again.
class TurnServices : public Services {
 public:
  // `turn` is the host's count of turns, read at each name.
  TurnServices(std::unique_ptr<Services> inner, const std::uint64_t& turn)
      : inner_(std::move(inner)), turn_(turn) {}
  std::string PfadHolen(const std::string& relativeName) override;
  std::int16_t ErlaubnisHolen() override { return inner_->ErlaubnisHolen(); }

 private:
  std::unique_ptr<Services> inner_;
  const std::uint64_t& turn_;
  std::uint64_t answered_ = 0;  // the turn the kept answers are of
  std::unordered_map<std::string, std::string> paths_;
};

}  // namespace morvantis::hmi
