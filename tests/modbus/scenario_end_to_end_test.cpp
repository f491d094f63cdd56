// The panel module in the scenario driver, its PLC variables from a Modbus
// server through the example tag map: what the operator sees and writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "channel_harness.h"
#include "server_process.h"

namespace morvantis {
namespace {

using testing::ServerProcess;
namespace fs = std::filesystem;

// morvantis-scenario as a child process whose output is read as it comes.
class DriverProcess {
 public:
  explicit DriverProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~DriverProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // Lines up to and including the first that starts with `prefix`.
  std::vector<std::string> upTo(const std::string& prefix) {
    std::vector<std::string> lines;
    for (;;) {
      std::string line = readLine();
      lines.push_back(line);
      if (line.rfind(prefix, 0) == 0) return lines;
    }
  }
  // Everything up to the end, and the exit status.
  int finish(std::vector<std::string>& rest) {
    try {
      for (;;) rest.push_back(readLine());
    } catch (const std::runtime_error&) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string readLine() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() > end)
        throw std::runtime_error("the driver printed nothing more");
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("end of the driver's output");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// The example tag map's machine M1 on the test's server, polled briskly.
std::string exampleMapFor(int port) {
  std::ifstream in(MORVANTIS_EXAMPLE_MAP);
  nlohmann::json map = nlohmann::json::parse(in);
  nlohmann::json plcs = nlohmann::json::array(), tags = nlohmann::json::array();
  for (auto plc : map["plcs"])
    if (plc["name"] == "M1") {
      plc["port"] = port;
      plc["poll_ms"] = 50;
      plc["timeout_ms"] = 300;
      plc["reconnect_max_ms"] = 300;
      plcs.push_back(plc);
    }
  for (const auto& tag : map["tags"])
    if (tag["var"].get<std::string>().rfind("Ch1.M1_", 0) == 0) tags.push_back(tag);
  map["plcs"] = plcs;
  map["tags"] = tags;
  return testing::writeFile("line-m1.json", map.dump(2));
}

std::string exampleTree() {
  fs::path root = fs::path(testing::writeFile("tree-marker", "")).parent_path() / "line";
  fs::remove_all(root);
  fs::copy(MORVANTIS_EXAMPLE_TREE, root, fs::copy_options::recursive);
  return root.string();
}

const char* kHmi = R"(set "Ch-1.intern<.ocxname>" ""
set "parameter<.aufloesung>" 1280
set "Ch-1.param_client<.arabisch>" false
set "Ch-1.intern<.aktuelle_maschine>" 1
set "parameter<.maschinenbez_1>" "M1"
set "Ch-1.intern<.passwort>" 3
set "parameter<.kurven_anzahl_1>" 7
set "parameter<.maschinenanzahl>" 2
)";

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}
bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string status(const std::string& member) {
  return "Ch1.M1_T_status<.mM1" + member;
}

TEST(ModbusEndToEnd, PanelShowsWritesAndMarksWhatThePlcHolds) {
  ServerProcess server(200);
  server.set("hr", 0, {18, 52, 1, 128, 4, 0});
  server.set("hr", 10, {1, 2, 3, 4, 5, 6});

  // Each `wait until` holds the driver until what the test changes at the
  // server after the line before it has reached the runtime; the driver
  // prints as it goes.
  std::string script = std::string(kHmi) + R"(create
show
print EingangIstwert(1).Caption
print EingangIstwert(2).Caption
print EingangIstwert(3).Caption
print AusgangIstwert(3).Caption
print EingangRechts(0).Picture
print EingangRechts(2).Picture
print Sollwert(6).Wert
wait until "Ch1.M1_T_status<.mM1_st_ein_ist_2>" = 53
print EingangIstwert(2).Caption
print EingangIstwert(3).Caption
print EingangRechts(0).Picture
print EingangRechts(2).Picture
mousedown Sollwert(1)
mask type 50
mask enter
key 10
print Sollwert(1).Wert
wait until "Ch1.M1_T_status<.mM1_st_ein_kon_1>" = true
print EingangIstwert(1).Caption
print EingangIstwert(3).Caption
print AusgangIstwert(2).Caption
print EingangLinks(4).Picture
mousedown Sollwert(2)
mask type 77
mask enter
key 11
mousedown Sollwert(3)
mask type 88
mask enter
key 10
print Sollwert(3).Wert
wait until "Ch1.M1_T_status<.mM1_st_ein_ist_1>" = 19
wait until "Ch1.M1_T_status<.mM1_st_ein_kon_1>" = false
print EingangIstwert(1).Caption
print EingangIstwert(3).Caption
print EingangLinks(4).Picture
print shared.fehlerAnzahl
)";
  DriverProcess driver({MORVANTIS_SCENARIO, "--root", exampleTree(), "--channel",
                        exampleMapFor(server.port()), testing::writeFile("e2e.scn", script)});

