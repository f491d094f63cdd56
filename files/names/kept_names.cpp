/*
 * Keeps resolved names between turns and confirms them with fstat on open descriptors. The caller
 * hands keep() what the tree answered; answer() gives it back while the file and the folders above
 * it are unchanged, and nextTurn() makes it look again. Answers point into the folder and file
 * maps, so one change clears all three maps together.
 */
#include "files/names/kept_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace morvantis {

namespace {

std::int64_t ns(const timespec& t) {
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What a change of the entry, its contents or its rights moves.
bool same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
         a.st_size == b.st_size && ns(a.st_mtim) == ns(b.st_mtim) && ns(a.st_ctim) == ns(b.st_ctim);
}

}  // namespace

KeptNames::KeptNames(std::shared_ptr<TreeNames> names, WallClock now)
    : names_(std::move(names)), now_(std::move(now)) {}

KeptNames::~KeptNames() {
  forget();
}

std::int64_t KeptNames::nowNs() const {
  if (now_) return ns(now_());
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return ns(t);
}

// Takes the later of the two times: a change at 10 s settles at 13 s. Asked at 12 s this is false,
// and settlesAt_ makes keep() give up early until 13 s has passed.
bool KeptNames::settled(const struct stat& st, std::int64_t now) {
  const std::int64_t settles = std::max(ns(st.st_mtim), ns(st.st_ctim)) + kSettledNs;
  if (settles < now) return true;
  // Until then every name would try in vain, at the cost of the opens.
  settlesAt_ = std::max(settlesAt_, settles);
  return false;
}

// A failed fstat counts as a change. The turn is noted on success, so names sharing a folder cost
// one look.
bool KeptNames::holds(Held& h) {
  if (h.looked == turn_) return true;
  struct stat now {};
  if (::fstat(h.fd, &now) != 0 || !same(now, h.kept)) return false;
  h.looked = turn_;
  return true;
}

const std::string* KeptNames::answer(const std::string& name) {
  auto it = answers_.find(name);
  if (it == answers_.end()) return nullptr;
  const Answer& a = it->second;
  // The root first: a folder renamed or replaced moves its parent's time.
  const bool all =
      std::all_of(a.folders.begin(), a.folders.end(), [this](Held* f) { return holds(*f); }) &&
      holds(*a.file);
  if (all) return a.path;
  forget();
  return nullptr;
}

// The pointer outlives later insertions, as unordered_map does not move its elements; forget()
// ends it. After a null the caller must drop the folders it has gathered, which may be gone.
KeptNames::Held* KeptNames::folder(const std::string& rel, std::int64_t now) {
  if (auto it = folders_.find(rel); it != folders_.end()) {
    if (holds(it->second)) return &it->second;
    forget();
    return nullptr;
  }
  Held h;
  h.fd = names_->openWithoutLinks(rel, O_PATH | O_DIRECTORY);
  if (h.fd < 0) return nullptr;
  if (::fstat(h.fd, &h.kept) != 0 || !settled(h.kept, now)) {
    ::close(h.fd);
    return nullptr;
  }
  h.looked = turn_;
  return &folders_.emplace(rel, h).first->second;
}

void KeptNames::keep(const std::string& name, const std::string& path) {
  std::string rel;
  if (path.empty() || !names_->relativeOf(path, rel) || rel.empty()) return;
  // Taken before anything is looked at: a change after the tree answered
  // then has a time too recent to trust.
  const std::int64_t now = nowNs();
  if (now <= settlesAt_) return;
  Answer a;
  // For "a/b/c.wmf" this holds "" (the root), "a" and "a/b", the order answer() checks them in.
  for (std::size_t cut = 0; cut != std::string::npos; cut = rel.find('/', cut + 1)) {
    Held* f = folder(rel.substr(0, cut), now);
    if (!f) return;
    a.folders.push_back(f);
  }
  auto file = files_.find(path);
  if (file != files_.end()) {
    if (!holds(file->second)) {
      forget();
      return;
    }
  } else {
    // At the limit no new file is taken in, but another name for a file already held can still be
    // kept.
    if (files_.size() >= kMaxFiles) return;
    Held h;
    h.fd = names_->openWithoutLinks(rel, O_PATH);
    if (h.fd < 0) return;
    if (::fstat(h.fd, &h.kept) != 0 || !S_ISREG(h.kept.st_mode) || !settled(h.kept, now)) {
      ::close(h.fd);
      return;
    }
    h.looked = turn_;
    file = files_.emplace(path, h).first;
  }
  a.file = &file->second;
  a.path = &file->first;
  answers_.insert_or_assign(name, std::move(a));
}

bool KeptNames::look(const std::string& fullPath, struct stat& st) const {
  // The kept stat serves when the file was looked at in this turn; otherwise the path is walked.
  if (auto it = files_.find(fullPath); it != files_.end() && it->second.looked == turn_) {
    st = it->second.kept;
    return true;
  }
  return ::stat(fullPath.c_str(), &st) == 0;
}

void KeptNames::forget() {
  answers_.clear();
  // Held has no destructor, so the descriptors must be closed here before the maps are cleared.
  for (auto* held : {&folders_, &files_})
    for (auto& [key, h] : *held) ::close(h.fd);
  folders_.clear();
  files_.clear();
}

}  // namespace morvantis
