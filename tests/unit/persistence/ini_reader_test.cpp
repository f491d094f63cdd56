#include "persistence/ini_reader.h"

#include <gtest/gtest.h>

#include "panel/module_state.h"
#include "persistence_fixture.h"

namespace morvantis::test {
namespace {

class IniReaderTest : public ::testing::Test {
 protected:
  IniReaderTest() : t(tree.root.string()) {}

  IniReader& ini() { return modul().ini; }
  // Writes the file and opens it by its name in the tree, as activation does.
  bool open(const std::string& bytes) {
    tree.write("Morvantis/Morvantis.ini", bytes);
    return ini().OpenIni("Morvantis\\Morvantis.ini", true, false);
  }

  TempTree tree;
  TestHost t;
};

struct Lookup {
  const char* file;
  const char* section;
  const char* entry;
  const char* value;  // nullptr: not found
};

// The file format, one look-up each.
const Lookup kLookups[] = {
    {"[Machine1]\nF1=a\n", "Machine1", "F1", "a"},
    {"[MACHINE3]\nF1=a\n", "Machine3", "F1", "a"},                      // section in other case
    {"[Machine1]\nf1=low\n", "Machine1", "F1", "low"},                  // entry in other case
    {"[Machine1]\nF10=x\n", "Machine1", "F1", nullptr},                 // longer name
    {"[Machine1]\nF1 =x\n", "Machine1", "F1", nullptr},                 // blank before '='
    {"[Machine1]\n F1=x\n", "Machine1", "F1", nullptr},                 // blank before the name
    {"[Machine1] \nF1=x\n", "Machine1", "F1", nullptr},                 // blank after ']'
    {" [Machine1]\nF1=x\n", "Machine1", "F1", nullptr},                 // indented header
    {"[Machine1]\nF1= a=b \"q\" \n", "Machine1", "F1", " a=b \"q\" "},  // value verbatim
    {"[Machine1]\nF1=\n", "Machine1", "F1", ""},                        // empty value is a hit
    {"F1=before\n[Machine1]\n", "Machine1", "F1", nullptr},             // before the first header
    {"F1=before\n", "", "F1", nullptr},
    {"[Machine1]\n[broken\nF1=x\n", "Machine1", "F1", nullptr},  // '[' ends the section
    {"[Machine1]\nF1=first\n[Machine1]\nF2=second\n", "Machine1", "F2",
     nullptr},                                                         // first header wins
    {"[Machine1]\nF1=first\nF1=second\n", "Machine1", "F1", "first"},  // first entry wins
    {"[Machine1]\n;F1=x\n\nF1=y\n", "Machine1", "F1", "y"},            // no comment syntax
    {"[A]\nF1=a\n[B]\nF1=b\n", "B", "F1", "b"},
    {"[A]\r\nF1=crlf\r\n", "A", "F1", "crlf"},
    {"[A]\rF1=cr\rF2=x", "A", "F1", "cr"},  // CR alone, no last line end
    {"[A]\n\rF1=mixed\n", "A", "F1", "mixed"},
    {"[A]\nF1=grün ✓\n", "A", "F1", "grün ✓"},          // UTF-8 passes through
    {"[\xC3\xA4]\nF1=x\n", "\xC3\x84", "F1", nullptr},  // only ASCII letters fold
    {"[A]\nF1=x", "A", "F1", "x"},
    {"", "A", "F1", nullptr},
};

TEST_F(IniReaderTest, FindsEntriesByTheFormatRules) {
  for (const auto& c : kLookups) {
    SCOPED_TRACE(testing::Message() << "file: " << c.file << " [" << c.section << "] " << c.entry);
    ASSERT_TRUE(open(c.file));
    t.rec.messages.clear();
    EXPECT_EQ(ini().InputIniString(c.section, c.entry, true), c.value ? c.value : "");
    EXPECT_EQ(t.rec.messages.size(), c.value ? 0u : 1u);
    ini().CloseIni();
  }
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(IniReaderTest, BooleanIsTrueOnlyForTheWordTrue) {
  ASSERT_TRUE(open("[F]\na=TRUE\nb=true\nc=True \nd=1\ne=-1\nf=YES\n"));
  const std::pair<const char*, bool> cases[] = {{"a", true},  {"b", true},  {"c", false},
                                                {"d", false}, {"e", false}, {"f", false},
                                                {"g", false}};
  for (auto [entry, expected] : cases)
    EXPECT_EQ(ini().InputIniBoolean("F", entry, false), expected) << entry;
}

TEST_F(IniReaderTest, MessagesNameTheResolvedFileAndTheRequestAsGiven) {
  EXPECT_TRUE(open("[Footer]\n"));
  ini().InputIniString("Footer", "f3", true);
  ini().CloseIni();
  EXPECT_FALSE(ini().OpenIni("Morvantis\\Missing.ini", true, true));
  const std::string dir = tree.path("Morvantis");
  ASSERT_EQ(t.rec.messages.size(), 2u);
  EXPECT_EQ(t.rec.messages[0],
            "Section [Footer] or Entry 'f3' in file '" + dir + "/Morvantis.ini' not found");
  EXPECT_EQ(t.rec.messages[1], "File '" + dir + "/Missing.ini' not found");
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(IniReaderTest, InUseStateAndStoredLines) {
  ASSERT_TRUE(open("[A]\nk=1\n"));
  EXPECT_TRUE(ini().iniOffen);
  // A second open while in use reads nothing and empties the store.
  EXPECT_FALSE(ini().OpenIni("Morvantis\\Morvantis.ini", true, true));
  EXPECT_EQ(ini().iniAnzahlZeilen, 0);
  EXPECT_EQ(ini().InputIniString("A", "k", false), "");
  EXPECT_TRUE(t.rec.messages.empty());
  ini().CloseIni();
  EXPECT_FALSE(ini().iniOffen);

  ASSERT_TRUE(open("[A]\nk=2\n"));
  ini().CloseIni();
  EXPECT_EQ(ini().InputIniString("A", "k", false), "2");  // after CloseIni, still answers

  // A missing file leaves the reader in use with an empty store, silently.
  EXPECT_FALSE(ini().OpenIni(tree.path("none.ini"), false, false));
  EXPECT_TRUE(ini().iniOffen);
  EXPECT_EQ(ini().iniAnzahlZeilen, 0);
  EXPECT_EQ(ini().InputIniString("A", "k", false), "");
  EXPECT_TRUE(t.rec.messages.empty());
  ini().CloseIni();

  // A folder is a file that cannot be opened.
  EXPECT_FALSE(ini().OpenIni(tree.path("Morvantis"), false, false));
  EXPECT_TRUE(t.rec.reports.empty());
}

TEST_F(IniReaderTest, KeepsNulBytesAndCountsLineEnds) {
  ASSERT_TRUE(open(std::string("[A]\nk=a\0b\n\n\r\n", 13)));
  EXPECT_EQ(ini().iniAnzahlZeilen, 4);
  EXPECT_EQ(ini().InputIniString("A", "k", false), std::string("a\0b", 3));
  ini().CloseIni();
  ASSERT_TRUE(open(""));
  EXPECT_EQ(ini().iniAnzahlZeilen, 0);
}

std::string lines(int n, const std::string& last) {
  std::string s = "[A]\n";
  for (int i = 2; i < n; ++i) s += "x" + std::to_string(i) + "=v\n";
  return s + last + "\n";
}

TEST_F(IniReaderTest, HoldsFiveThousandLinesAndRefusesMore) {
  ASSERT_TRUE(open(lines(5000, "last=here")));
  EXPECT_EQ(ini().iniAnzahlZeilen, 5000);
  EXPECT_EQ(ini().InputIniString("A", "last", false), "here");
  ini().CloseIni();
  EXPECT_TRUE(t.rec.reports.empty());

  EXPECT_FALSE(open(lines(5001, "last=here")));
  auto r = reportsOf(t.rec, "OpenIni");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].description.find("more than 5000 lines"), std::string::npos) << r[0].description;
  EXPECT_EQ(ini().iniAnzahlZeilen, 5000);
  EXPECT_EQ(ini().InputIniString("A", "x2", false), "v");
  EXPECT_EQ(ini().InputIniString("A", "last", false), "");  // line 5001 is not held

  // The reader stays usable.
  ini().CloseIni();
  EXPECT_TRUE(open("[A]\nk=after\n"));
  EXPECT_EQ(ini().InputIniString("A", "k", false), "after");
}

}  // namespace
}  // namespace morvantis::test
