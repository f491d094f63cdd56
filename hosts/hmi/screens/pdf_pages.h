#pragma once

#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "platform/result.h"

class QPrinter;

namespace morvantis::hmi {

// Pages on A4, of a PDF or a printer, each beginning with the station's
// header: station, machine, user and time. Screens draw into body() and ask
// for newPage() when it is full.
class PdfPages {
 public:
  struct Header {
    QString station, machine, user;
    QDateTime time;
    QString title;  // what is printed (the screen's title)
    // The words before the values, in the station's language.
    QString stationWord = QStringLiteral("Station"), machineWord = QStringLiteral("Machine"),
            userWord = QStringLiteral("User"), pageWord = QStringLiteral("Page");
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // Landscape for what is wider than high (the panel's picture).
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
  };

  // The writer on `file` with the first page begun, or why not.
  static Result<std::unique_ptr<PdfPages>> create(const std::string& file, Header header);
  // The same pages on a printer set up by the caller.
  static Result<std::unique_ptr<PdfPages>> onPrinter(QPrinter& printer, Header header);
  ~PdfPages();

  QPainter& painter() { return painter_; }
  // The part of the page below the header, in the painter's device pixels
  // (resolution() of them per inch).
  QRect body() const { return body_; }
  int resolution() const { return device_->logicalDpiY(); }
  // Ends the page and begins the next, with its header.
  void newPage();
  int pages() const { return pages_; }
  // A picture scaled into the body, aspect kept; after another picture on
  // the page, on the next. Returns where it went.
  QRect drawPicture(const QImage& picture);
  // A chart under one line of text: `head` on the body's first line, the
  // chart drawn by `paint` into the width of the body, 4:3 at most.
  void drawChart(const QString& head, const std::function<void(QPainter&, const QRect&)>& paint);
  // Writes the file to its end; an error names the file.
  Result<void> finish();

 private:
  PdfPages(std::string file, Header header, std::unique_ptr<QPdfWriter> pdf,
           QPagedPaintDevice& device);
  void drawHeader();

  std::string file_;  // empty: a printer
  Header header_;
  std::unique_ptr<QPdfWriter> pdf_;
  QPagedPaintDevice* device_;
  QPainter painter_;
  QRect body_;
  int pages_ = 0;
  bool pictured_ = false;  // the current page holds a picture
  bool finished_ = false;
};

}  // namespace morvantis::hmi