  // What the PLC holds, through the panel's labels and bit pictures.
  auto shown = driver.upTo("Sollwert(6).Wert");
  EXPECT_TRUE(has(shown, R"(EingangIstwert(1).Caption = "18")")) << join(shown);
  EXPECT_TRUE(has(shown, R"(EingangIstwert(2).Caption = "52")"));
  EXPECT_TRUE(has(shown, R"(EingangIstwert(3).Caption = "4660")"));
  EXPECT_TRUE(has(shown, R"(AusgangIstwert(3).Caption = "384")"));
  EXPECT_TRUE(has(shown, R"(EingangRechts(0).Picture = "Morvantis\\Morvantis_0_1280.gif")"));
  EXPECT_TRUE(has(shown, R"(EingangRechts(2).Picture = "Morvantis\\Morvantis_1_1280.gif")"));
  EXPECT_TRUE(has(shown, "Sollwert(6).Wert = 6"));

  // A register changed at the server reaches the label and the bits.
  server.set("hr", 1, {53});
  auto changed = driver.upTo("EingangRechts(2).Picture");
  EXPECT_TRUE(has(changed, R"(EingangIstwert(2).Caption = "53")")) << join(changed);
  EXPECT_TRUE(has(changed, R"(EingangIstwert(3).Caption = "4661")"));
  EXPECT_TRUE(has(changed, R"(EingangRechts(0).Picture = "Morvantis\\Morvantis_1_1280.gif")"));

