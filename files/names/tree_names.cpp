/*
 * Finds the file that a Windows-style relative name means below a root folder. A name is first
 * cleaned by its letters, then tried as it stands, and on a miss matched folder by folder against
 * listings without regard to ASCII case. Both ways open files through openInside(), which refuses
 * targets beyond the root, and the last one opened for reading waits for takeOpened(). mutex_
 * guards the listings and the names found by case; openedMutex_ guards the waiting descriptor and
 * may be taken while mutex_ is held, so the reverse order would risk a deadlock.
 */
#include "files/names/tree_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "files/names/windows_1252.h"

namespace morvantis {

namespace {

// Bytes outside A to Z stay as they are, whatever the locale, so UTF-8 sequences survive.
char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

void join(std::string& to, std::string_view part) {
  if (!to.empty()) to += '/';
  to += part;
}

// The name's folders and file below the root with "." and ".." applied, as
// Windows applies them: by the letters, before any file is looked at. False
// when the name is absolute, names a drive or climbs above the root.
bool normalise(std::string_view name, std::string& rel) {
  rel.clear();
  if (name.empty()) return true;
  if (name.front() == '/' || name.front() == '\\') return false;
  // Catches "C:\x" and also "C:x", which is relative to a drive's current folder.
  if (name.size() > 1 && name[1] == ':') return false;
  std::string_view rest = name;
  while (!rest.empty()) {
    std::size_t cut = rest.find_first_of("/\\");
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    // Doubled and trailing separators fall away here: "a\\.\b/" comes to "a/b".
    if (part.empty() || part == ".") continue;
    // Drops the last folder: "a/b" becomes "a", and "a" becomes the root. "a/../../b" fails at the
    // second "..", where nothing is left to drop.
    if (part == "..") {
      if (rel.empty()) return false;
      std::size_t slash = rel.rfind('/');
      rel.resize(slash == std::string::npos ? 0 : slash);
      continue;
    }
    join(rel, part);
  }
  return true;
}

// The character after the root must be a separator, or "/srv/tree2/x" would pass as inside
// "/srv/tree". The root "/" already ends in one and needs its own case.
bool within(std::string_view path, std::string_view root) {
  if (root == "/") return true;
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::string slashedName(std::string_view relativeName) {
  std::string name(relativeName);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

std::string ambiguityText(std::string_view name, const NameResolution& resolution) {
  std::string text = "'" + std::string(name) + "' is ambiguous:";
  for (std::size_t i = 0; i < resolution.candidates.size(); ++i)
    text += (i ? ", '" : " '") + resolution.candidates[i] + "'";
  return text;
}

TreeNames::TreeNames(std::string root, Containment containment)
    : root_(std::filesystem::path(root.empty() ? "." : root).lexically_normal().string()),
      containment_(containment) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  // Tried early; a failure is no error here, because later names try again.
  rootFd();
}

TreeNames::~TreeNames() {
  if (int fd = rootFd_.load(); fd >= 0) ::close(fd);
  if (openedFd_ >= 0) ::close(openedFd_);
}

// Opens the root once and returns its descriptor, or -1 while it is not there. Takes mutex_ until
// the root is open, so a caller holding that lock must have had a successful call before.
int TreeNames::rootFd() {
  int fd = rootFd_.load(std::memory_order_acquire);
  if (fd >= 0) return fd;
  // A root that is not there yet is looked for again on the next name.
  std::lock_guard lock(mutex_);
  fd = rootFd_.load(std::memory_order_acquire);
  if (fd >= 0) return fd;
  char real[PATH_MAX];
  if (!::realpath(root_.c_str(), real)) return -1;
  fd = ::open(real, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Must be set before the store below: a thread that sees the descriptor reads rootReal_ without
  // the lock.
  rootReal_ = real;
  rootFd_.store(fd, std::memory_order_release);
  return fd;
}

std::string TreeNames::fullPath(std::string_view rel) const {
  // The current folder as root gives names relative to it, as given.
  if (rel.empty()) return root_;
  std::string full = root_ == "." ? std::string() : root_;
  if (!full.empty() && full.back() != '/') full += '/';
  full += rel;
  return full;
}

// The reverse of fullPath(): with root "/srv/t", "/srv/t/a/b" gives "a/b". With root "." there is
// no prefix to take off and "a/b" stays itself.
bool TreeNames::relativeOf(std::string_view fullPath, std::string& rel) const {
  if (fullPath == root_) {
    rel.clear();
    return true;
  }
  std::string_view prefix = root_ == "." ? std::string_view() : std::string_view(root_);
  const bool slash = !prefix.empty() && prefix.back() != '/';
  if (fullPath.size() <= prefix.size() + (slash ? 1 : 0) ||
      fullPath.compare(0, prefix.size(), prefix) != 0 || (slash && fullPath[prefix.size()] != '/'))
    return false;
  rel.assign(fullPath.substr(prefix.size() + (slash ? 1 : 0)));
  // Only what fullPath() makes of a normalised name: no empty part, no dot.
  std::string normal;
  return rel.front() != '/' && normalise(rel, normal) && normal == rel;
}

// The caller owns the descriptor. There is no fallback by real path: once openInside() has found
// openat2 lacking, this gives -1.
int TreeNames::openWithoutLinks(const std::string& rel, int flags) {
  const int root = rootFd();
  if (root < 0 || containment_.load(std::memory_order_relaxed) != Containment::Kernel) return -1;
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, root, rel.empty() ? "." : rel.c_str(), &how, sizeof how);
  return fd >= 0 ? static_cast<int>(fd) : -1;
}

// The second try replaces the first result, so a name still missing is reported with its path in
// UTF-8.
NameResolution TreeNames::resolve(std::string_view relativeName) {
  NameResolution r = resolveBytes(relativeName);
  if (r.outcome == NameResolution::Outcome::Missing && !isUtf8(relativeName))
    return resolveBytes(utf8FromWindows1252(relativeName));
  return r;
}

NameResolution TreeNames::resolveBytes(std::string_view relativeName) {
  std::string rel;
  if (!normalise(relativeName, rel)) return {NameResolution::Outcome::Outside, {}, {}};
  switch (probe(rel)) {
    case Where::Inside:
      return {NameResolution::Outcome::Found, fullPath(rel), {}};
    case Where::Outside:
      return {NameResolution::Outcome::Outside, {}, {}};
    case Where::Missing:
      break;
  }
  return byCase(rel);
}

// Expects a normalised name and takes mutex_, which the caller must not hold. A miss carries the
// path as asked, not the part that did match.
NameResolution TreeNames::byCase(const std::string& rel) {
  using Outcome = NameResolution::Outcome;
  const NameResolution missing{Outcome::Missing, fullPath(rel), {}};
  if (rootFd() < 0) return missing;  // before the lock, which its first opening takes
  std::lock_guard lock(mutex_);
  if (auto known = byCase_.find(rel); known != byCase_.end()) {
    // A remembered path is opened again before it is trusted; if it has gone, the entry is dropped
    // and the folders are walked afresh.
    switch (probe(known->second)) {
      case Where::Inside:
        return {Outcome::Found, fullPath(known->second), {}};
      case Where::Outside:
        return {Outcome::Outside, {}, {}};
      case Where::Missing:
        byCase_.erase(known);
        break;
    }
  }
  std::string actual;
  std::string_view rest = rel;
  while (!rest.empty()) {
    std::size_t cut = rest.find('/');
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    Where where = Where::Missing;
    // `actual` grows by the spelling on disk: "bilder/ok.wmf" lists the root, finds "Bilder",
    // lists that and finds "OK.wmf".
    const Listing* l = listing(actual, where);
    if (!l) return where == Where::Outside ? NameResolution{Outcome::Outside, {}, {}} : missing;
    auto found = l->byLower.find(lowerAscii(part));
    if (found == l->byLower.end()) return missing;
    const std::vector<std::string>& names = found->second;
    // An entry of exactly that name is the one meant, whatever else is there.
    std::string_view chosen;
    // With "OK.wmf" and "ok.wmf" both there, asking for "ok.wmf" gets that one, while "Ok.wmf" is
    // ambiguous.
    if (std::find(names.begin(), names.end(), part) != names.end()) {
      chosen = part;
    } else if (names.size() == 1) {
      chosen = names.front();
    } else {
      NameResolution r{Outcome::Ambiguous, fullPath(rel), {}};
      for (const std::string& n : names) {
        std::string c = actual;
        join(c, n);
        r.candidates.push_back(std::move(c));
      }
      std::sort(r.candidates.begin(), r.candidates.end());
      return r;
    }
    join(actual, chosen);
  }
  // A listed entry may be a link that leads out or nowhere, so the whole path is still opened
  // before it counts as found.
  switch (probe(actual)) {
    case Where::Inside:
      byCase_[rel] = actual;
      return {Outcome::Found, fullPath(actual), {}};
    case Where::Outside:
      return {Outcome::Outside, {}, {}};
    case Where::Missing:
      break;
  }
  return missing;
}

TreeNames::Where TreeNames::probe(const std::string& rel) {
  // Opened for reading, without waiting on a pipe or a device, so that the
  // picture's decoder reads this very file instead of opening it again.
  Opened o = openInside(rel, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  // A file without read permission ends up here: O_PATH needs no right to read the file itself, so
  // it still counts as found, but no descriptor is stored for takeOpened().
  if (o.where == Where::Missing && errno != ENOENT && errno != ENOTDIR) {
    o = openInside(rel, O_PATH);  // there, but not to be read
    if (o.fd >= 0) ::close(o.fd);
    return o.where;
  }
  if (o.fd < 0) return o.where;
  int old = -1;
  {
    // One descriptor is kept at a time. The one it replaces is closed after the lock is released.
    std::lock_guard lock(openedMutex_);
    old = openedFd_;
    openedFd_ = o.fd;
    openedPath_ = fullPath(rel);
  }
  if (old >= 0) ::close(old);
  return o.where;
}

int TreeNames::takeOpened(const std::string& fullPath) {
  std::lock_guard lock(openedMutex_);
  // Another name may have been resolved since, so the path must match. Handing the descriptor over
  // empties the slot, and a second call gets -1.
  if (openedFd_ < 0 || openedPath_ != fullPath) return -1;
  return std::exchange(openedFd_, -1);
}

// Opens `rel` and tells whether it lies inside, outside or nowhere. The kernel decides where it
// can, the real path where it cannot; a descriptor returned belongs to the caller.
TreeNames::Opened TreeNames::openInside(const std::string& rel, int flags) {
  const int root = rootFd();
  if (root < 0) return {};  // no tree, no file in it
  if (containment_.load(std::memory_order_relaxed) == Containment::RealPath)
    return openByRealPath(rel, flags, false);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH;
  // The root itself has an empty relative name, which openat2 would not accept.
  const char* name = rel.empty() ? "." : rel.c_str();
  // Three tries when a rename or a signal interrupts the walk; after that the real path decides.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const long fd = ::syscall(SYS_openat2, root, name, &how, sizeof how);
    if (fd >= 0) return {Where::Inside, static_cast<int>(fd)};
    switch (errno) {
      case EXDEV:
        // An absolute link, or one that climbs: its target decides.
        return openByRealPath(rel, flags, true);
      case ENOSYS:
        // Remembered for the life of this object, so later names skip the call. A refusal with
        // EPERM is not remembered and the next name tries the kernel again.
        containment_.store(Containment::RealPath, std::memory_order_relaxed);
        return openByRealPath(rel, flags, false);
      case EPERM:  // a filter that refuses the call
        return openByRealPath(rel, flags, false);
      case EAGAIN:  // a rename raced the walk
      case EINTR:
        continue;
      default:
        return {};
    }
  }
  return openByRealPath(rel, flags, false);
}

// Resolves the links first and compares the result with the root's real path, so an absolute link
// back into the tree is accepted. `linkLeft` says the kernel has already seen a link leave; a
// target that cannot be resolved is then Outside, not Missing.
TreeNames::Opened TreeNames::openByRealPath(const std::string& rel, int flags, bool linkLeft) {
  char real[PATH_MAX];
  const std::string full = fullPath(rel);
  if (!::realpath(full.c_str(), real)) {
    // A link that leads nowhere is not followed either: where it would lead
    // is not known.
    struct stat st {};
    return {linkLeft || ::lstat(full.c_str(), &st) == 0 ? Where::Outside : Where::Missing, -1};
  }
  if (!within(real, rootReal_)) return {Where::Outside, -1};
  const int fd = ::open(real, flags | O_CLOEXEC);
  if (fd < 0) return {};
  return {Where::Inside, fd};
}

// Needs mutex_ held, as it reads and changes listings_. The result is good until the same folder
// is read again, which overwrites it in place.
const TreeNames::Listing* TreeNames::listing(const std::string& folder, Where& where) {
  Opened o = openInside(folder, O_RDONLY | O_DIRECTORY);
  where = o.where;
  if (o.fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(o.fd, &st) != 0) {
    ::close(o.fd);
    where = Where::Missing;
    return nullptr;
  }
  auto it = listings_.find(folder);
  // Device and inode are compared too, so another folder put in this one's place is read afresh
  // even if its time is the same.
  if (it != listings_.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
      sameTime(it->second.modified, st.st_mtim)) {
    ::close(o.fd);
    return &it->second;
  }
  // From here the stream owns the descriptor and closedir() closes it; on failure it is still ours
  // to close.
  DIR* dir = ::fdopendir(o.fd);
  if (!dir) {
    ::close(o.fd);
    where = Where::Missing;
    return nullptr;
  }
  Listing l;
  l.device = st.st_dev;
  l.inode = st.st_ino;
  l.modified = st.st_mtim;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // Entries differing in ASCII case share a key: "OK.wmf" and "ok.wmf" both stand under
    // "ok.wmf", which is how byCase() sees an ambiguity.
    l.byLower[lowerAscii(n)].emplace_back(n);
  }
  ::closedir(dir);
  Listing& kept = listings_[folder];
  kept = std::move(l);
  return &kept;
}

}  // namespace morvantis
