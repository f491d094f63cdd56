#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "hosts/hmi/screens/screen.h"
#include "hosts/hmi/screens/trend_view.h"
#include "platform/result.h"

namespace morvantis::hmi {

class Station;

// Beside the bit timeline (footer key 2, then its trends key): the trends of
// up to eight pens, first the shown machine's set values and cams, the
// further tags a page of eight at a time; keys for the range (a minute to a
// week), zoom, back to now, the export of the pens and range shown as CSV
// into the state folder, and back to the bits. The print key prints it.
class TrendScreen : public Screen {
 public:
  TrendScreen(Station& station, QWidget* parent);
  ~TrendScreen() override;

  QString title() const override;
  void refresh() override;
  void print(PdfPages& pages) const override;

  TrendView& view() { return *view_; }
  // Writes the pens and range shown on the reader's thread; `done` hears
  // the file (or why not) on the UI thread, and so is the operator told.
  void exportShown(std::function<void(Result<std::string>)> done = {});
  QPushButton& key(const char* name) const;
  const QLabel& status() const { return *status_; }
  // Shows page `page` of the tags (eight pens each).
  void showPage(std::size_t page);
  std::size_t pages() const;

 private:
  void updateStatus();
  // Tells the operator where an export went, or why not.
  void told(const Result<std::string>& written);
  QString rangeText() const;

  Station& station_;
  std::unique_ptr<TrendReader> reader_;
  TrendView* view_;
  QLabel* status_;
  std::vector<std::pair<std::string, QPushButton*>> keys_;
  std::vector<TrendTag> order_;  // the tags, the shown machine's first
  std::size_t page_ = 0;
  QTimer live_;
  QString told_;
  // Lives as long as the screen: an export's answer after it is dropped.
  std::shared_ptr<TrendScreen*> alive_;
};

}  // namespace morvantis::hmi
