#pragma once

#include <thread>

namespace morvantis::hmi {

// Reads the system's font configuration and lists its fonts on a thread of
// its own while the station starts, ready for the first text drawn. That
// reading is a third of the first frame's work and needs nothing of the
// panel. Joined when it goes.
class FontWarmUp {
 public:
  FontWarmUp();
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

 private:
  std::thread thread_;
};

}  // namespace morvantis::hmi
