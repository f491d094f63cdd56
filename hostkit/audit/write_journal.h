#pragma once

#include <memory>
#include <string>

#include "platform/result.h"
#include "platform/value.h"

namespace morvantis {

class SqliteFile;
class VariableStore;

// The append-only journal of operator writes to the PLC, so that service
// staff can tell who wrote what when: one SQLite file of the host's state,
// one table, one row per write, failed writes included.
class WriteJournal {
 public:
  struct Entry {
    std::string time;  // UTC, ISO 8601 with milliseconds
    std::string machine;
    std::string variable;
    std::string value;
    std::string passwordLevel;
    std::string result;  // "OK" or why the write failed
  };
  // Opens the journal, creating the file if there is none; the error names
  // the file and the cause.
  static Result<std::unique_ptr<WriteJournal>> open(const std::string& path);
  ~WriteJournal();
  WriteJournal(const WriteJournal&) = delete;
  WriteJournal& operator=(const WriteJournal&) = delete;

  // Appends one entry; returns why it could not, or an empty text.
  std::string append(const Entry& entry);

  // Journals a write the runtime made, if it went to a PLC variable
  // ("Ch1."), with the machine and the password level the HMI holds now;
  // `error` is empty for a write that succeeded. Returns why it could not.
  std::string recordWrite(const VariableStore& store, const std::string& name, const Value& value,
                          const std::string& error);

  // A value as the journal shows it.
  static std::string text(const Value& value);
  // The current time in the journal's form.
  static std::string now();

 private:
  explicit WriteJournal(std::unique_ptr<SqliteFile> file);
  std::unique_ptr<SqliteFile> file_;
};

}  // namespace morvantis
