// morvantis-migrate on a tree made the way a Windows station has it, then
// the scenario driver and the HMI host on the migrated tree; and the ini
// lines the panel's reader does not see.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/check/ini_survey.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tests/presets/tool_process.h"
#include "tests/support/must.h"

namespace morvantis::testing {
namespace {

namespace fs = std::filesystem;

// Turns UTF-8 text into Windows-1252 with CR LF line ends. It covers only two-byte letters led by
// 0xC3, which are U+00C0 to U+00FF; other bytes pass through unchanged. The input must have bare
// LF line ends, since a CR already there would be kept and a second one added before the LF.
std::string windows1252CrLf(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '\n') {
      out += "\r\n";
    } else if (c == 0xC3 && i + 1 < utf8.size()) {  // the Latin-1 letters this test uses
      // Windows-1252 has these letters at their Unicode number, which is the second UTF-8 byte
      // plus 0x40: Ü is C3 9C, and 9C + 40 gives DC. The increment inside the index consumes that
      // second byte, so the loop does not put it out again.
      out += static_cast<char>(0x40 + static_cast<unsigned char>(utf8[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string readText(const std::string& path) {
  return slurp(path);
}

// Binary mode keeps the bytes as given, CR LF and Windows-1252 letters included. The stream is a
// temporary, so the file is flushed and closed by the end of the statement and a tool started next
// reads it whole.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Gives each test its own temporary folder with a tree that differs from the example line in the
// ways the migration has to cope with. Tests change the tree further before they run the tool on
// it, so nothing carries over from one test to the next.
class WindowsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the template must be a writable string, and the
    // folder's name is taken from it only after the call.
    std::string tmpl = (fs::temp_directory_path() / "morvantis-migrate-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    tree_ = dir_ + "/tree";
    // The example line as a Windows station keeps it.
    fs::copy(MORVANTIS_EXAMPLE_LINE, tree_, fs::copy_options::recursive);
    // The preset list and the scenario script belong to the example line, not to a Windows
    // station. The tests bring their own script and, where they need one, their own database.
    fs::remove(tree_ + "/Morvantis/presets.csv");
    fs::remove(tree_ + "/start.scn");
    // Names in another case than the files.
    fs::rename(tree_ + "/Morvantis/Morvantis_1024.bmp", tree_ + "/Morvantis/MORVANTIS_1024.BMP");
    fs::rename(tree_ + "/Standard/F_Exit_1024.gif", tree_ + "/Standard/f_exit_1024.GIF");
    // A picture named with an umlaut: the file in UTF-8, the ini in
    // Windows-1252 with CR LF, written by an editor that left a header
    // with a leading blank behind.
    fs::rename(tree_ + "/Standard/F1_1024.gif", tree_ + "/Standard/Übersicht_1024.gif");
    // The text is taken from the example line and edited while still in UTF-8; the result then
    // replaces the tree's copy. Both strings searched for below must occur in it, because replace
    // throws when find returns npos.
    std::string ini = readText(std::string(MORVANTIS_EXAMPLE_LINE) + "/Morvantis/Morvantis.ini");
    const std::string f1 = "F1=Standard\\F1_1024.gif";
    ini.replace(ini.find(f1), f1.size(), "F1=Standard\\Übersicht_1024.gif");
    // The stray header goes in front of the real one, so the entries that follow still belong to
    // [Footer] and only the line with the blank is left for the report.
    ini.replace(ini.find("[Footer]"), 8, " [Footer]\n[Footer]");
    // The encoding comes last, so that the umlaut and the line break added above are converted
    // along with the rest.
    writeFile(tree_ + "/Morvantis/Morvantis.ini", windows1252CrLf(ini));
    // Bitmaps as Windows' own tools write them (made by ImageMagick): the
    // 1024 background RLE8-compressed, the 800 one with an OS/2 1.x header.
    const std::string rle8 = tree_ + "/Morvantis/MORVANTIS_1024.BMP";
    const std::string os2 = tree_ + "/Morvantis/Morvantis_800.bmp";
    // The picture is read and written under the same name. The BMP3: and BMP2: prefixes choose the
    // format whatever the extension says, and run-length encoding needs a palette, hence the type.
    ASSERT_EQ(
        run({"/usr/bin/convert", rle8, "-type", "Palette", "-compress", "RLE", "BMP3:" + rle8})
            .code,
        0);
    ASSERT_EQ(run({"/usr/bin/convert", os2, "BMP2:" + os2}).code, 0);
    // The headers are checked because another build of the converter might write a plain bitmap,
    // and the tests would then pass without meeting these variants. Byte 14 starts the size of the
    // info header, byte 28 the bits per pixel and byte 30 the compression; the numbers are
    // little-endian, so the low byte is enough here.
    const std::string rleBytes = readText(rle8), os2Bytes = readText(os2);
    ASSERT_EQ(rleBytes[30], 1);  // BI_RLE8
    ASSERT_EQ(rleBytes[28], 8);
    ASSERT_EQ(os2Bytes[14], 12);  // BITMAPCOREHEADER
    // The preset database as a Jet file.
    fs::copy_file(std::string(MORVANTIS_JET_DATA) + "/jet3-types.mdb",
                  tree_ + "/Morvantis/Morvantis.mdb");
  }
  // Takes away the whole folder, with the tree, the scripts and the pictures the tools wrote
  // beside it.
  void TearDown() override { fs::remove_all(dir_); }

  // The second path lies beside the tree, not in it, so that the tree holds only what the tests
  // and the migration put there.
  ToolRun run(std::vector<std::string> args) { return runProgram(args, dir_ + "/run"); }

  std::string dir_, tree_;
};

// One tree goes through four programs in turn: the migration, the migration again, the scenario
// driver and the HMI host. The order matters, as the later ones work on the files the first one
// left behind.
TEST_F(WindowsTree, IsMigratedAndThenShowsWithoutAMessageBox) {
  // The Jet file has no table of the name the panel reads, so Table1 is named as its source. Exit
  // code 1 does not mean that nothing was done: the conversion is complete, but problems were
  // found.
  const ToolRun m = run({MORVANTIS_MIGRATE, tree_, "--table", "Table1", "--as", "PRESET_DEFS"});
  EXPECT_EQ(m.code, 1) << m.out << m.err;  // the problems below are listed
  const std::string report = readText(tree_ + "/migration-report.txt");
  EXPECT_EQ(report, m.out);
  EXPECT_NE(report.find("done: database: Morvantis/Morvantis.mdb converted from Jet into SQLite "
                        "Morvantis/Morvantis.mdb (the original kept as "
                        "Morvantis/Morvantis.jet.mdb): PRESET_DEFS 2 rows (from Table1)"),
            std::string::npos)
      << report;
  // The fixture's table is no preset table; the ini's stray header is named.
  EXPECT_NE(report.find("problem: database: PRESET_DEFS lacks the columns the panel reads: "
                        "machine_type, var_name"),
            std::string::npos)
      << report;
  // The header is quoted in the report with its leading blank, which is otherwise hard to see in
  // an editor.
  EXPECT_NE(report.find(": a section header with blanks around it is no header to the reader: "
                        "' [Footer]'"),
            std::string::npos)
      << report;
  // Every picture is found, whatever its case or code page.
  EXPECT_EQ(report.find("problem: picture"), std::string::npos) << report;
  // The two are the lacking columns and the stray header, so the renamed and recoded pictures
  // added nothing to the list.
  EXPECT_NE(report.find("2 problems."), std::string::npos) << report;
  EXPECT_EQ(readText(tree_ + "/Morvantis/Morvantis.jet.mdb"),
            readText(std::string(MORVANTIS_JET_DATA) + "/jet3-types.mdb"));

  // A second run converts nothing more and keeps the original.
  const ToolRun again = run({MORVANTIS_MIGRATE, tree_});
  // No table is named this time: with the database already in SQLite there is nothing to choose,
  // whereas the same call on a Jet file stops.
  EXPECT_NE(again.out.find("is an SQLite database already; left as it is"), std::string::npos)
      << again.out << again.err;

  // The scenario driver shows machine 1 at 1024 pixels.
  std::string script =
      "set \"Ch-1.intern<.ocxname>\" \"\"\n"
      "set \"parameter<.aufloesung>\" 1024\n"
      "set \"Ch-1.param_client<.arabisch>\" false\n"
      "set \"Ch-1.intern<.aktuelle_maschine>\" 1\n"
      "set \"parameter<.maschinenbez_1>\" \"M1\"\n"
      "set \"Ch-1.intern<.passwort>\" 3\n"
      "set \"parameter<.kurven_anzahl_1>\" 4\n"
      "set \"parameter<.maschinenanzahl>\" 2\n";
  // Gives the six set values of M1 a number each, under names such as
  // Ch1.M1_T_status<.mM1_st_ein_soll_1>.
  for (const char* v :
       {"ein_soll_1", "ein_soll_2", "aus_soll_1", "aus_soll_2", "mer_soll_1", "mer_soll_2"})
    script += std::string("set \"Ch1.M1_T_status<.mM1_st_") + v + ">\" 10\n";
  script +=
      "create\nshow\nprint Panel.Picture\nprint Fußzeile.TasteBild(1)\n"
      "print Fußzeile.TasteBild(11)\ndestroy\n";
  writeFile(dir_ + "/show.scn", script);
  const ToolRun s = run({MORVANTIS_SCENARIO, "--root", tree_, dir_ + "/show.scn"});
  ASSERT_EQ(s.code, 0) << s.out << s.err;
  std::istringstream lines(s.out);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 looks only at the start of the line, so the word further along in a
    // line does not count.
    EXPECT_NE(line.rfind("message ", 0), 0u) << line;
    // The only reports: the fixture's table lacks the preset columns.
    if (line.rfind("report ", 0) == 0) {
      EXPECT_NE(line.find("report INI_Datenbank_Einlesen"), std::string::npos) << line;
    }
  }
  // The panel goes on naming the picture in its own spelling although the file is now
  // MORVANTIS_1024.BMP. The driver prints a backslash doubled, which makes four in the literal.
  EXPECT_NE(s.out.find("Panel.Picture = \"Morvantis\\\\Morvantis_1024.bmp\""), std::string::npos)
      << s.out;
  // The property's name comes out in the script's UTF-8, while its value keeps the single byte DC
  // from the ini. The literal is split after \xDC because the b that follows is a hex digit and
  // would be read as part of the escape.
  EXPECT_NE(s.out.find("Fußzeile.TasteBild(1) = \"Standard\\\\\xDC"
                       "bersicht_1024.gif\""),
            std::string::npos)
      << s.out;

  // The HMI host, offscreen, draws it with no message box.
  fs::copy(MORVANTIS_DEMO_LANGUAGES, dir_ + "/languages", fs::copy_options::recursive);
  // Describes the same station as the script above: M1 with 4 cams, a width of 1024 and set values
  // of 10. The tree and the language file are named relative to the folder this file lies in.
  writeFile(dir_ + "/line.json",
            R"({ "tree": "tree", "permission": 1, "screen_width": 1024, "machine": 1,
  "password_level": 3,
  "machines": [ { "designation": "M1", "cams": 4, "set_values": [10, 10, 10, 10, 10, 10] },
                { "designation": "M2", "cams": 7, "set_values": [10, 10, 10, 10, 10, 10] } ],
  "language": "en", "languages": { "en": "languages/en.json" },
  "plc": { "simulated": { "pace_ms": 200, "link_drop_every": 0 } }, "variables": {} })");
  // Lets Qt draw without a display. The setting stays in the test's own process afterwards.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const ToolRun h = run({MORVANTIS_HMI, dir_ + "/line.json", "--screenshot", dir_ + "/shot.png"});
  EXPECT_EQ(h.code, 0) << h.out << h.err;
  EXPECT_EQ(h.err.find("message:"), std::string::npos) << h.err;
  EXPECT_TRUE(fs::exists(dir_ + "/shot.png"));
}

// Without --all or --table a Jet file with no PRESET_DEFS stops the
// migration: the report says so, names the file under its own name (put back
// as it was) and is written all the same.
TEST_F(WindowsTree, AStoppedMigrationWritesItsReportNamingTheRealFile) {
  const ToolRun m = run({MORVANTIS_MIGRATE, tree_});
  EXPECT_EQ(m.code, 1) << m.out << m.err;
  const std::string report = readText(tree_ + "/migration-report.txt");
  EXPECT_NE(report.find("stopped"), std::string::npos) << report;
  // The full path has to be the one the operator knows. The name the original gets during a
  // conversion must appear neither in the report nor, as checked below, on the disk.
  EXPECT_NE(report.find(tree_ + "/Morvantis/Morvantis.mdb"), std::string::npos) << report;
  EXPECT_EQ(report.find("Morvantis.jet.mdb"), std::string::npos) << report;
  EXPECT_FALSE(fs::exists(tree_ + "/Morvantis/Morvantis.jet.mdb"));
  EXPECT_EQ(readText(tree_ + "/Morvantis/Morvantis.mdb"),
            readText(std::string(MORVANTIS_JET_DATA) + "/jet3-types.mdb"));
}

// Three rows are spoilt, each in one way, so that each message can be tied to its cause. The
// migration only lists them: it exits with 1 and leaves the database as it was, byte for byte.
TEST_F(WindowsTree, ListsPresetRowsThePanelWouldClampOrConfuseAndChangesNothing) {
  // A tree already on SQLite, whose rows another program wrote.
  const std::string db = tree_ + "/Morvantis/Morvantis.mdb";
  // The Jet file from the set-up has to go first, so that the tool creates a new database under
  // the same name.
  fs::remove(db);
  ASSERT_EQ(run({MORVANTIS_PRESETS_TOOL, "create", db}).code, 0);
  ASSERT_EQ(run({MORVANTIS_PRESETS_TOOL, "import", db,
                 std::string(MORVANTIS_EXAMPLE_LINE) + "/Morvantis/presets.csv"})
                .code,
            0);
  {
    // The braces end the handle before the file's bytes are taken for comparison and before the
    // migration opens it.
    auto file = SqliteFile::open(db);
    ASSERT_TRUE(file.ok());
    must((*file)->execute("UPDATE PRESET_DEFS SET Min = 300 WHERE id = 1"));
    must((*file)->execute("UPDATE PRESET_DEFS SET Pass = 9 WHERE id = 3"));
    // Copies row 2 with its variable name in lower case. Its limits and Pass are in order, so the
    // duplicate is its only problem; the insert names no id, and the row becomes number 13.
    must((*file)->execute(
        "INSERT INTO PRESET_DEFS (machine_type, var_name, offset_or_bitno, abs_min, abs_max, Min, "
        "Max, Pass) SELECT machine_type, lower(var_name), 0, 0, 255, 0, 1, 1 FROM PRESET_DEFS "
        "WHERE id = 2"));
  }
  const std::string before = readText(db);
  const ToolRun m = run({MORVANTIS_MIGRATE, tree_});
  EXPECT_EQ(m.code, 1);
  EXPECT_NE(m.out.find("is an SQLite database already; left as it is"), std::string::npos) << m.out;
  for (const char* expected :
       {"problem: database: PRESET_DEFS row 1 (M1, Ch1.M1_T_status<.mM1_st_ein_soll_1>): expected "
        "Min <= Max, found Min 300 above Max 200",
        "problem: database: PRESET_DEFS row 3 (M1, Ch1.M1_T_status<.mM1_st_aus_soll_1>): expected "
        "Pass from 0 to 5, found 9",
        "problem: database: PRESET_DEFS row 13 (M1, ch1.m1_t_status<.mm1_st_ein_soll_2>): the same "
        "machine and variable as row 2"})
    EXPECT_NE(m.out.find(expected), std::string::npos) << m.out;
  EXPECT_EQ(readText(db), before);
}

// Each picture is spoilt in a different way, and the report has to tell undecodable, wrong kind,
// ambiguous and missing apart, since each calls for a different remedy.
TEST_F(WindowsTree, NamesEachPictureThePanelCannotLoadInItsOwnWay) {
  writeFile(tree_ + "/Standard/F2_1024.gif", "GIF89a");  // cut off after its signature
  writeFile(tree_ + "/Standard/OK.wmf", "not a metafile");
  // Leaves two files that differ from F7_1024.gif only in case and none that matches it exactly,
  // so a search that ignores case has no ground to prefer either.
  fs::rename(tree_ + "/Standard/F7_1024.gif", tree_ + "/Standard/f7_1024.gif");
  fs::copy_file(tree_ + "/Standard/f7_1024.gif", tree_ + "/Standard/F7_1024.GIF");
  fs::remove(tree_ + "/Standard/F8_1024.gif");
  const ToolRun m = run({MORVANTIS_MIGRATE, tree_, "--table", "Table1", "--as", "PRESET_DEFS"});
  EXPECT_EQ(m.code, 1) << m.out << m.err;
  // Three of the texts stop where the report goes on with details, so only the fixed part is
  // compared.
  for (const char* expected : {
           "problem: picture: Standard/F2_1024.gif does not decode: ",
           "problem: picture: Standard/OK.wmf is not a Windows metafile (input mask OK key)",
           "problem: picture: 'Standard/F7_1024.gif' is ambiguous: ",
           "problem: picture: Standard/F8_1024.gif is missing (",
       })
    EXPECT_NE(m.out.find(expected), std::string::npos) << expected << "\n" << m.out;
}

// Each case holds at most one line the reader passes over, and the survey must name that line by
// number and reason. The last part checks a file longer than the reader's store.
TEST(IniSurvey, NamesTheLinesThePanelsReaderDoesNotSee) {
  const struct {
    const char* name;
    const char* content;
    int line;  // 0: nothing unseen
    const char* why;
  } cases[] = {
      {"clean, CR LF", "[Machine1]\r\nF1=TRUE\r\n[Footer]\r\nF1=a.gif\r\n", 0, ""},
      {"header with a leading blank", "[Machine1]\nF1=TRUE\n [Footer]\nF9=a.gif\n", 3,
       "a section header with blanks around it"},
      {"header with a trailing blank", "[Machine1]\nF1=TRUE\n[Footer] \nF9=a.gif\n", 3,
       "a section header with blanks around it"},
      {"byte-order mark", "\xEF\xBB\xBF[Footer]\nF1=a.gif\n", 1, "byte-order mark"},
      {"blank before the equals sign", "[Footer]\nF1 =a.gif\n", 2, "blanks around its name"},
      {"indented entry", "[Footer]\n  F1=a.gif\n", 2, "blanks around its name"},
      {"entry before any section", "F1=a.gif\n[Footer]\n", 1, "outside any section"},
      {"repeated section", "[Footer]\nF1=a.gif\n[footer]\n", 3,
       "the section appears before, at line 1"},
      {"repeated entry", "[Footer]\nF1=a.gif\nf1=b.gif\n", 3, "appears before in its section"},
      {"bracket that is no header", "[Footer]\nF1=a.gif\n[Foot\n", 3, "is no section header"},
  };
  const std::string path = (fs::temp_directory_path() / "morvantis-ini-survey.ini").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.content);
    auto survey = IniSurvey::read(path);
    ASSERT_TRUE(survey.ok());
    const auto unseen = survey->unseen();
    if (c.line == 0) {
      // The streamed text is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(unseen.empty()) << unseen.front().why;
      continue;
    }
    ASSERT_EQ(unseen.size(), 1u);
    EXPECT_EQ(unseen[0].line, c.line);
    EXPECT_NE(unseen[0].why.find(c.why), std::string::npos) << unseen[0].why;
  }
  // Lines past the reader's store.
  std::string many = "[Footer]\n";
  for (int i = 0; i < IniSurvey::kMaxLines; ++i) many += "; filler\n";
  many += "F1=a.gif\n";
  writeFile(path, many);
  auto survey = IniSurvey::read(path);
  ASSERT_TRUE(survey.ok());
  // To the reader the entry does not exist, so asking for it gives an empty text and no error.
  EXPECT_EQ(survey->value("Footer", "F1"), "");
  ASSERT_EQ(survey->unseen().size(), 1u);
  EXPECT_NE(survey->unseen()[0].why.find("lines 5001 to 5002 lie beyond the 5000"),
            std::string::npos);
  fs::remove(path);
}

}  // namespace
}  // namespace morvantis::testing
