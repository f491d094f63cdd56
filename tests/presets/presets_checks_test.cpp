// The presets tool as a user runs it, on real SQLite files: what it refuses
// to store, exact numbers, changing and removing one row, replacing a
// machine's rows, and export that overwrites nothing by accident.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/presets/tool_process.h"
#include "tools/presets/numbers.h"

namespace morvantis::testing {
namespace {

namespace fs = std::filesystem;

// Import reads this header and export must print it again byte for byte. The column numbers in the
// refusal messages count from 1 in this order, so Min is column 6 and Pass is column 8.
const std::string kHeader = "machine_type,var_name,offset_or_bitno,abs_min,abs_max,Min,Max,Pass\n";
// The rows get the ids 1, 2 and 3 in this order, and several tests name them by id. It has to stay
// below kHeader, since globals in one source file are initialised from top to bottom.
const std::string kBase = kHeader +
                          "M1,a,0,0,255,10,200,1\n"
                          "M1,b,0,0,255,0,100,2\n"
                          "M2,a,0,0,255,0,50,3\n";

// Runs the real program against a database made by its own create and import, so each test starts
// from the three rows of kBase in a temporary folder of its own.
class PresetsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "morvantis-presets-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    db_ = dir_ + "/Morvantis.mdb";
    ASSERT_EQ(tool({"create", db_}).code, 0);
    ASSERT_EQ(tool({"import", db_, write("base.csv", kBase)}).code, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The database as SetUp made it.
  void fresh() {
    // The old file goes first, so the rows are imported into an empty table and have the ids 1 to
    // 3 again. It relies on base.csv, which SetUp wrote; a test must not write another file of
    // that name.
    fs::remove(db_);
    ASSERT_EQ(tool({"create", db_}).code, 0);
    ASSERT_EQ(tool({"import", db_, dir_ + "/base.csv"}).code, 0);
  }

  ToolRun tool(std::vector<std::string> args) {
    args.insert(args.begin(), MORVANTIS_PRESETS_TOOL);
    return runProgram(args, dir_ + "/run");
  }
  // An existing file of that name is replaced.
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    // Binary mode keeps the line ends as given, which the byte comparisons of exports need. The
    // stream is a temporary and closes at the end of the statement, so the content is on file
    // before the path reaches the tool.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Without a file name export prints to standard output, so this snapshot of the table leaves no
  // CSV in the folder.
  std::string exported() {
    const ToolRun r = tool({"export", db_});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
  }
  // Runs SQL on the file directly, as another program would have written it.
  void sql(const std::string& statement) {
    // Goes through the SQLite library and not the tool, so values can be stored that import and
    // set refuse.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &h), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(h, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // The message was allocated by SQLite and must be given back to it; on success the pointer is
    // null, which sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(h);
  }

  std::string dir_, db_;
};

// Every refusal of the tool: the command, the CSV it reads ("{csv}" in the
// command), and what the message must say. None of them may change a row.
struct Refusal {
  const char* name;
  std::vector<std::string> args;  // after the database file
  const char* csvRows;            // below the header; nullptr: no CSV
  // Looked for anywhere in the error output, so it may be just the telling part of a longer
  // message.
  const char* message;
};

const Refusal kRefusals[] = {
    {"min above max",
     {"import", "{csv}"},
     "M3,a,0,0,500,300,100,1\n",
     "in.csv:2: column 6 (Min): expected Min <= Max, found Min 300 above Max 100"},
    {"pass too high",
     {"import", "{csv}"},
     "M3,a,0,0,255,0,10,99999\n",
     "in.csv:2: column 8 (Pass): expected Pass from 0 to 5, found 99999"},
    {"pass negative",
     {"import", "{csv}"},
     "M3,a,0,0,255,0,10,-1\n",
     "in.csv:2: column 8 (Pass): expected Pass from 0 to 5, found -1"},
    {"min below abs_min",
     {"import", "{csv}"},
     "M3,a,0,10,255,5,100,1\n",
     "in.csv:2: column 6 (Min): expected Min >= abs_min 10, found 5"},
    {"max above abs_max",
     {"import", "{csv}"},
     "M3,a,0,0,255,0,256,1\n",
     "in.csv:2: column 7 (Max): expected Max <= abs_max 255, found 256"},
    {"abs_min above abs_max",
     {"import", "{csv}"},
     "M3,a,0,9,1,,,1\n",
     "in.csv:2: column 4 (abs_min): expected abs_min <= abs_max, found abs_min 9 above abs_max 1"},
    {"pair twice in the file",
     {"import", "{csv}"},
     "M3,a,0,0,1,0,1,1\nM3,A,0,0,1,0,1,1\n",
     "in.csv:3: expected each (machine_type, var_name) once, found the pair of line 2 again"},
    {"pair already stored",
     {"import", "{csv}"},
     "M3,x,0,0,1,0,1,1\nM1,b,0,0,1,0,1,1\n",
     "in.csv:3: expected each (machine_type, var_name) once, found the pair of row 2 of "
     "PRESET_DEFS"},
    {"replace with another machine's row",
     {"import", "{csv}", "--replace", "M1"},
     "M1,a,0,0,1,0,1,1\nM2,z,0,0,1,0,1,1\n",
     "in.csv:3: column 1 (machine_type): expected 'M1' (import --replace M1), found the text 'M2'"},
    {"replace with a bad row",
     {"import", "{csv}", "--replace", "M1"},
     "M1,a,0,0,1,0,2,1\n",
     "in.csv:2: column 7 (Max): expected Max <= abs_max 1, found 2"},
    {"whole number beyond 2^53 into a double",
     {"import", "{csv}"},
     "M3,a,0,0,9007199254740993,0,1,1\n",
     "in.csv:2: column 5 (abs_max): expected a number that a double holds exactly, found "
     "'9007199254740993' (it would be stored as 9.007199254740992e+15)"},
    {"more digits than a double holds",
     {"import", "{csv}"},
     "M3,a,0,0,1,0.30000000000000001,1,1\n",
     "in.csv:2: column 6 (Min): expected a number that a double holds exactly"},
    {"2^63 into a whole-number column",
     {"import", "{csv}"},
     "M3,a,9223372036854775808,0,1,0,1,1\n",
     "in.csv:2: column 3 (offset_or_bitno): expected a whole number from -9223372036854775808 to "
     "9223372036854775807, found '9223372036854775808'"},
    {"-2^63-1 into a whole-number column",
     {"import", "{csv}"},
     "M3,a,-9223372036854775809,0,1,0,1,1\n",
     "in.csv:2: column 3 (offset_or_bitno): expected a whole number from"},
    {"number beyond a double",
     {"import", "{csv}"},
     "M3,a,0,0,1e309,0,1,1\n",
     "in.csv:2: column 5 (abs_max): expected a number within the range of a double, found '1e309'"},
    {"set min above max",
     {"set", "M1", "a", "--min", "201"},
     nullptr,
     "machine_type 'M1', var_name 'a': expected Min <= Max, found Min 201 above Max 200"},
    {"set max beyond abs_max",
     {"set", "M1", "a", "--max", "1000"},
     nullptr,
     "machine_type 'M1', var_name 'a': expected Max <= abs_max 255, found 1000"},
    {"set pass out of range",
     {"set", "M1", "a", "--pass", "6"},
     nullptr,
     "expected Pass from 0 to 5, found 6"},
    {"set an inexact number",
     {"set", "M1", "a", "--min", "9007199254740993"},
     nullptr,
     "--min: expected a number that a double holds exactly"},
    {"set a missing row",
     {"set", "M9", "a", "--min", "1"},
     nullptr,
     "has no row of machine_type 'M9', var_name 'a' in PRESET_DEFS"},
    {"set nothing",
     {"set", "M1", "a"},
     nullptr,
     "expected at least one of --min, --max and --pass"},
    {"delete a missing row",
     {"delete", "M2", "b"},
     nullptr,
     "has no row of machine_type 'M2', var_name 'b' in PRESET_DEFS"},
};

TEST_F(PresetsTool, RefusesWhatThePanelCannotUseAndChangesNothing) {
  const std::string before = exported();
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.name);
    // The tool wants the database right after the command, so {"import", "{csv}"} becomes import,
    // the database, in.csv.
    std::vector<std::string> args = {c.args[0], db_};
    for (std::size_t i = 1; i < c.args.size(); ++i)
      args.push_back(c.args[i] == "{csv}" ? write("in.csv", kHeader + c.csvRows) : c.args[i]);
    const ToolRun r = tool(args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Compared after each case and not once at the end, so a change is blamed on the command that
    // made it.
    EXPECT_EQ(exported(), before);
  }
}

TEST_F(PresetsTool, StoresEveryNumberItsColumnHoldsExactlyAndExportsItAsImportReadsIt) {
  // Each number stands in the form export prints, since the comparison is by bytes.
  // 9007199254740993 is no double but fits the whole-number column, as do both ends of the 64-bit
  // range. 5e-324 and 1.7976931348623157e+308 are the smallest and largest positive doubles. The
  // Pass left blank in the last row must come back blank and not as 0.
  const std::string rows =
      "M3,a,9007199254740993,-1.7976931348623157e+308,1.7976931348623157e+308,5e-324,0.1,0\n"
      "M3,b,9223372036854775807,-9.007199254740992e+15,9.007199254740992e+15,"
      "-9.007199254740992e+15,1e+15,5\n"
      "M3,c,-9223372036854775808,0,1,1e-07,0.25,\n";
  // A database of its own, so the export holds these three rows without those of kBase.
  ASSERT_EQ(tool({"create", dir_ + "/exact.mdb"}).code, 0);
  const ToolRun in = tool({"import", dir_ + "/exact.mdb", write("exact.csv", kHeader + rows)});
  ASSERT_EQ(in.code, 0) << in.err;
  const ToolRun out = tool({"export", dir_ + "/exact.mdb"});
  ASSERT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(out.out, kHeader + rows);
}

TEST_F(PresetsTool, ExportRefusesValuesItsImportWouldNotReadBack) {
  // Values another program stored: SQLite keeps them as given.
  const struct {
    const char* sql;
    // Must name the row and the column, so that a user can find the value in the table.
    const char* message;
  } cases[] = {
      {"UPDATE PRESET_DEFS SET offset_or_bitno = 0.5 WHERE id = 1",
       "row 1 of PRESET_DEFS, column offset_or_bitno: holds the number 0.5"},
      {"UPDATE PRESET_DEFS SET Min = 'ten' WHERE id = 2",
       "row 2 of PRESET_DEFS, column Min: holds the text 'ten'"},
      {"UPDATE PRESET_DEFS SET abs_max = 9e999 WHERE id = 3",
       "row 3 of PRESET_DEFS, column abs_max: holds the number infinity"},
      {"UPDATE PRESET_DEFS SET offset_or_bitno = 9223372036854775808.0 WHERE id = 1",
       "row 1 of PRESET_DEFS, column offset_or_bitno: holds the number 9.223372036854776e+18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Starts over each time; otherwise the bad value of an earlier case would still be there, and
    // export might complain about that one instead. In the cases, 9e999 is too large for a double
    // and becomes infinity, and 9223372036854775808.0 is 2^63, one more than the largest 64-bit
    // whole number.
    fresh();
    sql(c.sql);
    const ToolRun r = tool({"export", db_});
    EXPECT_EQ(r.code, 1);
    // Nothing may be printed, not even the good rows before the bad one. With the bad value in row
    // 3, a tool that printed row by row would already have put out rows 1 and 2.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    const std::string csv = dir_ + "/refused.csv";
    EXPECT_EQ(tool({"export", db_, csv}).code, 1);
    // The same rule for a named file: a refused export leaves no partial CSV that could pass for a
    // full one.
    EXPECT_FALSE(fs::exists(csv));
  }
}

TEST_F(PresetsTool, SetAndDeleteChangeOneRow) {
  // Asked for as "A", the row stored as "a" must be found, and the export shows that it keeps its
  // own spelling.
  ToolRun r = tool({"set", db_, "M1", "A", "--min", "20", "--max", "180", "--pass", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  // M1 has a variable a as well; it must stay, as a row is picked by machine and variable
  // together.
  r = tool({"delete", db_, "M2", "a"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(exported(), kHeader +
                            "M1,a,0,0,255,20,180,0\n"
                            "M1,b,0,0,255,0,100,2\n");
}

TEST_F(PresetsTool, DuplicatesOnlyWhenAskedForAndThenNotChangedByName) {
  // Repeats the pair of row 1 with offset 1 instead of 0, so that the two rows can be told apart
  // in the export.
  const std::string twice = write("twice.csv", kHeader + "M1,a,1,0,255,0,1,1\n");
  EXPECT_EQ(tool({"import", db_, twice}).code, 1);
  const ToolRun r = tool({"import", db_, twice, "--allow-duplicates"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string stored = exported();
  EXPECT_EQ(stored, kBase + "M1,a,1,0,255,0,1,1\n");
  // A Min of 0 would be valid in both rows, so the only ground for refusal is that the name fits
  // rows 1 and 4.
  const ToolRun set = tool({"set", db_, "M1", "a", "--min", "0"});
  EXPECT_EQ(set.code, 1);
  EXPECT_NE(set.err.find("holds machine_type 'M1', var_name 'a' 2 times (rows 1, 4)"),
            std::string::npos)
      << set.err;
  // Delete must refuse as well, and not take the first or both.
  EXPECT_EQ(tool({"delete", db_, "M1", "a"}).code, 1);
  EXPECT_EQ(exported(), stored);
}

TEST_F(PresetsTool, ReplaceSwapsOneMachinesRowsAndKeepsTheOthers) {
  // M1 holds a and b; the new file holds b and c. So a must vanish, c must appear, and b must be
  // accepted although its pair is already stored, because the rows being replaced don't count as
  // duplicates.
  const std::string m1 = kHeader + "M1,b,0,0,255,1,2,3\nM1,c,0,0,9,0,9,4\n";
  const ToolRun r = tool({"import", db_, write("m1.csv", m1), "--replace", "M1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("2 rows imported from"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("replacing 2 rows of M1"), std::string::npos) << r.err;
  // M2 comes first now, since the new rows are added behind the ones that stay.
  EXPECT_EQ(exported(), kHeader +
                            "M2,a,0,0,255,0,50,3\n"
                            "M1,b,0,0,255,1,2,3\n"
                            "M1,c,0,0,9,0,9,4\n");
}

TEST_F(PresetsTool, ExportOverwritesAFileOnlyWithForce) {
  const std::string csv = write("out.csv", "keep me\n");
  const ToolRun refused = tool({"export", db_, csv});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("out.csv: already exists; --force overwrites it"), std::string::npos)
      << refused.err;
  // The refusal has to come before the file is opened for writing, which would already have
  // emptied it.
  EXPECT_EQ(slurp(csv), "keep me\n");
  const ToolRun forced = tool({"export", db_, csv, "--force"});
  ASSERT_EQ(forced.code, 0) << forced.err;
  // The forced export gives back the very bytes that SetUp imported.
  EXPECT_EQ(slurp(csv), kBase);
}

// The number readers themselves: what they take and what they refuse.
TEST(PresetNumbers, TakeOnlyWhatTheyStoreExactly) {
  // The digits must survive, not just the binary value. So 0.1 is taken although no double equals
  // it, and 9223372036854775808 is refused as a real although 2^63 is a double. The whole-number
  // reader goes by the spelling: 1.0 and 1e3 are refused in spite of their whole values.
  const struct {
    const char* text;
    // real picks the reader, readReal or readWhole; taken is whether it must accept the text.
    bool real, taken;
  } cases[] = {
      {"0.1", true, true},
      {"1e-07", true, true},
      {"100", true, true},
      {"1.50", true, true},
      {"-0", true, true},
      {"9007199254740992", true, true},
      {"9007199254740993", true, false},
      {"9223372036854775808", true, false},
      {"1e309", true, false},
      {"inf", true, false},
      {"nan", true, false},
      {"+1", true, false},
      {"9223372036854775807", false, true},
      {"-9223372036854775808", false, true},
      {"9223372036854775808", false, false},
      {"1.0", false, false},
      {"1e3", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const bool taken = c.real ? presets::readReal(c.text).ok() : presets::readWhole(c.text).ok();
    EXPECT_EQ(taken, c.taken);
  }
}

}  // namespace
}  // namespace morvantis::testing
