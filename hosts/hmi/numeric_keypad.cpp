/*
 * Builds a grid of buttons from rows of key names and reports each click by its name through
 * onKey. The widget holds no number itself: its owner passes the text and the key to type(), which
 * edits the text in place. The key names are therefore the link between the row tables, the
 * captions, button() and type().
 */
#include "hosts/hmi/numeric_keypad.h"

#include <QGridLayout>
#include <utility>

namespace morvantis::hmi {

namespace {

QString captionOf(const QString& key) {
  if (key == "back") return QStringLiteral("\u2190");
  if (key == "clear") return QStringLiteral("C");
  if (key == "-") return QStringLiteral("\u00B1");
  return key;
}

}  // namespace

NumericKeypad::NumericKeypad(const std::vector<std::vector<QString>>& rows, const QString& ok,
                             const QString& esc, QWidget* parent,
                             const std::map<QString, QString>& captions)
    : QWidget(parent) {
  // Calculator order is no text: it does not turn with the language.
  setLayoutDirection(Qt::LeftToRight);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const auto& row = rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < static_cast<int>(row.size());) {
      const QString key = row[static_cast<std::size_t>(c)];
      int span = 1;
      // Equal neighbours merge into one button: in {"esc", "ok", "ok"} the key at column 1 gets
      // span 2, and the loop goes on at column 3.
      while (c + span < static_cast<int>(row.size()) &&
             row[static_cast<std::size_t>(c + span)] == key)
        ++span;
      if (!key.isEmpty()) {
        auto named = captions.find(key);
        QString caption = named != captions.end() ? named->second
                          : key == "ok"           ? ok
                          : key == "esc"          ? esc
                                                  : captionOf(key);
        auto* b = new QPushButton(caption, this);
        // A click leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (key == "ok")
          b->setStyleSheet(
              QStringLiteral("background-color: #3c9a4a; color: white; font-weight: bold"));
        if (key == "esc")
          b->setStyleSheet(
              QStringLiteral("background-color: #b8453a; color: white; font-weight: bold"));
        keys_[key] = b;
        grid->addWidget(b, r, c, 1, span);
        connect(b, &QPushButton::clicked, this, [this, key] {
          if (onKey) onKey(key);
        });
      }
      c += span;
    }
  }
  // Equal stretch gives rows and columns the same share of the room.
  for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretch(r, 1);
  for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 1);
}

std::vector<std::vector<QString>> NumericKeypad::valueRows() {
  return {{"7", "8", "9"}, {"4", "5", "6"},       {"1", "2", "3"},
          {"-", "0", "."}, {"clear", "back", ""}, {"esc", "ok", "ok"}};
}

std::vector<std::vector<QString>> NumericKeypad::pinRows() {
  return {{"7", "8", "9"},
          {"4", "5", "6"},
          {"1", "2", "3"},
          {"clear", "0", "back"},
          {"abc", "esc", "ok"}};
}

// Edits `t` by one key. Names it does not know, such as "ok" or "abc", leave the text alone.
void NumericKeypad::type(QString& t, const QString& key, bool& fresh) {
  const bool digit = key.size() == 1 && key[0].isDigit();
  // exchange stands first so that any key ends `fresh`. On a fresh "12", "5" gives "5", but "back"
  // gives "1" and "-" gives "-12".
  if (std::exchange(fresh, false) && (key == "." || digit)) t.clear();
  if (key == "back") {
    t.chop(1);
  } else if (key == "clear") {
    t.clear();
  } else if (key == "-") {
    t = t.startsWith('-') ? t.mid(1) : QStringLiteral("-") + t;
  } else if (key == ".") {
    // A point with no digit before it gets a zero: "-" becomes "-0.". A second point is ignored.
    if (!t.contains('.')) t += t.isEmpty() || t == "-" ? "0." : ".";
  } else if (digit) {
    // Drops a leading zero: "0" then "5" gives "5", "-0" then "5" gives "-5".
    if (t == "0") t.clear();
    if (t == "-0") t = "-";
    // The limit counts characters, sign and point included, and stops digits only.
    if (t.size() < 12) t += key;
  }
}

// Null for a name that is in none of the rows.
QPushButton* NumericKeypad::button(const QString& key) const {
  auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : it->second;
}

void NumericKeypad::setKeysEnabled(bool enabled) {
  for (auto& [k, b] : keys_) b->setEnabled(enabled);
}

void NumericKeypad::setKeyFont(const QFont& font) {
  for (auto& [k, b] : keys_) b->setFont(font);
}

void NumericKeypad::setLeastKeySize(QSize least) {
  for (auto& [k, b] : keys_) b->setMinimumSize(least);
}

}  // namespace morvantis::hmi
