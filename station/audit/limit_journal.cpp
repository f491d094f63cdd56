/*
 * Wraps a database engine so that a callback hears of changed limits after the transaction holding
 * them has committed. The wrappers nest as the wrapped objects do: the engine wraps the databases
 * it opens, and a database wraps its recordsets. A recordset compares the texts before and after
 * an edit and adds the differences to a list owned by its database, which CommitTrans hands to the
 * callback and BeginTrans empties.
 */
#include "station/audit/limit_journal.h"

#include <array>
#include <vector>

#include "station/audit/write_journal.h"

namespace morvantis {

namespace {

constexpr std::array<const char*, 3> kLimits{"Min", "Max", "Pass"};

using Tell = std::function<void(const LimitChange&)>;

class LimitRecordset : public Recordset {
 public:
  LimitRecordset(std::unique_ptr<Recordset> inner, std::vector<LimitChange>& pending)
      : inner_(std::move(inner)), pending_(pending) {}
  bool EOF_() const override { return inner_->EOF_(); }
  void MoveNext() override { inner_->MoveNext(); }
  Value field(const std::string& column) const override { return inner_->field(column); }
  Bookmark bookmark() const override { return inner_->bookmark(); }
  void moveToBookmark(Bookmark b) override { inner_->moveToBookmark(b); }
  void Edit() override {
    inner_->Edit();
    // The stored values before the edit are the old ones.
    for (std::size_t i = 0; i < kLimits.size(); ++i)
      before_[i] = WriteJournal::text(inner_->field(kLimits[i]));
    // A limit that setField does not touch then compares equal in Update and is not reported.
    after_ = before_;
    editing_ = true;
  }
  void setField(const std::string& column, const Value& value) override {
    inner_->setField(column, value);
    // Both sides are compared as journal text: Min set from 5 to 7 gives one change, 5 set to 5
    // again gives none.
    for (std::size_t i = 0; i < kLimits.size(); ++i)
      if (column == kLimits[i]) after_[i] = WriteJournal::text(value);
  }
  void Update() override {
    inner_->Update();
    // An Update without an Edit before it goes through unrecorded, as there are no old values for
    // it.
    if (!editing_) return;
    editing_ = false;
    const std::string machine = WriteJournal::text(inner_->field("machine_type"));
    const std::string variable = WriteJournal::text(inner_->field("var_name"));
    for (std::size_t i = 0; i < kLimits.size(); ++i)
      if (before_[i] != after_[i])
        pending_.push_back({machine, variable, kLimits[i], before_[i], after_[i]});
  }

 private:
  std::unique_ptr<Recordset> inner_;
  // Owned by the LimitDatabase that made this recordset, which must outlive it.
  std::vector<LimitChange>& pending_;
  std::array<std::string, 3> before_, after_;
  bool editing_ = false;
};

class LimitDatabase : public Database {
 public:
  LimitDatabase(std::unique_ptr<Database> inner, Tell tell)
      : inner_(std::move(inner)), tell_(std::move(tell)) {}
  std::unique_ptr<Recordset> OpenRecordset(const std::string& query) override {
    return std::make_unique<LimitRecordset>(inner_->OpenRecordset(query), pending_);
  }
  void BeginTrans() override {
    inner_->BeginTrans();
    // Drops what an earlier transaction left here without committing.
    pending_.clear();
  }
  void CommitTrans() override {
    inner_->CommitTrans();
    // Only what is stored is told; a save that fails to commit tells nothing.
    std::vector<LimitChange> done;
    // The list is emptied before the callbacks run, so a callback that saves through this database
    // again does not disturb the loop.
    done.swap(pending_);
    for (const LimitChange& c : done) tell_(c);
  }
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<Database> inner_;
  Tell tell_;
  std::vector<LimitChange> pending_;
};

class LimitEngine : public DatabaseEngine {
 public:
  LimitEngine(std::unique_ptr<DatabaseEngine> inner, Tell tell)
      : inner_(std::move(inner)), tell_(std::move(tell)) {}
  bool opensFiles() const override { return inner_->opensFiles(); }
  std::unique_ptr<Database> OpenDatabase(const std::string& fullPath) override {
    return std::make_unique<LimitDatabase>(inner_->OpenDatabase(fullPath), tell_);
  }

 private:
  std::unique_ptr<DatabaseEngine> inner_;
  Tell tell_;
};

}  // namespace

std::unique_ptr<DatabaseEngine> tellLimitChanges(std::unique_ptr<DatabaseEngine> inner,
                                                 std::function<void(const LimitChange&)> changed) {
  return std::make_unique<LimitEngine>(std::move(inner), std::move(changed));
}

}  // namespace morvantis
