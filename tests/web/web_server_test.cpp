// The web server's sessions, limits and TLS over real sockets, on a manual
// clock; the browser test covers what a page does with them.
#include "northbound/web/web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSslSocket>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>

#include "station/users/sqlite_user_store.h"
#include "station/users/users.h"
#include "tests/support/manual_clock.h"

namespace morvantis::web {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void application() {
  static int argc = 1;
  static char name[] = "web_server_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

struct Answer {
  int status = 0;
  std::string head, body;
  std::string cookie() const {
    std::smatch m;
    return std::regex_search(head, m, std::regex("morvantis_session=([0-9a-f]*)")) ? m[1].str()
                                                                                   : std::string();
  }
  std::string csrf() const {
    std::smatch m;
    return std::regex_search(body, m, std::regex("\"csrf\":\"([0-9a-f]+)\"")) ? m[1].str()
                                                                              : std::string();
  }
};

Answer parse(const std::string& got) {
  Answer a;
  const auto end = got.find("\r\n\r\n");
  a.head = got.substr(0, end);
  a.body = end == std::string::npos ? std::string() : got.substr(end + 4);
  if (got.size() > 12) a.status = std::atoi(got.substr(9, 3).c_str());
  return a;
}

// One request over plain TCP; the server closes after its answer.
Answer ask(int port, const std::string& text) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(s);
    return {};
  }
  (void)::send(s, text.data(), text.size(), 0);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) got.append(buf, buf + n);
  ::close(s);
  return parse(got);
}

std::string post(int port, const std::string& path, const std::string& body,
                 const std::string& cookie = {}, const std::string& csrf = {}) {
  const std::string origin = "127.0.0.1:" + std::to_string(port);
  return "POST " + path + " HTTP/1.1\r\nHost: " + origin + "\r\nOrigin: http://" + origin +
         "\r\nContent-Type: application/json\r\n" +
         (cookie.empty() ? "" : "Cookie: morvantis_session=" + cookie + "\r\n") +
         (csrf.empty() ? "" : "X-CSRF-Token: " + csrf + "\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    dir_ = fs::temp_directory_path() /
           ("morvantis-web-server-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    users_ = (dir_ / "users.db").string();
    auto store = SqliteUserStore::open(users_);
    ASSERT_TRUE(store);
    Users users(**store);
    ASSERT_TRUE(users.add("setter", 3, "2468"));
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }

  void start(WebSettings settings = {}) {
    settings.port = 0;
    buffer_ = std::make_unique<mqtt::ChangeBuffer>(std::vector<mqtt::BusDevice>{}, 16);
    WebServer::Config c;
    c.settings = settings;
    c.buffer = buffer_.get();
    c.clock = &clock_;
    c.openUsers = [file = users_]() -> Result<std::unique_ptr<UserStore>> {
      return std::unique_ptr<UserStore>(MORVANTIS_TRY(SqliteUserStore::open(file)));
    };
    c.signIn.failureCost = 0s;
    c.sessions.idle = 15min;
    c.sessions.longest = 8h;
    c.journal = [this](WriteJournal::Entry e) {
      std::lock_guard lock(mutex_);
      journal_.push_back(std::move(e));
    };
    c.acknowledge = [this](std::size_t rule, const WebSession& by,
                           std::function<void(std::string)> done) {
      {
        std::lock_guard lock(mutex_);
        acknowledged_.emplace_back(rule, by.user);
      }
      done("");
    };
    auto started = WebServer::start(std::move(c));
    ASSERT_TRUE(started) << started.error().text();
    server_ = std::move(*started);
  }
  int port() const { return server_->port(); }
  Answer signIn(const std::string& name, const std::string& pin) {
    return ask(port(),
               post(port(), "/signin", "{\"name\":\"" + name + "\",\"pin\":\"" + pin + "\"}"));
  }
  std::vector<WriteJournal::Entry> journal() {
    std::lock_guard lock(mutex_);
    return journal_;
  }

  fs::path dir_;
  std::string users_;
  testing::ManualClock clock_;
  std::unique_ptr<mqtt::ChangeBuffer> buffer_;
  std::unique_ptr<WebServer> server_;
  std::mutex mutex_;
  std::vector<WriteJournal::Entry> journal_;
  std::vector<std::pair<std::size_t, std::string>> acknowledged_;
};

TEST_F(WebServerTest, ASessionEndsUnusedAfterItsIdleTimeAndAtTheLatestAfterItsLongest) {
  start();
  const Answer in = signIn("setter", "2468");
  ASSERT_EQ(in.status, 200) << in.head << in.body;
  EXPECT_NE(in.head.find("HttpOnly; SameSite=Strict"), std::string::npos) << in.head;
  EXPECT_EQ(in.head.find("Secure"), std::string::npos) << "plain HTTP: no Secure cookie";
  const std::string cookie = in.cookie(), csrf = in.csrf();
  ASSERT_EQ(cookie.size(), 64u);
  const auto acknowledge = [&] {
    return ask(port(), post(port(), "/acknowledge", "{\"rule\":2}", cookie, csrf)).status;
  };
  // Used within its idle time it lasts, but not beyond eight hours after the sign-in.
  Clock::Duration lived = 0min;
  while (lived < 9h) {
    clock_.advance(14min);
    lived += 14min;
    if (acknowledge() != 200) break;
  }
  EXPECT_GE(lived, 8h);
  EXPECT_LT(lived, 8h + 14min);
  EXPECT_EQ(acknowledge(), 401);
  // Unused for its idle time: ended.
  const Answer again = signIn("setter", "2468");
  ASSERT_EQ(again.status, 200);
  clock_.advance(15min);
  EXPECT_EQ(ask(port(), post(port(), "/acknowledge", "{\"rule\":2}", again.cookie(), again.csrf()))
                .status,
            401);
  // A sign-in ends the session whose cookie the browser brought: a planted cookie is worth nothing.
  const Answer first = signIn("setter", "2468");
  const Answer renewed = ask(
      port(), post(port(), "/signin", "{\"name\":\"setter\",\"pin\":\"2468\"}", first.cookie()));
  ASSERT_EQ(renewed.status, 200);
  EXPECT_NE(renewed.cookie(), first.cookie());
  EXPECT_EQ(ask(port(), post(port(), "/acknowledge", "{\"rule\":2}", first.cookie(), first.csrf()))
                .status,
            401);
  EXPECT_EQ(
      ask(port(), post(port(), "/acknowledge", "{\"rule\":2}", renewed.cookie(), renewed.csrf()))
          .status,
      200);
  std::lock_guard lock(mutex_);
  ASSERT_FALSE(acknowledged_.empty());
  EXPECT_EQ(acknowledged_.front(), std::make_pair(std::size_t{2}, std::string("setter")));
}

TEST_F(WebServerTest, SignInsAndRequestsFromOneAddressAreLimitedOnTheClock) {
  start();
  // Unknown names, so that no name's lock-out is what stops them.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(signIn("nobody" + std::to_string(i), "0000").status, 403);
  EXPECT_EQ(signIn("setter", "2468").status, 429);
  clock_.advance(5s);
  EXPECT_EQ(signIn("setter", "2468").status, 200);
  const auto rows = journal();
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows.back().action, WriteJournal::kSignIn);
  EXPECT_EQ(rows.back().value, "web 127.0.0.1");
  EXPECT_EQ(rows.front().action, WriteJournal::kFailedSignIn);

  // Requests of any kind: a burst, then so many a second.
  const std::string get = "GET /session HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  int answered = 0;
  while (ask(port(), get).status == 200) ++answered;
  EXPECT_GE(answered, 30);
  EXPECT_EQ(ask(port(), get).status, 429);
  clock_.advance(1s);
  EXPECT_EQ(ask(port(), get).status, 200);
}

