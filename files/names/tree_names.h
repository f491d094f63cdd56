#pragma once

#include <sys/types.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvantis {

// What a name relative to an installation tree came to.
struct NameResolution {
  enum class Outcome {
    Found,      // `path` names an existing file or folder inside the tree
    Missing,    // nothing of that name; `path` is where it would be
    Ambiguous,  // a folder on the way holds `candidates` that differ only in case
    Outside,    // the name, or a link on its way, leaves the tree; `path` is empty
  };
  Outcome outcome = Outcome::Missing;
  std::string path;
  // The entries that matched, relative to the tree with '/' between folders.
  std::vector<std::string> candidates;
};

// "'NAME' is ambiguous: 'a', 'b'" for an ambiguous resolution.
std::string ambiguityText(std::string_view name, const NameResolution& resolution);
// A relative name as reports show it, '/' between its folders.
std::string slashedName(std::string_view relativeName);

// Names of a tree copied from a Windows station, resolved as they were there.
// Backslashes separate folders. A name whose exact path does not exist is
// looked up one folder at a time ignoring the case of ASCII letters; a name
// whose bytes are not UTF-8 is tried again as Windows-1252. A name never
// leaves the tree: not by "..", not by an absolute name, not by a symbolic
// link whose target lies outside the tree's real path.
//
// Safe to share between threads. Folder listings are kept and read again
// when the folder's modification time changes; a name found by its case is
// kept and checked with one open, so pictures named in another case than
// their files cost one open more than exact ones.
class TreeNames {
 public:
  // How links leaving the tree are caught: by the kernel in the same call
  // that finds the file (openat2 with RESOLVE_BENEATH), or by the real path
  // of each name where the kernel lacks that call.
  enum class Containment { Kernel, RealPath };

  explicit TreeNames(std::string root, Containment containment = Containment::Kernel);
  ~TreeNames();
  TreeNames(const TreeNames&) = delete;
  TreeNames& operator=(const TreeNames&) = delete;

  NameResolution resolve(std::string_view relativeName);
  // The file the last resolution found at `fullPath`, open for reading
  // (or -1): reading it, rather than opening the path again, reads what
  // was checked, at no second cost. The caller closes it.
  int takeOpened(const std::string& fullPath);
  // The root as given, without trailing separators.
  const std::string& root() const { return root_; }
  // `fullPath`, a path `resolve` gave, as the tree's relative name ('/'
  // between folders, empty for the root); false for a path it cannot give.
  bool relativeOf(std::string_view fullPath, std::string& rel) const;
  // `rel` opened beneath the root through no symbolic link at all, or -1:
  // also where the kernel cannot promise that, so that what is kept by
  // its descriptor is what the name comes to.
  int openWithoutLinks(const std::string& rel, int flags);

 private:
  enum class Where { Inside, Missing, Outside };
  struct Opened {
    Where where = Where::Missing;
    int fd = -1;
  };
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    // Entries by their name with ASCII letters in lower case.
    std::unordered_map<std::string, std::vector<std::string>> byLower;
  };

  NameResolution resolveBytes(std::string_view relativeName);
  NameResolution byCase(const std::string& rel);
  std::string fullPath(std::string_view rel) const;
  Where probe(const std::string& rel);
  Opened openInside(const std::string& rel, int flags);
  Opened openByRealPath(const std::string& rel, int flags, bool linkLeft);
  int rootFd();
  // Null when the folder cannot be read; `where` tells why.
  const Listing* listing(const std::string& folder, Where& where);

  std::string root_;
  std::atomic<Containment> containment_;
  std::atomic<int> rootFd_{-1};
  std::string rootReal_;
  std::mutex openedMutex_;  // guards the last file found
  std::string openedPath_;
  int openedFd_ = -1;
  std::mutex mutex_;  // guards what follows, and the root's first opening
  std::unordered_map<std::string, Listing> listings_;
  // Names found by their case: the name as asked (normalised) to the path.
  std::unordered_map<std::string, std::string> byCase_;
};

}  // namespace morvantis
