// The station on the plant's bus: a real mosquitto broker of the test's, a
// subscriber of the test's that decodes with the station's decoder and,
// for the payloads it keeps, with Python protobuf as well.
#include <signal.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <fstream>
#include <regex>

#include "northbound/mqtt/station_bus.h"
#include "panel/names.h"
#include "project/station_check.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station/audit/write_journal.h"
#include "station_fixture.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/sparkplug_listener.h"

namespace morvantis::hmi::test {
namespace {

namespace fs = std::filesystem;
using testing::MosquittoBroker;
using testing::SparkplugListener;
using Message = SparkplugListener::Message;

// Reads a metric's value as an integer whether it holds a bool or an int64, so true compares as 1.
// A null pointer throws, which lets a lookup that found no metric fail the test with a message;
// std::get throws as well for a double or a string.
std::int64_t whole(const sparkplug::Metric* m) {
  if (!m) throw std::runtime_error("no such metric");
  if (const auto* b = std::get_if<bool>(&m->value)) return *b;
  return std::get<std::int64_t>(m->value);
}

// Puts a broker, the station and a listening subscriber together for one test. They depend on each
// other in that order: the settings and the listener need the broker's port, and the listener has
// to be there before the station so that its record begins with the station's first birth. Tests
// then drive the simulated PLC with cycle() and judge what the listener recorded, along with the
// station's log and journal.
class BusTest : public StationTest {
 protected:
  void startBus(const std::function<void(MqttSettings&)>& adjust = {},
                MosquittoBroker::Options broker = MosquittoBroker::Options()) {
    broker_ = std::make_unique<MosquittoBroker>(dir_ / "broker", std::move(broker));
    // The port can be asked for only once the broker object exists, so the settings are filled in
    // here and not where they are declared.
    settings_.port = broker_->port();
    settings_.group = "Plant";
    settings_.node = "Station1";
    // Runs after the defaults, so a test's own values win, and before the station copies the
    // settings into its project.
    if (adjust) adjust(settings_);
    // Connected before the station starts; a later subscriber could miss the NBIRTH that tests
    // expect as message 0.
    listener_ = std::make_unique<SparkplugListener>(listenerOptions());
    start([&](Project& p) { p.mqtt = settings_; });
    ASSERT_TRUE(station_->bus());
    // M3's birth is taken as the sign that the opening births are through; tests look up M1's
    // birth right afterwards without waiting for it.
    ASSERT_TRUE(listener_->waitForType("DBIRTH", "M3")) << log();
  }
  // Virtual so that a derived fixture can add its credentials while startBus() stays as it is. It
  // reads the broker's port, so broker_ must be set before the call.
  virtual mqtt::MqttClient::Options listenerOptions() {
    mqtt::MqttClient::Options o;
    o.host = "127.0.0.1";
    o.port = broker_->port();
    o.clientId = "test-host";
    return o;
  }
  // One PLC cycle, taken by the station.
  void cycle() {
    // The step's changes go through the dispatcher's queue. The queue is given time to empty
    // before the pump, so that one cycle's changes are not left mixed with the next one's.
    station_->simulatedPlc()->step();
    waitFor([&] { return station_->host().dispatcher().queued() == 0; });
    station_->pump();
  }
  // Reads the file anew at each call, so a waitFor() on it sees lines added meanwhile. A log that
  // does not exist yet gives an empty string.
  std::string log() const {
    std::ifstream in(dir_ / "errors.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The Python decoding of the payloads given, one JSON object each.
  std::vector<QJsonObject> python(const std::vector<Message>& ms) {
    // The payload files are passed in the order of the messages, and callers match result i to
    // message i. A failing script is reported here without stopping, so callers have to check the
    // number of objects before they index them.
    QStringList args{MORVANTIS_SPARKPLUG_DECODE, "--proto", MORVANTIS_SPARKPLUG_PROTO, "--work",
                     QString::fromStdString((dir_ / "py").string())};
    fs::create_directories(dir_ / "py");
    for (std::size_t i = 0; i < ms.size(); ++i) {
      fs::path f = dir_ / "py" / ("payload" + std::to_string(i) + ".bin");
      // The temporary stream is closed at the end of this statement, so the payload is completely
      // on disk before Python opens it. Binary mode keeps the bytes as they came.
      std::ofstream(f, std::ios::binary) << ms[i].bytes;
      args << QString::fromStdString(f.string());
    }
    QProcess py;
    py.start(MORVANTIS_PYTHON, args);
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    std::vector<QJsonObject> out;
    for (const QByteArray& line : py.readAllStandardOutput().split('\n'))
      if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
    return out;
  }
  // Every message after the node's birth carries the next seq, 255 wrapping to 0.
  static void expectSequence(const std::vector<Message>& ms) {
    // Holds the seq of the message before, and stays empty until the first one that counts, so a
    // list may also begin in the middle of a run. An NBIRTH must carry 0 and restarts the count;
    // after 255 the next is (255 + 1) % 256 = 0. An NDEATH is skipped and leaves the count as it
    // was.
    std::optional<std::uint64_t> last;
    for (const Message& m : ms) {
      if (m.type() == "NDEATH") continue;
      ASSERT_TRUE(m.payload.seq) << m.topic;
      if (m.type() == "NBIRTH") {
        EXPECT_EQ(*m.payload.seq, 0u);
      } else if (last) {
        EXPECT_EQ(*m.payload.seq, (*last + 1) % 256) << m.topic;
      }
      last = m.payload.seq;
    }
  }
  // Gives spBv1.0/Plant/NCMD/Station1 for the node and spBv1.0/Plant/DCMD/Station1/M1 for a
  // machine. Group and node are spelled out here and must match those set in startBus().
  std::string topic(const char* type, const std::string& device = {}) const {
    std::string t = "spBv1.0/Plant/" + std::string(type) + "/Station1";
    return device.empty() ? t : t + "/" + device;
  }

  MqttSettings settings_;
  // Declared before the listener because members are destroyed in reverse order: the listener goes
  // while its broker still runs.
  std::unique_ptr<MosquittoBroker> broker_;
  std::unique_ptr<SparkplugListener> listener_;
};

TEST_F(BusTest, TheNodeIsBornFirstEachMachineWithEveryMetricAndAChangedBitFollowsAsData) {
  startBus();
  std::vector<Message> ms = listener_->messages();
  ASSERT_FALSE(ms.empty());
  EXPECT_EQ(ms[0].type(), "NBIRTH");
  EXPECT_EQ(whole(ms[0].payload.metric("bdSeq")), 0);
  EXPECT_EQ(whole(ms[0].payload.metric("Node Control/Rebirth")), 0);

  // A copy, not a reference: ms is assigned again further down, while birth and sv1 go on pointing
  // into this message.
  const Message m1 = ms[static_cast<std::size_t>(listener_->find("DBIRTH", "M1"))];
  const sparkplug::Payload& birth = m1.payload;
  // 6 status bytes with 8 bits each, 6 set values, 20 cams, the link, M1's alarms.
  std::size_t alarms = 0;
  // Counted from the project's own rules, so that a changed alarm list does not break the expected
  // number of metrics.
  for (const AlarmRule& a : station_->project().alarms)
    if (machineOfVar(a.var, {"M1", "M2", "M3"}) == "M1") ++alarms;
  // A status byte makes nine metrics, itself and its eight bits, so the sum is 54 + 6 + 20 + 3 =
  // 83 plus the alarms.
  EXPECT_EQ(birth.metrics.size(), 6u * 9 + 6 + 20 + 3 + alarms);
  for (const char* name : {"Inputs/Byte 1", "Inputs/Byte 2/Bit 4", "Outputs/Byte 2/Bit 7",
                           "Flags/Byte 1", "Cams/20", "Link/Online", "Link/PLC"})
    EXPECT_TRUE(birth.metric(name)) << name;
  const sparkplug::Metric* sv1 = birth.metric("Set values/1");
  ASSERT_TRUE(sv1);
  EXPECT_EQ(whole(sv1), 100);
  // The limits travel with the birth as properties. They are the same 10 and 200 that a refused
  // command names in the journal.
  EXPECT_EQ(std::get<double>(sv1->property("engLow")->value), 10);
  EXPECT_EQ(std::get<double>(sv1->property("engHigh")->value), 200);
  EXPECT_EQ(whole(birth.metric("Link/Online")), 1);
  EXPECT_EQ(std::get<std::string>(birth.metric("Alarms/1")->property("Text")->value),
            "M1: Motor \u00fcberlastet");
  EXPECT_EQ(std::get<std::int64_t>(birth.metric("Inputs/Byte 1")->property("Quality")->value), 192);

  // Within two PLC cycles the part passes the next light barrier.
  const std::int64_t before = whole(birth.metric("Inputs/Byte 1"));
  // Taken before the line moves, so that the searches below pass over everything sent up to now.
  const std::size_t seen = listener_->count();
  auto carriesByte = [](const Message& m) {
    return m.type() == "DDATA" && m.device() == "M1" && m.payload.metric("Inputs/Byte 1");
  };
  // Four cycles, twice what the change needs.
  for (int i = 0; i < 4; ++i) cycle();
  ASSERT_TRUE(listener_->waitFor([&](const std::vector<Message>& all) {
    return std::any_of(all.begin() + static_cast<long>(seen), all.end(), carriesByte);
  })) << log();
  ms = listener_->messages();
  // Dereferencing is allowed because the wait above has already seen such a message. data and byte
  // point into ms from here on, so ms must not be assigned again in this test.
  const Message& data = *std::find_if(ms.begin() + static_cast<long>(seen), ms.end(), carriesByte);
  const sparkplug::Metric* byte = nullptr;
  // Runs to the end without a break: if the message carries the byte more than once, the last
  // entry counts.
  for (const auto& m : data.payload.metrics)
    if (m.name == "Inputs/Byte 1") byte = &m;
  ASSERT_TRUE(byte);
  EXPECT_NE(whole(byte), before);
  EXPECT_FALSE(byte->historical);
  // A bit that changed with it comes along, in that message or one right
  // after it: the byte and its bits reach the publisher one by one.
  const std::int64_t after = whole(byte);
  // True once each bit that differs between the two values has been sent on its own. With before 1
  // and after 2 the XOR is 3, so bits 0 and 1 are both required and the other six are passed over.
  // The messages are searched from seen on, since a bit may come in a different message than its
  // byte.
  auto bitsSent = [&](const std::vector<Message>& all) {
    for (int bit = 0; bit < 8; ++bit) {
      if (!(((after ^ before) >> bit) & 1)) continue;
      bool sent = false;
      for (auto m = all.begin() + static_cast<long>(seen); m != all.end() && !sent; ++m)
        if (m->type() == "DDATA" && m->device() == "M1")
          sent = m->payload.metric("Inputs/Byte 1/Bit " + std::to_string(bit)) != nullptr;
      if (!sent) return false;
    }
    return true;
  };
  EXPECT_TRUE(listener_->waitFor(bitsSent)) << log();
  expectSequence(ms);

  // The same bytes read by Python protobuf from the .proto alone.
  std::vector<Message> kept{ms[0], m1, data};
  // One message of each kind the station has sent so far: node birth, machine birth and data.
  std::vector<QJsonObject> py = python(kept);
  ASSERT_EQ(py.size(), 3u);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const sparkplug::Payload& own = kept[i].payload;
    EXPECT_EQ(py[i]["seq"].toInteger(), static_cast<qint64>(*own.seq));
    QJsonArray metrics = py[i]["metrics"].toArray();
    ASSERT_EQ(static_cast<std::size_t>(metrics.size()), own.metrics.size());
    for (std::size_t j = 0; j < own.metrics.size(); ++j) {
      QJsonObject m = metrics[static_cast<int>(j)].toObject();
      EXPECT_EQ(m["name"].toString().toStdString(), own.metrics[j].name);
      EXPECT_EQ(m["datatype"].toInt(), static_cast<int>(own.metrics[j].type));
      // Text metrics are left out because whole() throws on a string. For the others toVariant()
      // evens out how JSON wrote the value: a true becomes 1, just as whole() makes it.
      if (own.metrics[j].type != sparkplug::DataType::String) {
        EXPECT_EQ(m["value"].toVariant().toLongLong(), whole(&own.metrics[j]))
            << own.metrics[j].name;
      }
    }
  }
}

TEST_F(BusTest, SeqWrapsAfter255AndARebirthStartsAgainAtZeroWithTheSameBdSeq) {
  // One round of seq takes 256 messages, 0 to 255, so the 300 gathered below are sure to go past
  // the wrap.
  startBus();
  while (listener_->count() < 300) cycle();
  listener_->waitFor([](const auto& ms) { return ms.size() >= 300; });
  std::vector<Message> ms = listener_->messages();
  expectSequence(ms);
  // Looked for separately because expectSequence() is also content with a list that never gets as
  // far as 255.
  bool wrapped = false;
  for (std::size_t i = 1; i < ms.size(); ++i)
    wrapped = wrapped || (ms[i - 1].payload.seq == 255u && ms[i].payload.seq == 0u);
  EXPECT_TRUE(wrapped);

  sparkplug::Payload rebirth;
  sparkplug::Metric m;
  m.name = "Node Control/Rebirth";
  m.type = sparkplug::DataType::Boolean;
  m.value = true;
  rebirth.metrics.push_back(m);
  // Without this mark the waits below would be met at once by the births from the start.
  const std::size_t seen = listener_->count();
  listener_->send(topic("NCMD"), rebirth);
  ASSERT_TRUE(listener_->waitForType("NBIRTH", {}, seen));
  ASSERT_TRUE(listener_->waitForType("DBIRTH", "M3", seen));
  ms = listener_->messages();
  const Message& again = ms[static_cast<std::size_t>(listener_->find("NBIRTH", {}, seen))];
  EXPECT_EQ(*again.payload.seq, 0u);
  // The connection to the broker was never lost, so bdSeq stays 0; a new connection raises it, as
  // the test with the broker away shows.
  EXPECT_EQ(whole(again.payload.metric("bdSeq")), 0);
}

TEST_F(BusTest, APlcLinkLostIsTheMachinesDeathAndItsReturnARebirth) {
  startBus();
  std::size_t seen = listener_->count();
  // Links count from 0, so index 1 is M2.
  station_->simulatedPlc()->setLinkDown(1, true);
  station_->pump();
  ASSERT_TRUE(listener_->waitForType("DDEATH", "M2", seen)) << log();
  // Nothing of M2 is data while it is dead.
  for (int i = 0; i < 3; ++i) cycle();
  // Marked again after the death, so that M2's birth from the start is not mistaken for its
  // return.
  seen = listener_->count();
  station_->simulatedPlc()->setLinkDown(1, false);
  station_->pump();
  ASSERT_TRUE(listener_->waitForType("DBIRTH", "M2", seen));
  std::vector<Message> ms = listener_->messages();
  int death = listener_->find("DDEATH", "M2");
  int birth = listener_->find("DBIRTH", "M2", seen);
  // Checks the messages strictly between the death and the new birth. Other machines may send data
  // there, M2 may not.
  for (int i = death + 1; i < birth; ++i)
    EXPECT_FALSE(ms[static_cast<std::size_t>(i)].type() == "DDATA" &&
                 ms[static_cast<std::size_t>(i)].device() == "M2");
  EXPECT_EQ(whole(ms[static_cast<std::size_t>(birth)].payload.metric("Link/Online")), 1);
  // A machine's death and birth take the next seq like data does; only a node birth goes back to
  // 0.
  expectSequence(ms);
}

TEST_F(BusTest, ChangesWhileTheBrokerIsAwayArriveAsHistoricalDataAfterTheNextBirth) {
  // Kept small so that the cycles below overflow it.
  startBus([](MqttSettings& s) { s.buffer = 100; });
  broker_->stop();
  // The station notices the broker gone before the line moves on.
  waitFor([&] { return log().find("was lost") != std::string::npos; });
  // These cycles have to produce more than 100 changes, or nothing would be dropped and the log
  // line awaited at the end would not come.
  for (int i = 0; i < 60; ++i) cycle();
  // The station still has the port it was given in startBus(), so the broker has to come back on
  // that same port.
  broker_->start();
  // The old listener goes first because both use the client id test-host, and a broker drops a
  // client when another connects under its id. The new one also starts with an empty record, so
  // message 0 below is the birth after the return.
  listener_.reset();
  listener_ = std::make_unique<SparkplugListener>(listenerOptions());
  // The station's next try comes after its back-off, on its clock.
  for (int i = 0; i < 50 && listener_->find("NBIRTH") < 0; ++i) {
    // Each round moves the station's clock by one second but waits at most 200 ms of real time, so
    // a back-off of up to 50 seconds is covered in about 10.
    clock_.advance(std::chrono::seconds(1));
    listener_->waitForType("NBIRTH", {}, 0, std::chrono::milliseconds(200));
  }
  auto historical = [](const std::vector<Message>& ms) {
    std::size_t n = 0;
    for (const Message& m : ms)
      for (const auto& metric : m.payload.metrics) n += metric.historical;
    return n;
  };
  // Bounded at 100 kept; the rest were dropped and that is said.
  ASSERT_TRUE(listener_->waitFor([&](const std::vector<Message>& ms) {
    return historical(ms) >= 100;
  })) << log();
  std::vector<Message> ms = listener_->messages();
  ASSERT_EQ(ms[0].type(), "NBIRTH");
  // The second connection to the broker counts one up from the 0 of the first.
  EXPECT_EQ(whole(ms[0].payload.metric("bdSeq")), 1);
  int firstData = listener_->find("DDATA");
  for (int i = 0; i < firstData; ++i) EXPECT_NE(ms[static_cast<std::size_t>(i)].type(), "DDATA");
  // The wait above is content with 100 or more; this demands that the bound was kept exactly.
  EXPECT_EQ(historical(ms), 100u);
  EXPECT_TRUE(waitFor([&] {
    return log().find("changes were dropped while the broker was away") != std::string::npos;
  }));
  expectSequence(ms);
}

// A set value from the bus meets the keypad's rules at the configured level.
TEST_F(BusTest, ADcmdIsWrittenOnlyWithinTheKeypadsRulesAndEveryOutcomeIsJournalled) {
  startBus([](MqttSettings& s) {
    s.commands = true;
    s.commandLevel = 2;
  });
  struct Case {
    const char* metric;
    std::int64_t value;
    const char* result;  // start of the journal's result
  };
  // The level is 2. 150 lies within 10 to 200 and is taken, 250 and 5 fall outside on either side,
  // and set value 5 is refused for its level whatever the number.
  const Case cases[] = {
      {"Set values/1", 150, "OK"},
      {"Set values/1", 250, "refused: outside the limits 10 .. 200"},
      {"Set values/1", 5, "refused: outside the limits 10 .. 200"},
      {"Set values/5", 100, "refused: set value 5 needs level 5"},
  };
  for (const Case& c : cases) {
    sparkplug::Payload cmd;
    sparkplug::Metric m;
    m.name = c.metric;
    m.type = sparkplug::DataType::Int32;
    m.value = c.value;
    cmd.metrics.push_back(m);
    // A row is written for refusals too, so a growing row count tells that the command has been
    // dealt with. Waiting for it before the next command makes the last row the one that belongs
    // to this case.
    auto rowsNow = [&] { return (*station_->host().journal()->rows()).size(); };
    const std::size_t before = rowsNow();
    listener_->send(topic("DCMD", "M1"), cmd);
    ASSERT_TRUE(waitFor([&] { return rowsNow() > before; })) << c.metric << " " << log();
    WriteJournal::Row row = (*station_->host().journal()->rows()).back();
    // rfind from position 0 is a test for the beginning only, so the journal may add more after
    // the expected words.
    EXPECT_EQ(row.entry.result.rfind(c.result, 0), 0u) << row.entry.result;
    EXPECT_EQ(row.entry.user, "mqtt " + settings_.address());
    EXPECT_EQ(row.entry.passwordLevel, "2");
    EXPECT_EQ(row.entry.value, std::to_string(c.value));
  }
  // Only what was taken reached the PLC.
  EXPECT_EQ(station_->simulatedPlc()->plcValue(names::sollwert("M1", 1)).toInt32(), 150);
  // Still 120 and not the 100 that was asked for.
  EXPECT_EQ(station_->simulatedPlc()->plcValue(names::sollwert("M1", 5)).toInt32(), 120);
  // Anything but a set value is refused and said.
  sparkplug::Payload other;
  sparkplug::Metric bit;
  bit.name = "Inputs/Byte 1/Bit 0";
  bit.type = sparkplug::DataType::Boolean;
  bit.value = true;
  other.metrics.push_back(bit);
  listener_->send(topic("DCMD", "M1"), other);
  ASSERT_TRUE(
      waitFor([&] { return log().find("only set values are written") != std::string::npos; }));
}

TEST_F(BusTest, CommandsAreOffUnlessTheProjectTurnsThemOn) {
  startBus();
  sparkplug::Payload cmd;
  sparkplug::Metric m;
  m.name = "Set values/1";
  m.type = sparkplug::DataType::Int32;
  // Spelled as std::int64_t so that the variant takes the alternative whole() reads. The value 150
  // would be within the limits, so nothing but the switch stands in its way.
  m.value = std::int64_t{150};
  cmd.metrics.push_back(m);
  listener_->send(topic("DCMD", "M1"), cmd);
  ASSERT_TRUE(
      waitFor([&] { return log().find("commands from the bus are off") != std::string::npos; }));
  // Checked after the refusal is in the log; earlier, an unchanged value could just mean that the
  // command had not arrived yet.
  EXPECT_EQ(station_->simulatedPlc()->plcValue(names::sollwert("M1", 1)).toInt32(), 100);
}

// The station as its own process, killed: the broker tells its death.
TEST_F(BusTest, AStationKilledDiesOnTheBusWithItsBirthsBdSeq) {
  // startBus() is not used because it would run the station inside the test's own process, which
  // could not be killed without ending the test.
  broker_ = std::make_unique<MosquittoBroker>(dir_ / "broker");
  listener_ = std::make_unique<SparkplugListener>(listenerOptions());
  std::ifstream in(dir_ / "line.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::string tree = "\"tree\": \"tree\",";
  // Puts the bus settings right behind the tree entry. This relies on line.json spelling that
  // entry exactly so: if it is not found, replace() throws.
  text.replace(text.find(tree), tree.size(),
               tree + " \"mqtt\": { \"broker\": \"" + broker_->address() +
                   "\", \"sparkplug\": { \"group\": \"Plant\", \"node\": \"Station1\" } },");
  std::ofstream(dir_ / "bus.json") << text;
  QProcess hmi;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The station's state files go into the test's directory and not into the user's own.
  env.insert("XDG_STATE_HOME", QString::fromStdString((dir_ / "state").string()));
  hmi.setProcessEnvironment(env);
  hmi.start(MORVANTIS_HMI, {QString::fromStdString((dir_ / "bus.json").string())});
  ASSERT_TRUE(hmi.waitForStarted());
  ASSERT_TRUE(listener_->waitForType("NBIRTH", {}, 0, std::chrono::seconds(30)))
      << hmi.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(hmi.processId()), SIGKILL);
  hmi.waitForFinished();
  // SIGKILL leaves the process no chance to say goodbye, so this message can only be the will it
  // left with the broker when it connected.
  ASSERT_TRUE(listener_->waitForType("NDEATH", {}, 0, std::chrono::seconds(30)));
  std::vector<Message> ms = listener_->messages();
  const Message& birth = ms[static_cast<std::size_t>(listener_->find("NBIRTH"))];
  const Message& death = ms[static_cast<std::size_t>(listener_->find("NDEATH"))];
  // The same number in both is what lets a subscriber tell which birth a death belongs to.
  EXPECT_EQ(whole(death.payload.metric("bdSeq")), whole(birth.payload.metric("bdSeq")));
}

// TLS with a CA of the test's, the station's own certificate, and a user
// whose password is in a file of its own.
class TlsBusTest : public BusTest {
 protected:
  void SetUp() override {
    // First, because the base fixture provides the directory that everything below is written to.
    BusTest::SetUp();
    const fs::path t = dir_ / "tls";
    fs::create_directories(t);
    // Runs a command inside the tls directory, so the file names in it can stay relative. Its
    // output is discarded; on failure the command itself is shown. The ASSERT leaves only this
    // lambda, not SetUp().
    auto run = [&](const std::string& command) {
      ASSERT_EQ(std::system(("cd " + t.string() + " && " + command + " >/dev/null 2>&1").c_str()),
                0)
          << command;
    };
    std::ofstream(t / "san.ext") << "subjectAltName=IP:127.0.0.1\n";
    // The CA comes first since its key signs the other two. Without -nodes openssl would ask for a
    // passphrase, and nobody is there to type one.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
        "ca.key -out ca.crt -days 2 -subj /CN=TestCA");
    for (std::string who : {"broker", "station"}) {
      run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + who +
          ".key -out " + who + ".csr -subj /CN=" + who);
      run("openssl x509 -req -in " + who + ".csr -CA ca.crt -CAkey ca.key -CAcreateserial -out " +
          who + ".crt -days 2 -extfile san.ext");
    }
    run("mosquitto_passwd -b -c passwd station s3cret-Pw");
    // Ends with a newline, as a file saved in an editor would, while the broker's entry was made
    // without one.
    std::ofstream(t / "station.pw") << "s3cret-Pw\n";
    // Owner only, since the station's check objects to a password file that others can read.
    fs::permissions(t / "station.pw", fs::perms::owner_read | fs::perms::owner_write);
  }
  mqtt::MqttClient::Options listenerOptions() override {
    // Keeps the base's host, port and client id. The listener shares the station's certificate and
    // user, but its own client id lets both be connected at once.
    mqtt::MqttClient::Options o = BusTest::listenerOptions();
    const fs::path t = dir_ / "tls";
    o.caFile = (t / "ca.crt").string();
    o.certFile = (t / "station.crt").string();
    o.keyFile = (t / "station.key").string();
    o.user = "station";
    o.password = "s3cret-Pw";
    return o;
  }
};

TEST_F(TlsBusTest, TheStationPublishesOverTlsWithItsCertificateAndPassword) {
  const fs::path t = dir_ / "tls";
  MosquittoBroker::Options b;
  b.tls = {(t / "ca.crt").string(), (t / "broker.crt").string(), (t / "broker.key").string(), true};
  b.passwordFile = (t / "passwd").string();
  startBus(
      [&](MqttSettings& s) {
        s.caFile = (t / "ca.crt").string();
        s.certFile = (t / "station.crt").string();
        s.keyFile = (t / "station.key").string();
        s.user = "station";
        s.passwordFile = (t / "station.pw").string();
      },
      b);
  EXPECT_EQ(listener_->messages()[0].type(), "NBIRTH");
  // The password is nowhere in what the station wrote.
  EXPECT_EQ(log().find("s3cret-Pw"), std::string::npos);
}

// The project's "mqtt" keys, as the station's start and --check read them.
TEST(ProjectFile, TheBusKeysAreCheckedAndAPasswordIsNeverInTheProject) {
  auto dir = fs::temp_directory_path() / "morvantis-project-mqtt";
  // The tree and the language file are really there, so that a case can fail only by its "mqtt"
  // entry.
  fs::create_directories(dir / "tree");
  std::ofstream(dir / "de.json") << "{\"texts\": {}}";
  // Has the frame of a certificate but no content. A case below names it and expects to load, so
  // reading the project does not depend on a usable certificate.
  std::ofstream(dir / "ca.crt") << "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
  std::ofstream(dir / "pw") << "secret\n";
  fs::permissions(dir / "pw", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(dir / "open-pw") << "secret\n";
  fs::permissions(dir / "open-pw", fs::perms::owner_read | fs::perms::others_read);
  auto project = [&](const std::string& mqtt) {
    return "{\n  \"tree\": \"tree\",\n  \"machines\": [ { \"designation\": \"M1\" } ],\n"
           "  \"languages\": { \"de\": \"de.json\" },\n  \"plc\": { \"simulated\": {} },\n"
           "  \"mqtt\": " +
           mqtt + "\n}\n";
  };
  // A valid block shared by most cases, so that each of them gets just one thing wrong.
  const std::string sp = "\"sparkplug\": { \"group\": \"G\", \"node\": \"N\" }";
  struct Case {
    std::string mqtt, error;
  } cases[] = {
      {"{ \"broker\": \"127.0.0.1:1883\", " + sp + " }", ""},
      {"{ \"broker\": \"127.0.0.1\", " + sp + " }",
       ":6: \"broker\": HOST:PORT expected (port 1 to 65535; [ADDRESS]:PORT for IPv6)"},
      {"{ \"broker\": \"h:70000\", " + sp + " }",
       ":6: \"broker\": HOST:PORT expected (port 1 to 65535; [ADDRESS]:PORT for IPv6)"},
      {"{ \"broker\": \"h:1883\", \"sparkplug\": { \"group\": \"G/1\", \"node\": \"N\" } }",
       ":6: \"group\": a name without +, # or / expected"},
      {"{ \"broker\": \"h:1883\", \"sparkplug\": { \"group\": \"G\" } }",
       ":6: \"node\": a text expected"},
      {"{ \"broker\": \"h:1883\", " + sp + ", \"comands\": {} }",
       ":6: unknown key \"comands\"; did you mean \"commands\"?"},
      {"{ \"broker\": \"h:1883\", " + sp + ", \"user\": \"u\", \"password\": \"x\" }",
       ":6: \"password\": the password is not kept in the project; name a file that holds it "
       "with \"password_file\""},
      {"{ \"broker\": \"plant-broker:1883\", " + sp +
           ", \"user\": \"u\", \"password_file\": \"pw\" }",
       ":6: \"password_file\": a password goes to a broker on another computer only over "
       "\"tls\""},
      {"{ \"broker\": \"plant-broker:8883\", " + sp +
           ", \"tls\": { \"ca\": \"ca.crt\" }, \"user\": \"u\", \"password_file\": \"pw\" }",
       ""},
      {"{ \"broker\": \"h:8883\", " + sp +
           ", \"tls\": { \"ca\": \"ca.crt\", \"cert\": \"ca.crt\" } }",
       ":6: \"tls\": the station's \"cert\" and its \"key\", both or neither"},
      {"{ \"broker\": \"h:8883\", " + sp + ", \"tls\": { \"ca\": \"none.crt\" } }",
       ":6: \"ca\": the file " + (dir / "none.crt").string() + " does not exist"},
      {"{ \"broker\": \"h:1883\", " + sp + ", \"commands\": { \"enabled\": true, \"level\": 6 } }",
       ":6: \"level\": a whole number from 0 to 5 expected"},
  };
  for (const auto& c : cases) {
    std::string path = (dir / "project.json").string();
    // Overwrites the file of the case before; the temporary stream is closed by the end of the
    // statement, so loadProject() reads it complete.
    std::ofstream(path) << project(c.mqtt);
    auto load = loadProject(path);
    if (c.error.empty()) {
      EXPECT_TRUE(load) << load.error().text();
    } else {
      // Stops here if the project loads, since there would be no error to read. The comparison
      // below then cuts the column out, turning project.json:6:13: into project.json:6:, and for
      // that the path itself must not contain a colon.
      ASSERT_FALSE(load) << c.mqtt;
      // The line is what the cases name; the column comes with it.
      EXPECT_EQ(std::regex_replace(load.error().text(), std::regex("^([^:]*:6):[0-9]+:"), "$1:"),
                path + c.error);
    }
  }
  // --check also finds a password others may read.
  std::string path = (dir / "project.json").string();
  // A broker on this computer may be given a password without TLS, so the file's permissions are
  // what this project is about.
  std::ofstream(path) << project("{ \"broker\": \"127.0.0.1:1883\", " + sp +
                                 ", \"user\": \"u\", \"password_file\": \"open-pw\" }");
  std::vector<std::string> problems = checkStation(path);
  // Searches for the one message, because the check may have more to say about so small a project.
  EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
    return p == (dir / "open-pw").string() +
                    ": the broker's password is readable by others than its owner (chmod 600 it)";
  }));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvantis::hmi::test
