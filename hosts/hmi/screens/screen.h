#pragma once

#include <QString>
#include <QWidget>

namespace morvantis::hmi {

class PdfPages;

// A host screen the station shows instead of the panel (overview, events,
// history). The station puts it in its frame, under a title and beside the
// back and print keys, and calls refresh() each time it is shown.
class Screen : public QWidget {
 public:
  explicit Screen(QWidget* parent) : QWidget(parent) {}

  // The title over the screen, in the station's language.
  virtual QString title() const = 0;
  // Called each time the screen is shown: brings what it shows up to date.
  virtual void refresh() {}
  // Puts what the screen shows on paper: all of it (the whole list, the
  // whole range), page after page. By default the widget's picture on one
  // page.
  virtual void print(PdfPages& pages) const;
};

}  // namespace morvantis::hmi