  // OK writes all six set values into the server's registers, in order.
  auto written = driver.upTo("Sollwert(1).Wert");
  EXPECT_EQ(server.writes(), (std::vector<std::string>{"hr 10 50", "hr 11 2", "hr 12 3", "hr 13 4",
                                                       "hr 14 5", "hr 15 6"}))
      << join(written);
  EXPECT_EQ(server.get("hr", 10, 6), (std::vector<int>{50, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(has(written, "write \"" + status("_st_ein_soll_1>") + "\" 50"));

  // The server stops: the flags turn True, the labels show "xxx", reads
  // (ESC reloads the set values) and writes (OK) fail and are reported.
  server.down();
  auto lost = driver.upTo("Sollwert(3).Wert");
  EXPECT_TRUE(has(lost, R"(EingangIstwert(1).Caption = "xxx")")) << join(lost);
  EXPECT_TRUE(has(lost, R"(EingangIstwert(3).Caption = "xxxxx")"));
  EXPECT_TRUE(has(lost, R"(AusgangIstwert(2).Caption = "xxx")"));
  EXPECT_TRUE(has(lost, R"(EingangLinks(4).Picture = "Morvantis\\Morvantis_01_1280.gif")"));
  int readReports = 0, writeReports = 0, written_ = 0;
  for (const auto& l : lost) {
    readReports += l.rfind("report WerteLesen", 0) == 0 && l.find("PLC M1") != std::string::npos;
    writeReports +=
        l.rfind("report WerteSchreiben", 0) == 0 && l.find("PLC M1") != std::string::npos;
    written_ += l.rfind("write \"Ch1.", 0) == 0;
  }
  EXPECT_EQ(readReports, 6) << join(lost);
  EXPECT_EQ(writeReports, 6);
  EXPECT_EQ(written_, 0);
  // The field keeps the operator's value; nothing is waiting to be sent.
  EXPECT_TRUE(has(lost, "Sollwert(3).Wert = 88"));

  // The server is back: values return; the failed write never arrives.
  server.set("hr", 0, {19});
  server.up();
  std::vector<std::string> back;
  EXPECT_EQ(driver.finish(back), 0);
  EXPECT_TRUE(has(back, R"(EingangIstwert(1).Caption = "19")")) << join(back);
  EXPECT_TRUE(has(back, R"(EingangIstwert(3).Caption = "4917")"));
  EXPECT_TRUE(has(back, R"(EingangLinks(4).Picture = "Morvantis\\Morvantis_1_1280.gif")"));
  EXPECT_EQ(server.writes().size(), 6u);
  EXPECT_EQ(server.get("hr", 10, 6), (std::vector<int>{50, 2, 3, 4, 5, 6}));
}

// With --follow the driver's set-point fields follow the PLC as a
// station's do; without it (above) they keep the panel's letter.
TEST(ModbusEndToEnd, FollowingFieldsShowThePlcAndOkAsksAboutAnEditedFieldChangedThere) {
  ServerProcess server(200);
  server.set("hr", 10, {1, 2, 3, 4, 5, 6});
  std::string script = std::string(kHmi) + R"(create
show
print Sollwert(2).Wert
wait until "Ch1.M1_T_status<.mM1_st_ein_soll_2>" = 22
print Sollwert(2).Wert
mousedown Sollwert(1)
mask type 50
mask enter
print Sollwert(1).Wert
wait until "Ch1.M1_T_status<.mM1_st_ein_soll_1>" = 99
wait until "Ch1.M1_T_status<.mM1_st_aus_soll_1>" = 33
print Sollwert(3).Wert
print Sollwert(1).Wert
key 10
print Sollwert(1).Wert
answer mine
mousedown Sollwert(1)
mask type 51
mask enter
print Sollwert(1).Wert
wait until "Ch1.M1_T_status<.mM1_st_ein_soll_1>" = 98
key 10
print Sollwert(1).Wert
)";
  DriverProcess driver({MORVANTIS_SCENARIO, "--follow", "--root", exampleTree(), "--channel",
                        exampleMapFor(server.port()), testing::writeFile("follow.scn", script)});

  auto idle = driver.upTo("Sollwert(2).Wert");
  EXPECT_TRUE(has(idle, "Sollwert(2).Wert = 2")) << join(idle);
  // Another writer changes set value 2: the idle field shows it.
  server.set("hr", 11, {22});
  auto followed = driver.upTo("Sollwert(2).Wert");
  EXPECT_EQ(followed.back(), "Sollwert(2).Wert = 22") << join(followed);

  // Field 1 edited; meanwhile set values 1 and 3 change at the PLC.
  auto edited = driver.upTo("Sollwert(1).Wert");
  EXPECT_EQ(edited.back(), "Sollwert(1).Wert = 50") << join(edited);
  server.set("hr", 10, {99});
  server.set("hr", 12, {33});
  auto asked = driver.upTo("Sollwert(1).Wert");
  EXPECT_TRUE(has(asked, "Sollwert(3).Wert = 33")) << join(asked);  // untouched: follows
  EXPECT_TRUE(has(asked, "Sollwert(1).Wert = 50")) << join(asked);  // edited: waits
  // OK asks; by default the PLC's value stands, and all six are written.
  auto kept = driver.upTo("Sollwert(1).Wert");
  EXPECT_TRUE(has(kept, "question Sollwert(1) plc=99 mine=50 -> plc")) << join(kept);
  EXPECT_EQ(kept.back(), "Sollwert(1).Wert = 99");
  std::vector<std::string> writes = server.writes();
  EXPECT_EQ(writes, (std::vector<std::string>{"hr 10 99", "hr 11 22", "hr 12 33", "hr 13 4",
                                              "hr 14 5", "hr 15 6"}));

  // Answered with the operator's: 51 goes over the PLC's 98.
  driver.upTo("Sollwert(1).Wert");
  server.set("hr", 10, {98});
  std::vector<std::string> rest;
  EXPECT_EQ(driver.finish(rest), 0);
  EXPECT_TRUE(has(rest, "question Sollwert(1) plc=98 mine=51 -> mine")) << join(rest);
  EXPECT_TRUE(has(rest, "Sollwert(1).Wert = 51"));
  EXPECT_EQ(server.get("hr", 10, 6), (std::vector<int>{51, 22, 33, 4, 5, 6}));
}

TEST(ModbusEndToEnd, DriverRefusesABadTagMapNamingThePlace) {
  std::string map = testing::writeFile(
      "bad-e2e.json", "{\"plcs\": [],\n \"tags\": [{\"var\": \"a\", \"quality_of\": \"b\"}]}");
  DriverProcess driver(
      {MORVANTIS_SCENARIO, "--channel", map, testing::writeFile("empty.scn", "create\n")});
  std::vector<std::string> out;
  EXPECT_EQ(driver.finish(out), 2);
  EXPECT_TRUE(has(out, "morvantis-scenario: " + map +
                           R"(:2:38: quality_of "b" names no tag; expected the var of a tag )"
                           "with a Modbus address"))
      << join(out);
}

// A script with a mistake runs nothing: the driver names the file, the line
// and what was expected there, and exits 1.
TEST(ModbusEndToEnd, DriverRefusesABadScriptNamingItsLine) {
  struct Case {
    const char* script;
    const char* said;  // after "FILE:"
  };
  const Case cases[] = {
      {"# a comment\ncreate\nfly away\n", "3: unknown command 'fly'"},
      {"\nclick Panel\n", "2: no panel here; create one first"},
      {"create\ncreate\n", "2: create of a second panel; destroy the first one before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string script = testing::writeFile("bad-script.scn", c.script);
    DriverProcess driver({MORVANTIS_SCENARIO, script});
    std::vector<std::string> out;
    EXPECT_EQ(driver.finish(out), 1);
    EXPECT_TRUE(has(out, script + ":" + c.said)) << join(out);
  }
}

}  // namespace
}  // namespace morvantis
