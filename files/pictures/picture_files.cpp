/*
 * Reads picture files and hands their bytes to the decoder that their first bytes call for,
 * whatever the file's name. load() is the whole path: it reads the file, decodes it into the
 * layout set at construction, names the picture and shares it. Reading and decoding report an
 * Error; load() turns either into a thrown Failure.
 */
#include "files/pictures/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "files/names/tree_names.h"
#include "files/pictures/bitmap_decoder.h"
#include "files/pictures/gif_check.h"
#include "files/pictures/stb_decoder.h"
#include "platform/failure.h"

namespace morvantis {

namespace {

// No panel picture comes near this; a larger file is not read at all.
constexpr off_t kMaxFile = off_t(256) << 20;

}  // namespace

Result<std::vector<std::uint8_t>> readPictureFile(const std::string& path, int fd) {
  // Plain calls rather than a stream: this runs for every picture loaded.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::in(path, std::strerror(errno));
  // Closes the descriptor on every way out below, whether it was opened here or passed in, so a
  // caller must not use or close it afterwards.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::in(path, std::strerror(errno));
  // Refuses directories, pipes and devices, for which st_size does not tell how much there is to
  // read.
  if (!S_ISREG(st.st_mode)) return Error::in(path, "not a file");
  if (st.st_size > kMaxFile) return Error::in(path, "larger than any picture it could hold");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    // A signal interrupted the read before any byte came; it is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error::in(path, std::strerror(errno));
    if (got == 0) break;  // shrank while read
    have += static_cast<std::size_t>(got);
  }
  // Drops the zeros left at the end when the file gave fewer bytes than fstat said.
  bytes.resize(have);
  return bytes;
}

Result<Picture> PictureFiles::decode(std::span<const std::uint8_t> file,
                                     const std::string& fileName, PixelLayout wanted) {
  if (isBitmap(file)) return decodeBitmap(file, fileName, wanted);
  // Has to come before stb, which would accept a cut GIF.
  if (isGif(file)) MORVANTIS_TRY_VOID(checkGifFirstFrame(file, fileName));
  return decodeWithStb(file, fileName, wanted);
}

PictureHandle PictureFiles::load(const std::string& fullPath, const std::string& relativeName) {
  if (fullPath.empty()) throw Failure(failures::kFileNotFound, "File not found", "Pictures");
  // Without names_ the descriptor is -1 and readPictureFile opens the path itself.
  auto bytes = readPictureFile(fullPath, names_ ? names_->takeOpened(fullPath) : -1);
  if (!bytes)
    throw Failure(failures::kFileNotFound,
                  "Picture '" + fullPath + "' can not be read: " + bytes.error().message,
                  "Pictures");
  auto picture = decode(*bytes, fullPath, layout_);
  if (!picture)
    throw Failure(failures::kFileNotFound,
                  "Picture '" + fullPath + "' does not decode: " + picture.error().message,
                  "Pictures");
  // The picture carries the relative name, while the messages above give the full path.
  picture->name = relativeName;
  return std::make_shared<const Picture>(std::move(*picture));
}

}  // namespace morvantis