TEST_F(WebServerTest, AQuietLineStillSpeaksToItsPagesSoThatTheyKnowTheLinkIsThere) {
  start();
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  timeval wait{2, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const std::string origin = "127.0.0.1:" + std::to_string(port());
  const std::string up =
      "GET /live HTTP/1.1\r\nHost: " + origin + "\r\nOrigin: http://" + origin +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  (void)::send(s, up.data(), up.size(), 0);
  // Nothing changes here: the snapshot, then a heartbeat well within the page's second.
  std::string got;
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (got.find("{\"t\":\"hb\"}") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    if (const ssize_t n = ::recv(s, buf, sizeof buf, 0); n > 0) got.append(buf, buf + n);
  ::close(s);
  EXPECT_NE(got.find("101 Switching Protocols"), std::string::npos) << got.substr(0, 200);
  EXPECT_NE(got.find("{\"t\":\"hb\"}"), std::string::npos);
}

TEST_F(WebServerTest, OverTlsTheCookieIsSecureAndPlainTextIsRefused) {
  const std::string crt = (dir_ / "web.crt").string(), key = (dir_ / "web.key").string();
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 "
      "-keyout " +
      key + " -out " + crt + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  WebSettings s;
  s.certFile = crt;
  s.keyFile = key;
  start(s);
  QSslSocket tls;
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  tls.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(port()));
  ASSERT_TRUE(tls.waitForEncrypted(10000)) << tls.errorString().toStdString();
  const std::string body = "{\"name\":\"setter\",\"pin\":\"2468\"}";
  const std::string origin = "127.0.0.1:" + std::to_string(port());
  tls.write(QByteArray::fromStdString(
      "POST /signin HTTP/1.1\r\nHost: " + origin + "\r\nOrigin: https://" + origin +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body));
  QByteArray got;
  while (tls.waitForReadyRead(10000)) got += tls.readAll();
  got += tls.readAll();
  const Answer a = parse(got.toStdString());
  EXPECT_EQ(a.status, 200) << a.head;
  EXPECT_NE(a.head.find("HttpOnly; SameSite=Strict; Secure"), std::string::npos) << a.head;
  EXPECT_NE(a.head.find("Strict-Transport-Security"), std::string::npos);
  // A request without TLS gets no answer over HTTP.
  EXPECT_EQ(ask(port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n").status, 0);
}

}  // namespace
}  // namespace morvantis::web
