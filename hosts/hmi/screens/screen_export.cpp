/*
 * Writes an export under a name not yet taken and tells the operator how it went.
 * writeScreenExport() hands the open stream to the caller's `write` and returns the file's name or
 * an error; tellScreenExport() turns that result into a message box and returns the same words to
 * its caller.
 */
#include "hosts/hmi/screens/screen_export.h"

#include <fstream>

#include "hosts/hmi/station.h"

namespace morvantis::hmi {

Result<std::string> writeScreenExport(const std::filesystem::path& folder, const std::string& stem,
                                      const std::string& ext,
                                      const std::function<Result<void>(std::ostream&)>& write) {
  namespace fs = std::filesystem;
  // With `ec` the file system calls report instead of throwing. A folder that could not be made
  // shows up below, when the file does not open.
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path file = folder / (stem + ext);
  // With stem "bits" and ext ".csv", where bits.csv and bits-2.csv exist, n runs to 3 and the file
  // becomes bits-3.csv.
  for (int n = 2; fs::exists(file, ec); ++n) file = folder / (stem + "-" + std::to_string(n) + ext);
  std::ofstream out(file, std::ios::binary);
  if (!out) return Error::in(file.string(), "cannot be written");
  MORVANTIS_TRY_VOID(write(out));
  // Buffered bytes may fail only on their way to the disk, so flush before the stream's state is
  // asked; otherwise a full disk could pass for success.
  out.flush();
  if (!out) return Error::in(file.string(), "could not be written whole");
  return file.string();
}

QString tellScreenExport(Station& station, const QString& title,
                         const Result<std::string>& written) {
  const QString told =
      written ? station.text("saved", "Saved as %1").arg(QString::fromStdString(*written))
              : station.text("export_failed", "Not exported: %1")
                    .arg(QStringLiteral("\n\n") + QString::fromStdString(written.error().text()));
  // A saved file is news, not a warning.
  station.messages().show(
      told.toStdString(), title.toStdString(),
      written ? MessagePresenter::Kind::Information : MessagePresenter::Kind::Error);
  return told;
}

}  // namespace morvantis::hmi
