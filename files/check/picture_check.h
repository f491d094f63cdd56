#pragma once

#include <optional>
#include <set>
#include <string>

#include "files/names/tree_names.h"
#include "files/pictures/picture_files.h"

namespace morvantis {

// A picture the panel will ask for, as the station will find it in its tree.
struct PictureFinding {
  enum class Outcome {
    Fine,
    Missing,        // also a name that would leave the tree
    Ambiguous,      // `resolution.candidates` differ only in case
    NoMetafile,     // a .wmf whose header the footer's decoder does not take
    DoesNotDecode,  // `reason` is the decoder's
  };
  Outcome outcome = Outcome::Fine;
  NameResolution resolution;
  std::string reason;
};

// Looks at the pictures of one tree as the host's decoder will, each name
// once: the tools that check a tree say in their own words what it found.
class PictureCheck {
 public:
  explicit PictureCheck(TreeNames& names) : names_(names) {}

  // Nothing for a name looked at before.
  std::optional<PictureFinding> check(const std::string& name);
  int checked() const { return static_cast<int>(checked_.size()); }

 private:
  TreeNames& names_;
  PictureFiles decoder_;
  std::set<std::string> checked_;
};

}  // namespace morvantis
