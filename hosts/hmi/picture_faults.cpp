/*
 * Works out which picture elements ended up without a picture from the order of loads and element
 * changes. A load only leaves its outcome in lastFailed_; settle() applies it to the watched
 * elements whose revision has moved, at the next load or at eventDone(), whichever comes first.
 * attach() has to follow the panel's start, because it judges the images by what the earlier loads
 * left behind.
 */
#include "hosts/hmi/picture_faults.h"

#include "hosts/hmi/panel_view.h"

namespace morvantis::hmi {

PictureHandle PictureFaults::load(const std::string& fullPath, const std::string& relativeName) {
  // Must run before lastFailed_ is overwritten: elements changed since the previous load belong to
  // that load's outcome.
  settle();
  PictureHandle p;
  try {
    p = inner_.load(fullPath, relativeName);
  } catch (...) {
    lastFailed_ = true;
    if (watched_.empty()) failedUnwatched_ = true;
    throw;
  }
  lastFailed_ = !p;
  if (lastFailed_ && watched_.empty()) failedUnwatched_ = true;
  return p;
}

void PictureFaults::settle() {
  for (Watched& w : watched_) {
    if (w.image->revision() == w.revision) continue;
    w.revision = w.image->revision();
    // An element that had failed stays failed through later changes that bring no picture, even
    // when no load failed in between.
    const bool failed = !w.image->picture() && (w.failed || lastFailed_);
    if (failed == w.failed) continue;
    w.failed = failed;
    if (view_) view_->setMark(*w.image, PanelView::Mark::NoPicture, failed);
  }
  lastFailed_ = false;
}

void PictureFaults::attach(PanelInstance& panel, PanelView& view) {
  watched_.clear();
  view_ = &view;
  // The loads of the start were not watched: an image left without a
  // picture by them is taken as failed where any of them failed.
  const bool started = failedUnwatched_ || lastFailed_;
  for (Element* e : panel.elements())
    if (e->kind() == ElementKind::Image) {
      const auto* image = static_cast<const Image*>(e);
      const bool failed = started && image->visible() && !image->picture();
      watched_.push_back({image, image->revision(), failed});
      if (failed) view.setMark(*image, PanelView::Mark::NoPicture, true);
    }
  failedUnwatched_ = lastFailed_ = false;
}

void PictureFaults::detach() {
  watched_.clear();
  view_ = nullptr;
}

void PictureFaults::eventDone() {
  settle();
}

bool PictureFaults::failed(const Element& image) const {
  for (const Watched& w : watched_)
    if (w.image == &image) return w.failed;
  return false;
}

}  // namespace morvantis::hmi
