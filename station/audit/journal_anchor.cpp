/*
 * Keeps row ids and hashes in an append-only text file and reads them back. An anchor must first
 * be made, since opening does not create it; opening then finds the last whole line, and each
 * append extends the file and moves the remembered id. Reading and opening share one line parser,
 * so they agree on what a line is. An object owns its descriptor, and a moved-from one holds -1.
 */
#include "station/audit/journal_anchor.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace morvantis {

namespace {

std::string why() {
  return std::strerror(errno);
}

// The colon admits hashes with a version prefix such as "2:", 66 characters in all. An empty hash
// is refused, so a row without one cannot stand in an anchor.
bool isHashText(std::string_view h) {
  if (h.empty() || h.size() > 80) return false;
  for (char c : h)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':')) return false;
  return true;
}

// "ID HASH"; false for anything else.
bool parse(std::string_view text, JournalAnchor::Line& out) {
  const auto space = text.find(' ');
  if (space == std::string_view::npos || space == 0) return false;
  std::int64_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + space, id);
  // The number must fill everything up to the space, so "12x ab" fails, as does an id too large
  // for 64 bits.
  if (ec != std::errc() || end != text.data() + space || id < 1) return false;
  const std::string_view hash = text.substr(space + 1);
  if (!isHashText(hash)) return false;
  out = {id, std::string(hash)};
  return true;
}

}  // namespace

JournalAnchor::JournalAnchor(std::string path, int fd, std::int64_t lastId, bool endsLine)
    : path_(std::move(path)), fd_(fd), lastId_(lastId), endsLine_(endsLine) {}

JournalAnchor::JournalAnchor(JournalAnchor&& o) noexcept
    : path_(std::move(o.path_)), fd_(o.fd_), lastId_(o.lastId_), endsLine_(o.endsLine_) {
  // Otherwise both destructors would close the same descriptor.
  o.fd_ = -1;
}

JournalAnchor& JournalAnchor::operator=(JournalAnchor&& o) noexcept {
  // Without this test, assigning an object to itself would close the descriptor it goes on using.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(o.path_);
    fd_ = o.fd_;
    lastId_ = o.lastId_;
    endsLine_ = o.endsLine_;
    o.fd_ = -1;
  }
  return *this;
}

JournalAnchor::~JournalAnchor() {
  if (fd_ >= 0) ::close(fd_);
}

Result<JournalAnchor> JournalAnchor::open(const std::string& path) {
  // Never created here: an anchor the station's user made itself would be
  // one it can rewrite.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Error::in(path, "the journal's anchor cannot be opened: " + why());
  struct stat st {};
  // O_NOFOLLOW has already refused a symbolic link as the last part of the path; this refuses
  // devices and pipes.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error::in(path, "the journal's anchor is not a plain file");
  }
  // Only the last line matters here; the tail is enough.
  const off_t from = st.st_size > 512 ? st.st_size - 512 : 0;
  // An id of 19 digits, a space, the 80 characters a hash may have and the newline make 101 bytes,
  // so 512 hold the last whole line even with a torn one behind it.
  std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
  if (::pread(fd, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size())) {
    ::close(fd);
    return Error::in(path, "the journal's anchor cannot be read: " + why());
  }
  const bool endsLine = tail.empty() || tail.back() == '\n';
  std::int64_t lastId = 0;
  std::string_view t = tail;
  // Cuts off text after the last newline, so "41 ab\n42 c" gives 41 as the last id. With no
  // newline at all nothing is left and the id stays 0.
  if (!endsLine) t = t.substr(0, t.rfind('\n') == std::string_view::npos ? 0 : t.rfind('\n') + 1);
  if (!t.empty()) {
    t.remove_suffix(1);
    const auto start = t.rfind('\n');
    Line line;
    if (parse(start == std::string_view::npos ? t : t.substr(start + 1), line)) lastId = line.id;
  }
  return JournalAnchor(path, fd, lastId, endsLine);
}

Result<void> JournalAnchor::make(const std::string& path, unsigned uid, unsigned gid) {
  // Read-only is enough to change owner and attributes through the descriptor, and it also opens
  // an anchor that is already append-only, which Linux refuses to open for plain writing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
  if (fd < 0) return Error::in(path, "the anchor cannot be made: " + why());
  struct stat st {};
  std::string failed;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    failed = "it is not a plain file";
  } else if ((st.st_uid != uid || st.st_gid != gid) && ::fchown(fd, uid, gid) != 0) {
    failed = "its owner cannot be set: " + why();
  } else {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
      failed = "its attributes cannot be read: " + why();
    } else if (!(flags & FS_APPEND_FL)) {
      // Setting replaces the whole set of flags, so the new one is added to those just read.
      flags |= FS_APPEND_FL;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
        failed = "it cannot be made append-only (root on a file system with chattr +a): " + why();
    }
  }
  ::close(fd);
  if (!failed.empty()) return Error::in(path, "the anchor cannot be made: " + failed);
  return {};
}

Result<std::vector<JournalAnchor::Line>> JournalAnchor::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::in(path, "the journal's anchor cannot be read: " + why());
  std::vector<Line> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    Line line;
    // The first bad line ends the reading with an error and no lines are returned. The end of the
    // file is reached here only when the last line lacks its newline.
    if (!parse(text, line))
      return Error::at(path, number, 0,
                       in.eof() ? "the last line is torn (a write cut short): expected ID HASH"
                                : "expected ID HASH, a row's id and its hash");
    lines.push_back(std::move(line));
  }
  return lines;
}

Result<bool> JournalAnchor::appendOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Error::in(path, "the journal's anchor cannot be opened: " + why());
  int flags = 0;
  const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  if (!read) return Error::in(path, "the anchor's attributes cannot be read: " + why());
  return (flags & FS_APPEND_FL) != 0;
}

// The caller answers for rising ids and for a hash that isHashText accepts; neither is checked
// here.
Result<void> JournalAnchor::append(std::int64_t id, const std::string& hash) {
  std::string line = (endsLine_ ? "" : "\n") + std::to_string(id) + " " + hash + "\n";
  // One write of a short line: appended whole or, at a power cut, torn.
  const ssize_t n = ::write(fd_, line.data(), line.size());
  if (n != static_cast<ssize_t>(line.size()))
    return Error::in(path_, "the anchor could not be written: " +
                                (n < 0 ? why() : std::string("the disk took part of the line")));
  // The remembered id moves only after the sync, so lastId() does not name a line whose sync
  // failed.
  if (::fdatasync(fd_) != 0) return Error::in(path_, "the anchor could not be synced: " + why());
  endsLine_ = true;
  lastId_ = id;
  return {};
}

}  // namespace morvantis
