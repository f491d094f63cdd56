#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/element.h"
#include "platform/host.h"
#include "platform/module.h"

namespace morvantis::hmi {

class PanelView;

// Which of the panel's pictures could not be loaded, so that the view marks
// their place instead of showing the ground there: the panel keeps no
// picture for a failed load and an ON bit would look like a gap. Every load
// of the panel passes through here; a picture element changed after a
// failed load and left without a picture is one whose load failed, and it
// stays marked until it gets a picture. The panel's own message about the
// file is untouched.
class PictureFaults : public PictureDecoder {
 public:
  explicit PictureFaults(PictureDecoder& inner) : inner_(inner) {}
  PictureHandle load(const std::string& fullPath, const std::string& relativeName) override;

  // The panel shown and the view that marks its pictures, after the panel's
  // start: what failed while it started is marked then.
  void attach(PanelInstance& panel, PanelView& view);
  void detach();
  // After every event: marks what the loads of the event decided.
  void eventDone();
  bool failed(const Element& image) const;
  // The decoder behind, for pictures that are not the panel's (the footer's).
  PictureDecoder& unwatched() { return inner_; }

 private:
  struct Watched {
    const Image* image;
    std::uint64_t revision;
    bool failed;
  };
  // Gives every picture element changed since the last load the outcome of
  // that load.
  void settle();

  PictureDecoder& inner_;
  std::vector<Watched> watched_;
  PanelView* view_ = nullptr;
  bool lastFailed_ = false;
  bool failedUnwatched_ = false;  // a load failed while no panel was watched
};

}  // namespace morvantis::hmi
