/*
 * Draws A4 pages with a common header onto either a PDF file or a printer. The two factories
 * differ only in the device; both hand it to one constructor, which starts the painter and the
 * first page, and then test whether the painter is active. Callers draw through the painter or the
 * drawing helpers inside the body area, which drawHeader() sets anew for each page. finish() ends
 * the output and reports whether it succeeded, so it belongs after the last drawing call.
 */
#include "hosts/hmi/screens/pdf_pages.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <algorithm>
#include <filesystem>

namespace morvantis::hmi {

Result<std::unique_ptr<PdfPages>> PdfPages::create(const std::string& file, Header header) {
  std::error_code ec;
  std::filesystem::path p(file);
  // A failure to create the folder is not reported here; it shows below, when the painter cannot
  // open the file.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  auto pdf = std::make_unique<QPdfWriter>(QString::fromStdString(file));
  pdf->setResolution(150);
  pdf->setTitle(header.title);
  pdf->setCreator(QStringLiteral("Morvantis HMI"));
  // The reference is taken beforehand because `pdf` is moved away in the call; the writer itself
  // stays at the same address.
  QPdfWriter& device = *pdf;
  std::unique_ptr<PdfPages> pages(new PdfPages(file, std::move(header), std::move(pdf), device));
  // QPainter::begin fails when the file cannot be opened for writing.
  if (!pages->painter_.isActive()) return Error::in(file, "the PDF cannot be written here");
  return pages;
}

Result<std::unique_ptr<PdfPages>> PdfPages::onPrinter(QPrinter& printer, Header header) {
  // The empty file name and the null writer mark the printer case, which finish() recognises by
  // the empty name.
  std::unique_ptr<PdfPages> pages(new PdfPages({}, std::move(header), nullptr, printer));
  if (!pages->painter_.isActive())
    return Error::of("the printer " + printer.printerName().toStdString() + " does not print");
  return pages;
}

PdfPages::PdfPages(std::string file, Header header, std::unique_ptr<QPdfWriter> pdf,
                   QPagedPaintDevice& device)
    : file_(std::move(file)), header_(std::move(header)), pdf_(std::move(pdf)), device_(&device) {
  // The page layout is set before begin() so that it already holds for the first page. If begin()
  // fails, the painter stays inactive, which is what the factories look for.
  device_->setPageSize(QPageSize(QPageSize::A4));
  device_->setPageOrientation(header_.orientation);
  device_->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  if (!painter_.begin(device_)) return;
  pages_ = 1;
  drawHeader();
}

// Ends a painter that finish() did not end. This runs before the members are destroyed, so a PDF
// writer still exists at that point.
PdfPages::~PdfPages() {
  if (painter_.isActive()) painter_.end();
}

void PdfPages::drawHeader() {
  QRect page = painter_.viewport();
  int dpi = resolution();
  int line = dpi / 5;  // 5 mm per line
  QFont f = painter_.font();
  f.setPixelSize(line * 6 / 10);
  painter_.save();
  painter_.setFont(f);
  painter_.setPen(Qt::black);
  painter_.setLayoutDirection(header_.direction);
  const Qt::Alignment lead = header_.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  const Qt::Alignment trail = header_.direction == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight;
  QRect first(page.left(), page.top(), page.width(), line);
  QRect second = first.translated(0, line);
  QFont bold = f;
  bold.setBold(true);
  painter_.setFont(bold);
  painter_.drawText(first, lead | Qt::AlignVCenter, header_.title);
  painter_.setFont(f);
  painter_.drawText(first, trail | Qt::AlignVCenter,
                    QLocale().toString(header_.time, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  QString who = header_.stationWord + QStringLiteral(": ") + header_.station +
                QStringLiteral("    ") + header_.machineWord + QStringLiteral(": ") +
                header_.machine + QStringLiteral("    ") + header_.userWord + QStringLiteral(": ") +
                (header_.user.isEmpty() ? QStringLiteral("-") : header_.user);
  painter_.drawText(second, lead | Qt::AlignVCenter, who);
  painter_.drawText(second, trail | Qt::AlignVCenter,
                    header_.pageWord + QStringLiteral(" ") + QString::number(pages_));
  // At 150 dpi a header line is 30 pixels. With the page's top at 0 the second line ends at 59,
  // the rule lies at 66 and the body starts at 81.
  int rule = second.bottom() + line / 4;
  painter_.drawLine(page.left(), rule, page.right(), rule);
  painter_.restore();
  body_ = QRect(page.left(), rule + line / 2, page.width(), page.bottom() - rule - line / 2);
  pictured_ = false;
}

// The count goes up before drawHeader(), which prints it as the page number.
void PdfPages::newPage() {
  device_->newPage();
  ++pages_;
  drawHeader();
}

// The first picture on a page uses that page, and a further one starts a new page. It is scaled up
// or down to fit, centred across and set at the top: 800 by 600 in a body of 1000 by 1400 becomes
// 1000 by 750. A null picture draws nothing and returns an empty rectangle, yet still counts as
// the page's picture.
QRect PdfPages::drawPicture(const QImage& picture) {
  if (pictured_) newPage();
  pictured_ = true;
  if (picture.isNull()) return {};
  QSize s = picture.size().scaled(body_.size(), Qt::KeepAspectRatio);
  QRect target(body_.topLeft(), s);
  target.moveLeft(body_.left() + (body_.width() - s.width()) / 2);
  painter_.drawImage(target, picture);
  return target;
}

// Only the first call ends the painter and checks the outcome; a later call returns at once.
Result<void> PdfPages::finish() {
  if (finished_) return {};
  finished_ = true;
  const bool ended = painter_.end();
  if (file_.empty()) {
    if (!ended) return Error::of("the printer did not take the pages");
    return {};
  }
  if (!ended) return Error::in(file_, "the PDF could not be written to its end");
  // The writer must be gone before the check, so that the file's size on disk is the final one.
  pdf_.reset();  // closes the file
  QFileInfo info(QString::fromStdString(file_));
  if (!info.exists() || info.size() == 0)
    return Error::in(file_, "the PDF could not be written to its end");
  return {};
}

// The heading takes one and a half times the font's height, and the chart gets the rest, at most
// three quarters of the width: a body of 1000 by 1400 gives a chart 750 high.
void PdfPages::drawChart(const QString& head,
                         const std::function<void(QPainter&, const QRect&)>& paint) {
  QPainter& p = painter_;
  const QRect body = body_;
  QFont f = p.font();
  f.setPixelSize(std::max(12, resolution() / 8));
  p.setFont(f);
  const int line = p.fontMetrics().height() * 3 / 2;
  p.setPen(Qt::black);
  p.drawText(QRect(body.left(), body.top(), body.width(), line), Qt::AlignVCenter, head);
  paint(p, QRect(body.left(), body.top() + line, body.width(),
                 std::min(body.height() - line, body.width() * 3 / 4)));
}

}  // namespace morvantis::hmi
