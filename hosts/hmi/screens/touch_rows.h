#pragma once

#include <QWidget>
#include <algorithm>
#include <vector>

namespace morvantis::hmi {

// The rows of a paged touch list: as many as fit `area`, each `height` tall
// (a gap of 2 pixels between), made with `make(height, area)` only when that
// number changes. Returns whether they were made anew.
template <typename Row, typename Make>
bool fitRows(std::vector<Row*>& rows, QWidget& area, int height, Make make) {
  const int fit = std::max(1, area.height() / height);
  if (static_cast<int>(rows.size()) == fit) return false;
  for (Row* r : rows) delete r;
  rows.clear();
  for (int i = 0; i < fit; ++i) {
    Row* r = make(height, &area);
    r->setGeometry(0, i * height, area.width(), height - 2);
    r->QWidget::show();  // a row may name its own show()
    rows.push_back(r);
  }
  return true;
}

}  // namespace morvantis::hmi
