/*
 * Resolves a picture name in the tree, then tests the file found: metafiles by their first four
 * bytes, everything else by decoding it. The finding starts as fine and changes only when a step
 * fails.
 */
#include "files/check/picture_check.h"

#include <fstream>

#include "platform/failure.h"
#include "platform/value.h"

namespace morvantis {

namespace {

bool endsWithWmf(const std::string& name) {
  return name.size() >= 4 && equalsIgnoringAsciiCase(name.substr(name.size() - 4), ".wmf");
}

// A Windows metafile begins with the placeable header's key or with the
// standard header (type 1 or 2, nine words long); the footer's decoder
// takes nothing else.
bool looksLikeMetafile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[4] = {};
  // A file that cannot be opened or holds fewer than four bytes is no metafile.
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  bool placeable = b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A;
  // Both fields are little-endian words, so type 1 reads 01 00 09 00.
  bool standard = (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0;
  return placeable || standard;
}

}  // namespace

std::optional<PictureFinding> PictureCheck::check(const std::string& name) {
  // The name is noted before the check, so a failed picture is not reported twice either. Names
  // differing in case count as different.
  if (!checked_.insert(name).second) return std::nullopt;
  PictureFinding f;
  f.resolution = names_.resolve(name);
  using Outcome = NameResolution::Outcome;
  if (f.resolution.outcome == Outcome::Ambiguous) {
    f.outcome = PictureFinding::Outcome::Ambiguous;
  } else if (f.resolution.outcome != Outcome::Found) {
    // Every outcome but Found ends by here, so the branches below can rely on the resolved path.
    f.outcome = PictureFinding::Outcome::Missing;
  } else if (endsWithWmf(name)) {
    if (!looksLikeMetafile(f.resolution.path)) f.outcome = PictureFinding::Outcome::NoMetafile;
  } else {
    try {
      decoder_.load(f.resolution.path, name);
    } catch (const Failure& failure) {
      f.outcome = PictureFinding::Outcome::DoesNotDecode;
      f.reason = failure.description;
    }
  }
  return f;
}

}  // namespace morvantis
