#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace morvantis {

// An ini file of an installation tree as the panel's reader takes it
// (persistence/ini_reader.cpp): lines end at CR, CR LF or LF; a section
// header is a line equal to "[NAME]" but for the case of ASCII letters;
// an entry is the first line of the section that begins with "KEY=";
// only the first IniReader::kMaxZeilen lines count. Used by the tools that
// check a tree before a station runs on it.
class IniSurvey {
 public:
  static constexpr int kMaxLines = 5000;  // the reader's kMaxZeilen

  // A line the panel's reader will not see as what it seems to be.
  struct Unseen {
    int line = 0;
    std::string text;
    std::string why;
  };

  static Result<IniSurvey> read(const std::string& path);

  // The value the panel reads for the entry; empty when it finds none.
  std::string value(const std::string& section, const std::string& entry) const;
  bool flag(const std::string& section, const std::string& entry) const;
  // The sections as the reader finds them, in file order, each once.
  std::vector<std::string> sections() const;
  std::vector<Unseen> unseen() const;

 private:
  std::vector<std::string> lines_;
  std::size_t total_ = 0;  // lines in the file, also those past kMaxLines
};

}  // namespace morvantis
