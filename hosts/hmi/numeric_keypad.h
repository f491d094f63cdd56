#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

namespace morvantis::hmi {

// The station's one numeric keypad, for set values, PINs and limits: keys a
// gloved finger hits, in calculator order in every language (7 8 9 on top,
// left to right, also where the station reads right to left), each key where
// it was whatever its dialog says around it.
class NumericKeypad : public QWidget {
 public:
  // Rows of key names; a name repeated in a row spans its cells, "" leaves
  // one free. "0".."9", ".", "-", "back", "clear" have their captions; "ok"
  // and "esc" take `ok` and `esc` and their colours; any other name is its
  // own caption unless `captions` names one.
  NumericKeypad(const std::vector<std::vector<QString>>& rows, const QString& ok,
                const QString& esc, QWidget* parent,
                const std::map<QString, QString>& captions = {});

  // The keys of a set-value keypad and of a PIN pad.
  static std::vector<std::vector<QString>> valueRows();
  static std::vector<std::vector<QString>> pinRows();

  // What a key does to a number being typed: digits (twelve at most),
  // one point, the sign, back and clear. The first digit or point after
  // `fresh` replaces what stood there; `fresh` is false afterwards.
  static void type(QString& number, const QString& key, bool& fresh);

  std::function<void(const QString& key)> onKey;
  QPushButton* button(const QString& key) const;
  void setKeysEnabled(bool enabled);
  void setKeyFont(const QFont& font);
  // Every key at least this large, whatever room the dialog has.
  void setLeastKeySize(QSize least);

 private:
  std::map<QString, QPushButton*> keys_;
};

}  // namespace morvantis::hmi
