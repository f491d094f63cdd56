#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/names/tree_names.h"

namespace morvantis {

// A tree's answers kept from one turn of work to the next while nothing
// they rest on has changed: the folders on the way to the file, whose times
// move when an entry is added, removed or renamed, and the file itself
// (written, truncated, its rights changed). Each is held open, so that a
// turn looks at it with one fstat instead of walking the path and opening
// the file again; a folder is looked at once per turn for every name below
// it. Kept are only files found through no symbolic link whose times are
// old enough to tell a later change (a second change within the clock's
// tick would leave them as they are); anything else is asked of the tree
// on every turn. When anything kept has changed, all is forgotten: the
// tree's installation changes seldom.
//
// One thread (the runtime's) uses it.
class KeptNames {
 public:
  // The wall time the file system stamps changes with.
  using WallClock = std::function<timespec()>;
  // At most this many files (each an open descriptor) are kept.
  static constexpr std::size_t kMaxFiles = 256;
  // How far a time must lie behind the wall time to be trusted: more than
  // the coarsest file system's tick (2 s on FAT).
  static constexpr std::int64_t kSettledNs = 3'000'000'000;

  explicit KeptNames(std::shared_ptr<TreeNames> names, WallClock now = {});
  ~KeptNames();
  KeptNames(const KeptNames&) = delete;
  KeptNames& operator=(const KeptNames&) = delete;

  // The answer kept for `name`, if all it rests on is as it was, looked at
  // once in this turn; null for a name to ask the tree.
  const std::string* answer(const std::string& name);
  // Keeps `path`, the tree's answer for `name` just now, if it can be kept.
  void keep(const std::string& name, const std::string& path);
  // As stat(2) of `fullPath`; a kept file as its descriptor was looked at
  // in this turn, without walking its path again.
  bool look(const std::string& fullPath, struct stat& st) const;
  // Ends a turn: the next answer looks at the files and folders again.
  void nextTurn() { ++turn_; }

  const std::shared_ptr<TreeNames>& names() const { return names_; }

 private:
  // A file or folder held open, and what fstat said of it when it was kept.
  struct Held {
    int fd = -1;
    struct stat kept {};
    std::uint64_t looked = 0;  // the turn it was last looked at
  };
  struct Answer {
    Held* file = nullptr;
    const std::string* path = nullptr;  // the file's key
    std::vector<Held*> folders;         // from the root down
  };

  bool holds(Held& h);
  // The folder `rel` held, or null when it cannot be kept.
  Held* folder(const std::string& rel, std::int64_t now);
  bool settled(const struct stat& st, std::int64_t now);
  std::int64_t nowNs() const;
  void forget();

  std::shared_ptr<TreeNames> names_;
  WallClock now_;
  std::uint64_t turn_ = 1;
  std::int64_t settlesAt_ = 0;                     // no keeping before this wall time (ns)
  std::unordered_map<std::string, Held> folders_;  // by relative name
  std::unordered_map<std::string, Held> files_;    // by full path
  std::unordered_map<std::string, Answer> answers_;
};

}  // namespace morvantis
