/*
 * Runs the web view on a thread of its own, answering one HTTP request per connection and keeping
 * WebSocket pages up to date. A socket goes from incoming() to readable(), which waits for the
 * whole request, then answers it, passes it to post() or exportCsv(), or gives the socket to the
 * WebSocket server. WebServer is the handle held outside; its calls are queued to WebSite, which
 * keeps its state on the server's thread. Sign-ins, downloads and acknowledgements are done on
 * other threads and return as queued calls. listen() must come first, as it builds the tables and
 * texts that the rest sends.
 */
#include "northbound/web/web_server.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cmath>
#include <future>
#include <map>
#include <set>

#include "northbound/web/http_request.h"
#include "northbound/web/rate_limit.h"
#include "northbound/web/web_exports.h"
#include "panel/names.h"
#include "station/sodium/sodium.h"

namespace morvantis::web {

namespace {

using mqtt::MetricState;
using sparkplug::Scalar;

// A page that hears nothing for a second takes its link for lost; this
// keeps a quiet line from looking like one.
constexpr int kHeartbeatMs = 300;
// A page that cannot keep up is dropped; it reconnects and gets a snapshot.
constexpr qint64 kMaxBacklog = 4 << 20;
// Requests per remote address: a burst, then so many a second.
constexpr double kBurst = 60, kPerSecond = 20;
// Sign-in tries per remote address: a few, then one every five seconds;
// each name's own lock-out is the user store's.
constexpr double kSignInBurst = 10, kSignInPerSecond = 0.2;
// Tries being checked at once; more wait outside.
constexpr int kSignInsAtOnce = 4;
// Downloads of the history per remote address, and being made at once.
constexpr double kExportBurst = 3, kExportPerSecond = 0.1;
constexpr int kExportsAtOnce = 2;
constexpr const char* kCookie = "morvantis_session";
constexpr std::size_t kLongestName = 64, kLongestSecret = 128;

// An empty scalar becomes JSON null. The cast to qint64 is needed where std::int64_t is `long`:
// QJsonValue has no constructor for that type and the choice among the others would be ambiguous.
QJsonValue json(const Scalar& s) {
  return std::visit(
      [](const auto& v) -> QJsonValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return QJsonValue();
        else if constexpr (std::is_same_v<T, bool>)
          return v;
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return static_cast<qint64>(v);
        else if constexpr (std::is_same_v<T, double>)
          return v;
        else
          return QString::fromStdString(v);
      },
      s);
}

// 0 good, 1 stale (not received, PLC offline, no value), 2 not written, 3 not confirmed.
int quality(const MetricState& s) {
  // Staleness wins over a write's mark. Otherwise the marks move up by one to leave 1 for stale:
  // mark 1 (failed) is sent as 2, mark 2 (not confirmed) as 3.
  if (!s.good) return 1;
  return s.mark == 0 ? 0 : s.mark + 1;
}

// One value as the page gets it, in snapshots and changes alike: [device, metric, value, quality],
// such as [0, 3, 21.5, 0], with the time in milliseconds as a fifth element for a link metric.
QJsonArray entry(std::uint32_t d, std::uint32_t m, const MetricState& s, bool link) {
  QJsonArray e{static_cast<qint64>(d), static_cast<qint64>(m), json(s.value), quality(s)};
  if (link) e.append(static_cast<qint64>(s.time));
  return e;
}

// The pages' files are Qt resources, part of the program, so nothing on the station's disk is
// reached by a request.
QByteArray site(const char* name) {
  QFile f(QStringLiteral(":/morvantis-web/") + QString::fromLatin1(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 415:
      return "Unsupported Media Type";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    // A status not listed here still gives a well-formed status line.
    default:
      return "Error";
  }
}

}  // namespace

// Made on the caller's thread, moved to the server's before that starts, and deleted there by
// ~WebServer(). Its members therefore carry no lock. Callbacks given to other threads must not
// touch them directly but come back through a queued call on `this`; what it shares with the
// runtime's thread, such as the change buffer, is lent through config_.
class WebSite : public QObject {
 public:
  explicit WebSite(WebServer::Config config)
      : config_(std::move(config)),
        clock_(*config_.clock),
        sessions_(clock_, config_.sessions),
        requests_(clock_, kBurst, kPerSecond),
        signIns_(clock_, kSignInBurst, kSignInPerSecond),
        exportLimit_(clock_, kExportBurst, kExportPerSecond) {
    if (config_.openUsers)
      signIn_ = std::make_unique<WebSignIn>(config_.openUsers, clock_, config_.signIn);
    if (!config_.stateDatabase.empty())
      exports_ = std::make_unique<WebExports>(config_.stateDatabase);
  }

  // Its pages are its children, gone only after its members: they must not
  // tell their end to a set that is no more.
  ~WebSite() override {
    // The workers go first, while the sessions and pages their answers refer to still exist.
    signIn_.reset();
    exports_.reset();
    for (QWebSocket* ws : std::exchange(pages_, {})) {
      // Deleting a connected socket can signal its end, and page()'s handler would then schedule a
      // second deletion. pages_ is already emptied by the exchange, so the loop walks a set of its
      // own.
      QObject::disconnect(ws, nullptr, this, nullptr);
      delete ws;
    }
  }

  // On the site's thread: the port listened on, or why not.
  Result<int> listen();
  void flush();
  void events(const std::vector<WebEvent>& events);
  void alarms(const std::vector<WebAlarm>& alarms);

 private:
  void incoming(QTcpSocket* socket);
  void readable(QTcpSocket* socket);
  void respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
               const QByteArray& extra = {});
  void refuse(QTcpSocket* socket, int status, const std::string& why);
  bool sameOrigin(const HttpRequest& q) const;
  void respondJson(QTcpSocket* socket, int status, const QJsonObject& body,
                   const QByteArray& extra = {});
  // A POST: the page's own origin and JSON, then what it asks.
  void post(QTcpSocket* socket, const HttpRequest& q, const QByteArray& body);
  // `before`: the cookie the browser sent, a session that a good sign-in ends.
  void signIn(QTcpSocket* socket, const QJsonObject& body, const std::string& before);
  void signedIn(const QPointer<QTcpSocket>& socket, const std::string& name,
                const std::string& remote, const std::string& before, const SignIn::Outcome& o);
  void acknowledge(QTcpSocket* socket, const WebSession& session, const QJsonObject& body);
  void exportCsv(QTcpSocket* socket, const HttpRequest& q, WebExports::Kind kind);
  // The session a request's cookie names, or null.
  const WebSession* session(const HttpRequest& q);
  QJsonObject sessionJson(const WebSession* s) const;
  QByteArray cookie(const std::string& value, bool end) const;
  void journal(const char* action, const std::string& user, int level, const std::string& remote,
               const std::string& result);
  void upgrade(QTcpSocket* socket, const HttpRequest& q);
  void page(QWebSocket* ws);
  void send(const QByteArray& text);
  QByteArray describe() const;
  QByteArray textsJson() const;
  void log(const std::string& text, bool problem) const {
    if (config_.log) config_.log(text, problem);
  }

  WebServer::Config config_;
  Clock& clock_;
  std::unique_ptr<QTcpServer> tcp_;
  std::unique_ptr<QWebSocketServer> sockets_;
  std::set<QWebSocket*> pages_;
  WebSessions sessions_;
  // All three are keyed by the remote address but count apart, so that loading pages does not use
  // up sign-in tries or downloads.
  RateLimit requests_, signIns_, exportLimit_;
  // Plain numbers, as they change on the site's thread alone: raised before the work is handed
  // over, lowered in the queued answer, also when the client has left meanwhile.
  int signInsPending_ = 0, exportsPending_ = 0;
  std::vector<std::vector<bool>> link_;  // per metric: a link's time goes with it
  // The last lists are kept ready-made for pages that connect later. They start as valid empty
  // messages, so page() can send them before the first events() or alarms() call.
  QByteArray description_, texts_, events_ = "{\"t\":\"events\",\"e\":[]}",
                                   alarms_ = "{\"t\":\"alarms\",\"a\":[]}";
  QTimer heartbeat_{this};  // a child, so that it moves to the server's thread with it
  HttpLimits limits_;
  // Last: its thread ends before the rest goes, so no answer of it comes late.
  std::unique_ptr<WebSignIn> signIn_;
  std::unique_ptr<WebExports> exports_;
};

// Runs on the server's thread so that the TCP server, made here and not in the constructor,
// belongs to it. The tables and texts are built before the port opens; certificate and key are
// checked before too, so a wrong file is an error of the start and not of the first visitor's
// handshake.
Result<int> WebSite::listen() {
  const WebSettings& s = config_.settings;
  for (const auto& d : config_.devices) {
    std::vector<bool> l;
    for (const auto& b : d.bindings) l.push_back(b.from == mqtt::MetricBinding::From::LinkOnline);
    link_.push_back(std::move(l));
  }
  description_ = describe();
  texts_ = textsJson();
  if (s.tls()) {
    QFile cf(QString::fromStdString(s.certFile)), kf(QString::fromStdString(s.keyFile));
    if (!cf.open(QIODevice::ReadOnly)) return Error::in(s.certFile, "cannot be read");
    if (!kf.open(QIODevice::ReadOnly)) return Error::in(s.keyFile, "cannot be read");
    const auto chain = QSslCertificate::fromData(cf.readAll(), QSsl::Pem);
    const QByteArray keyPem = kf.readAll();
    // QSslKey has to be told the algorithm and is null when it does not fit, so RSA is tried first
    // and then elliptic curve on the same bytes.
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty()) return Error::in(s.certFile, "no PEM certificate in it");
    if (key.isNull()) return Error::in(s.keyFile, "no PEM private key in it");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    server->setHandshakeTimeout(5000);
    tcp_ = std::move(server);
  } else {
    tcp_ = std::make_unique<QTcpServer>();
  }
  tcp_->setMaxPendingConnections(s.maxClients);
  // Not newConnection: with TLS that comes before the handshake is done, while this signal comes
  // when a socket can be taken from the queue. The loop takes all that are waiting, as one call
  // may find several.
  QObject::connect(tcp_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* c = tcp_->nextPendingConnection()) incoming(c);
  });
  // QHostAddress reads addresses and resolves no names, so "localhost" is put into numbers here.
  if (!tcp_->listen(
          QHostAddress(QString::fromStdString(s.host == "localhost" ? "127.0.0.1" : s.host)),
          static_cast<quint16>(s.port)))
    return Error::in("web",
                     "cannot listen on " + s.address() + ": " + tcp_->errorString().toStdString());
  // This server never listens itself. It gets sockets from upgrade() that tcp_ has already
  // accepted, with TLS done where it is on, hence the non-secure mode.
  sockets_ = std::make_unique<QWebSocketServer>(QStringLiteral("morvantis"),
                                                QWebSocketServer::NonSecureMode);
  QObject::connect(sockets_.get(), &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* ws = sockets_->nextPendingConnection()) page(ws);
  });
  heartbeat_.setInterval(kHeartbeatMs);
  QObject::connect(&heartbeat_, &QTimer::timeout, this, [this] { send("{\"t\":\"hb\"}"); });
  heartbeat_.start();
  log("web view on " + std::string(s.tls() ? "https://" : "http://") + s.host + ":" +
          std::to_string(tcp_->serverPort()),
      false);
  // The port really bound, which differs from the setting when that is 0 and the system chooses
  // one.
  return static_cast<int>(tcp_->serverPort());
}

// The places in these arrays are the numbers entry() sends: [2, 5, ...] means the sixth metric of
// the third machine. The order must therefore stay that of config_.devices and its metrics.
QByteArray WebSite::describe() const {
  QJsonArray machines;
  for (const auto& d : config_.devices) {
    QJsonArray metrics;
    for (const auto& m : d.bus.metrics) {
      QJsonObject o{{"n", QString::fromStdString(m.name)}};
      QJsonObject props;
      for (const auto& p : m.properties) props[QString::fromStdString(p.key)] = json(p.value);
      if (!props.isEmpty()) o["p"] = props;
      metrics.append(o);
    }
    machines.append(
        QJsonObject{{"id", QString::fromStdString(d.designation)}, {"metrics", metrics}});
  }
  return QJsonDocument(machines).toJson(QJsonDocument::Compact);
}

QByteArray WebSite::textsJson() const {
  // The station's captions the pages use; the page has its own word where one is missing.
  static const char* const kKeys[] = {names::kUeberschrift,
                                      names::kBeschriftungEingang,
                                      names::kBeschriftungAusgang,
                                      names::kBeschriftungMerker,
                                      "1101",
                                      "1102",
                                      "1107",
                                      "@Controls.online",
                                      "@Controls.offline",
                                      "@Controls.machine",
                                      "@Controls.station",
                                      "@Controls.min",
                                      "@Controls.max",
                                      "@Controls.pass",
                                      "@Controls.limits",
                                      "@Controls.stale",
                                      "@Controls.notWritten",
                                      "@Controls.notConfirmed",
                                      "@Controls.notReceived",
                                      "@Controls.cams",
                                      "@Controls.setValues",
                                      "@Controls.since",
                                      "@Controls.connectionLost",
                                      "@Controls.alarms"};
  QJsonObject all;
  for (const ProjectLanguage& l : config_.languages) {
    // A language that cannot be loaded is logged and left out; it does not keep the web view from
    // starting.
    auto read = loadLanguage(l);
    if (!read) {
      log(read.error().text(), true);
      continue;
    }
    QJsonObject t;
    // A missing caption is left out instead of sent empty, so the page can tell that it has to use
    // its own word.
    for (const char* k : kKeys)
      if (read->has(k)) t[QString::fromLatin1(k)] = QString::fromStdString(read->text(k));
    all[QString::fromStdString(l.code)] = QJsonObject{{"rtl", read->rightToLeft}, {"texts", t}};
  }
  return QJsonDocument(
             QJsonObject{{"station", QString::fromStdString(config_.language)}, {"languages", all}})
      .toJson(QJsonDocument::Compact);
}

void WebSite::incoming(QTcpSocket* socket) {
  // A client that sends no complete head in time holds no connection.
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
  idle->start(10000);
  // The socket deletes itself at its end, and the timer with it as its child. Answers that come
  // later must hold it in a QPointer for that reason.
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readable(socket); });
  // Counted per connection, which is the same as per request because respond() closes each one. It
  // comes before any byte is parsed, so a flood costs little.
  if (!requests_.take(socket->peerAddress().toString().toStdString()))
    return refuse(socket, 429, "too many requests");
  // Bytes that arrived before readyRead was connected raise no new signal and would otherwise wait
  // for the next packet.
  if (socket->bytesAvailable() > 0) readable(socket);
}

// The one place where an HTTP answer is written, so the protective headers go with refusals as
// well as pages. The policy allows scripts and styles from this station's own files alone; inline
// ones in the page would not run.
void WebSite::respond(QTcpSocket* socket, int status, const QByteArray& type,
                      const QByteArray& body, const QByteArray& extra) {
  QByteArray r = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
  r += "Content-Type: " + type + "\r\n";
  r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  r += "Connection: close\r\n";
  r += "Cache-Control: no-store\r\n";
  r += "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
       "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
       "frame-ancestors 'none'\r\n";
  r += "X-Content-Type-Options: nosniff\r\n";
  r += "X-Frame-Options: DENY\r\n";
  r += "Referrer-Policy: no-referrer\r\n";
  r += "Cross-Origin-Opener-Policy: same-origin\r\n";
  r += "Cross-Origin-Resource-Policy: same-origin\r\n";
  if (config_.settings.tls()) r += "Strict-Transport-Security: max-age=31536000\r\n";
  // `extra` must be whole header lines, each with its CRLF, as cookie() makes them. The empty line
  // that ends the head follows directly.
  r += extra;
  r += "\r\n";
  r += body;
  socket->write(r);
  // Closes after the pending bytes are written, where abort() would throw them away.
  socket->disconnectFromHost();
}

void WebSite::refuse(QTcpSocket* socket, int status, const std::string& why) {
  // With the answer on its way, more bytes from the client must not start readable() again.
  QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  respond(socket, status, "text/plain; charset=utf-8", QByteArray::fromStdString(why + "\n"));
}

bool WebSite::sameOrigin(const HttpRequest& q) const {
  const std::string* origin = q.header("origin");
  const std::string* host = q.header("host");
  if (!origin || !host) return false;
  return *origin == (config_.settings.tls() ? "https://" : "http://") + *host;
}

void WebSite::readable(QTcpSocket* socket) {
  // Peeked, not read: an upgrade hands the bytes to the WebSocket server whole.
  const QByteArray seen = socket->peek(static_cast<qint64>(limits_.head + limits_.body + 1));
  HeadReading r = readHead(seen.toStdString(), limits_);
  if (r.state == HeadReading::State::More) return;
  if (r.state == HeadReading::State::Refused) return refuse(socket, r.status, r.why);
  const HttpRequest& q = r.request;
  const std::string* up = q.header("upgrade");
  // Before the wait for a body and before anything is read, since the WebSocket server has to see
  // the handshake from its first byte.
  if (up && q.path == "/live") return upgrade(socket, q);
  // A head of 300 bytes with a Content-Length of 20 waits here until 320 bytes have come.
  if (static_cast<std::size_t>(seen.size()) < q.headSize + q.contentLength) return;
  // From here on the request is taken out of the socket, so a second run of readable() would parse
  // the middle of it.
  QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  socket->read(static_cast<qint64>(q.headSize));
  if (q.method == "POST")
    return post(socket, q, socket->read(static_cast<qint64>(q.contentLength)));
  if (q.method != "GET" && q.method != "HEAD")
    return refuse(socket, 405, "GET, HEAD or POST expected");
  if (q.contentLength != 0) return refuse(socket, 400, "a GET has no body");
  struct File {
    const char* path;
    const char* file;
    const char* type;
  };
  static constexpr File kFiles[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"/style.css", "style.css", "text/css; charset=utf-8"},
  };
  // Paths are compared whole with a fixed list, so a path from outside never becomes a file name.
  for (const File& f : kFiles)
    if (q.path == f.path) return respond(socket, 200, f.type, site(f.file));
  if (q.path == "/texts.json") return respond(socket, 200, "application/json", texts_);
  if (q.path == "/session") return respondJson(socket, 200, sessionJson(session(q)));
  if (q.path == "/export/history.csv") return exportCsv(socket, q, WebExports::Kind::History);
  if (q.path == "/export/trends.csv") return exportCsv(socket, q, WebExports::Kind::Trends);
  refuse(socket, 404, "not found");
}

void WebSite::respondJson(QTcpSocket* socket, int status, const QJsonObject& body,
                          const QByteArray& extra) {
  QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  respond(socket, status, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact),
          extra);
}

// The result belongs to sessions_ and is not kept beyond the request: work that goes on elsewhere
// gets a copy of the session.
const WebSession* WebSite::session(const HttpRequest& q) {
  const std::string value = q.cookie(kCookie);
  return value.empty() ? nullptr : sessions_.use(value);
}

// Without a session the page learns only whether it may offer a sign-in. With one it also gets the
// token to send back as x-csrf-token; it comes in the body because the script cannot read the
// session's cookie.
QJsonObject WebSite::sessionJson(const WebSession* s) const {
  QJsonObject o{{"signIn", signIn_ != nullptr}};
  if (!s) return o;
  o["user"] = QString::fromStdString(s->user);
  o["level"] = s->level;
  o["csrf"] = QString::fromStdString(s->csrf);
  o["mayAcknowledge"] = s->level >= config_.settings.acknowledgeLevel;
  return o;
}

QByteArray WebSite::cookie(const std::string& value, bool end) const {
  // Never read by the page's script, never sent by another site's request.
  QByteArray c = QByteArray("Set-Cookie: ") + kCookie + "=" + QByteArray::fromStdString(value) +
                 "; Path=/; HttpOnly; SameSite=Strict";
  // Only with TLS: over plain HTTP a browser would not send a Secure cookie back, and the session
  // would be lost at once.
  if (config_.settings.tls()) c += "; Secure";
  // Max-Age=0 makes the browser drop the cookie; name and path must be those it was set with.
  if (end) c += "; Max-Age=0";
  return c + "\r\n";
}

// Fills in a row for the sign-in side and for refusals made here. config_.journal only queues it
// to the runtime's thread, so the answer does not wait for the row.
void WebSite::journal(const char* action, const std::string& user, int level,
                      const std::string& remote, const std::string& result) {
  if (!config_.journal) return;
  WriteJournal::Entry e;
  e.time = WriteJournal::timeText(clock_.wallNow());
  e.action = action;
  e.user = user;
  e.passwordLevel = std::to_string(level);
  e.value = "web " + remote;
  e.result = result;
  config_.journal(std::move(e));
}

void WebSite::post(QTcpSocket* socket, const HttpRequest& q, const QByteArray& body) {
  // Another site's page may make a visitor's browser post here; it cannot
  // make it send this origin, nor read the token a change needs.
  if (!sameOrigin(q)) return refuse(socket, 403, "cross-site request refused");
  // Browsers that do not send this header pass, as the origin has been checked already; one that
  // names any other relation is refused.
  if (const std::string* site = q.header("sec-fetch-site"); site && *site != "same-origin")
    return refuse(socket, 403, "cross-site request refused");
  const std::string* type = q.header("content-type");
  // A prefix, so that "application/json; charset=utf-8" passes too. A plain HTML form cannot send
  // this type, and a script on another site would first have to ask this server's leave.
  if (!type || type->rfind("application/json", 0) != 0)
    return refuse(socket, 415, "application/json expected");
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    return refuse(socket, 400, "a JSON object expected");
  const QJsonObject o = doc.object();
  // Signing in comes before the session and token checks because there is no session yet. The old
  // cookie goes along so that signedIn() can end what it names.
  if (q.path == "/signin") return signIn(socket, o, q.cookie(kCookie));
  if (q.path != "/signout" && q.path != "/acknowledge") return refuse(socket, 404, "not found");
  const WebSession* s = session(q);
  if (!s) return refuse(socket, 401, "sign in first (no session, or it has ended)");
  const std::string* token = q.header("x-csrf-token");
  // Compared by a function made for secrets, so that the time taken does not tell how much of a
  // guess was right.
  if (!token || !sodium::sameSecret(*token, s->csrf))
    return refuse(socket, 403, "the request's token is not the session's");
  if (q.path == "/acknowledge") return acknowledge(socket, *s, o);
  // Before the close, after which `s` must not be used.
  journal(WriteJournal::kSignOut, s->user, s->level, s->remote, "OK");
  sessions_.close(q.cookie(kCookie));
  respondJson(socket, 200, sessionJson(nullptr), cookie("", true));
}

void WebSite::signIn(QTcpSocket* socket, const QJsonObject& body, const std::string& before) {
  if (!signIn_) return refuse(socket, 404, "this station has no sign-in");
  const std::string remote = socket->peerAddress().toString().toStdString();
  const QJsonValue name = body.value("name"), secret = body.value("pin");
  // The lengths are bounded before the secret goes to the check, and count QString's UTF-16 units:
  // 64 for the name, 128 for the secret. A badly formed request ends here and spends no sign-in
  // try.
  if (!name.isString() || !secret.isString() || name.toString().isEmpty() ||
      name.toString().size() > static_cast<qsizetype>(kLongestName) ||
      secret.toString().size() > static_cast<qsizetype>(kLongestSecret))
    return refuse(socket, 400, "{\"name\": TEXT, \"pin\": TEXT} expected");
  // The address's own limit comes first, then the number being checked for everybody. A try
  // refused as busy has therefore still been counted against its address.
  if (!signIns_.take(remote)) return refuse(socket, 429, "too many sign-ins from here; wait");
  if (signInsPending_ >= kSignInsAtOnce) return refuse(socket, 503, "sign-in busy; try again");
  ++signInsPending_;
  QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  const std::string who = name.toString().toStdString();
  // The answer comes on the sign-in's thread and may find the client gone. So it is copied into a
  // queued call on the site's thread, and the socket is looked at only there, through a QPointer
  // that turns null when it is deleted.
  signIn_->attempt(
      who, secret.toString().toStdString(),
      [this, s = QPointer<QTcpSocket>(socket), who, remote, before](const SignIn::Outcome& o) {
        QMetaObject::invokeMethod(
            this, [this, s, who, remote, before, o] { signedIn(s, who, remote, before, o); },
            Qt::QueuedConnection);
      });
}

// The count, the journal and the session are dealt with whether or not the client is still there;
// only the answer needs the socket.
void WebSite::signedIn(const QPointer<QTcpSocket>& socket, const std::string& name,
                       const std::string& remote, const std::string& before,
                       const SignIn::Outcome& o) {
  --signInsPending_;
  const auto secs = [](Clock::Duration d) {
    // Rounded up, so nobody is told to come back too early: 4.2 s left are given as 5.
    return std::chrono::ceil<std::chrono::seconds>(d).count();
  };
  if (o.signedIn) {
    journal(WriteJournal::kSignIn, name, o.level, remote, "OK");
    // A new secret at every sign-in: a cookie planted before it is worth nothing.
    sessions_.close(before);
    const std::string value = sessions_.open(name, o.level, remote);
    if (socket) respondJson(socket, 200, sessionJson(sessions_.use(value)), cookie(value, false));
    return;
  }
  journal(WriteJournal::kFailedSignIn, name, 0, remote,
          o.lockedOut ? "locked out" : "wrong name or PIN");
  // A lock time without lockedOut gets a second row for the lock itself. Tries refused while it
  // lasts have lockedOut set and add only their failed sign-in.
  if (o.lockedFor && !o.lockedOut)
    journal(WriteJournal::kLockOut, name, 0, remote, std::to_string(secs(*o.lockedFor)) + " s");
  QJsonObject answer{{"message", QString::fromStdString(o.message)}};
  if (o.lockedFor) answer["lockedFor"] = static_cast<qint64>(secs(*o.lockedFor));
  // As at the station: a failure costs time, here without holding the server.
  QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(config_.signIn.failureCost), this,
                     [this, socket, answer] {
                       if (socket) respondJson(socket, 403, answer);
                     });
}

void WebSite::exportCsv(QTcpSocket* socket, const HttpRequest& q, WebExports::Kind kind) {
  if (!exports_) return refuse(socket, 404, "this station keeps no history");
  // "minutes=N", nothing else: the query never reaches a file name or a statement.
  int minutes = 0;
  const std::string& m = q.query;
  // One to four digits after the eight characters of "minutes=", so std::stoi cannot overflow:
  // "minutes=90" gives 90, while "minutes=", "minutes=-5" and "minutes=12345" leave 0 and are
  // refused below. "minutes=9999" is read but fails the upper bound of 1440.
  if (m.rfind("minutes=", 0) == 0 && m.size() > 8 && m.size() <= 12 &&
      m.find_first_not_of("0123456789", 8) == std::string::npos)
    minutes = std::stoi(m.substr(8));
  if (minutes < 1 || minutes > WebExports::kLongestMinutes)
    return refuse(socket, 400,
                  "?minutes=1.." + std::to_string(WebExports::kLongestMinutes) + " expected");
  // After the query's check, so a mistyped one uses up no download. With the burst spent, an
  // address gets its next one after ten seconds.
  if (!exportLimit_.take(socket->peerAddress().toString().toStdString()))
    return refuse(socket, 429, "too many downloads from here; wait");
  if (exportsPending_ >= kExportsAtOnce) return refuse(socket, 503, "downloads busy; try again");
  ++exportsPending_;
  const char* name = kind == WebExports::Kind::History ? "history.csv" : "trends.csv";
  exports_->make(
      kind, clock_.wallNow(), minutes,
      [this, s = QPointer<QTcpSocket>(socket), name](Result<std::string> csv) {
        QMetaObject::invokeMethod(
            this,
            [this, s, name, csv = std::move(csv)] {
              // Before the look at the socket: a client that left must still give its place back,
              // or two of them would block downloads for good.
              --exportsPending_;
              if (!s) return;
              if (!csv) return refuse(s, 503, csv.error().text());
              respond(s, 200, "text/csv; charset=utf-8", QByteArray::fromStdString(*csv),
                      QByteArray("Content-Disposition: attachment; filename=\"") + name + "\"\r\n");
            },
            Qt::QueuedConnection);
      });
}

void WebSite::acknowledge(QTcpSocket* socket, const WebSession& session, const QJsonObject& body) {
  const QJsonValue rule = body.value("rule");
  // JSON has one kind of number, so whole and not negative is asked here: 3 passes, 2.5 and -1 do
  // not. Whether there is such a rule is found out on the runtime's thread, where the engine is.
  if (!rule.isDouble() || rule.toDouble() < 0 || rule.toDouble() != std::floor(rule.toDouble()))
    return refuse(socket, 400, "{\"rule\": NUMBER} expected");
  const auto r = static_cast<std::size_t>(rule.toDouble());
  if (session.level < config_.settings.acknowledgeLevel || !config_.acknowledge) {
    // Written here because a refused request never reaches StationWeb::acknowledge(), which writes
    // the row otherwise. The journal counts rules from one: index 4 is "rule 5".
    journal(WriteJournal::kAcknowledge, session.user, session.level, session.remote,
            "refused: level " + std::to_string(session.level) + " below " +
                std::to_string(config_.settings.acknowledgeLevel) + " (rule " +
                std::to_string(r + 1) + ")");
    return refuse(socket, 403,
                  "acknowledging asks level " + std::to_string(config_.settings.acknowledgeLevel));
  }
  QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  // The hook posts the work and returns, so the server does not wait for the runtime. Its answer
  // is queued back here: empty text for done, else the reason, sent as 409.
  config_.acknowledge(r, session, [this, s = QPointer<QTcpSocket>(socket)](std::string why) {
    QMetaObject::invokeMethod(
        this,
        [this, s, why] {
          if (!s) return;
          if (why.empty())
            respondJson(s, 200, QJsonObject{{"acknowledged", true}});
          else
            respondJson(s, 409, QJsonObject{{"message", QString::fromStdString(why)}});
        },
        Qt::QueuedConnection);
  });
}

void WebSite::upgrade(QTcpSocket* socket, const HttpRequest& q) {
  // A page of another site must not read the line through a visitor's browser.
  if (!sameOrigin(q)) return refuse(socket, 403, "cross-site WebSocket refused");
  // Counts open pages, not connections: plain requests are still answered when the places for live
  // pages are taken.
  if (static_cast<int>(pages_.size()) >= config_.settings.maxClients)
    return refuse(socket, 503, "too many pages connected");
  QObject::disconnect(socket, nullptr, this, nullptr);
  // The timer from incoming() would otherwise abort the live page ten seconds after it connected.
  for (QObject* child : socket->children())
    if (auto* t = qobject_cast<QTimer*>(child)) t->stop();
  // From here the WebSocket side owns the socket and deletes it; the socket deleting itself as
  // well would pull it away underneath.
  QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  sockets_->handleConnection(socket);
}

// Takes in a page whose handshake is done and brings it up to date. This runs on the same thread
// as flush(), so no change can be sent between joining pages_ and the snapshot, and the page's
// first message is the snapshot.
void WebSite::page(QWebSocket* ws) {
  pages_.insert(ws);
  ws->setParent(this);
  // A page has nothing to send, so a small bound keeps a client from making the server collect a
  // large message.
  ws->setMaxAllowedIncomingFrameSize(4096);
  ws->setMaxAllowedIncomingMessageSize(4096);
  QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
    pages_.erase(ws);
    ws->deleteLater();
  });
  // Pages only listen.
  QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [ws](const QString&) {
    ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
  });
  mqtt::ChangeBuffer::Snapshot snap = config_.buffer->snapshot();
  QJsonArray values;
  for (std::uint32_t d = 0; d < snap.metrics.size(); ++d)
    for (std::uint32_t m = 0; m < snap.metrics[d].size(); ++m)
      values.append(entry(d, m, snap.metrics[d][m], link_[d][m]));
  // Put together as text because description_ is JSON already and need not be parsed and written
  // again for each page.
  QByteArray text = "{\"t\":\"snapshot\",\"machines\":" + description_ +
                    ",\"v\":" + QJsonDocument(values).toJson(QJsonDocument::Compact) + "}";
  ws->sendTextMessage(QString::fromUtf8(text));
  ws->sendTextMessage(QString::fromUtf8(events_));
  ws->sendTextMessage(QString::fromUtf8(alarms_));
}

void WebSite::events(const std::vector<WebEvent>& list) {
  QJsonArray rows;
  for (const WebEvent& e : list)
    rows.append(QJsonObject{{"id", static_cast<qint64>(e.id)},
                            {"k", QString::fromStdString(e.kind)},
                            {"a", e.alarm},
                            {"on", e.ongoing},
                            {"t", static_cast<qint64>(e.time)},
                            {"m", QString::fromStdString(e.machine)},
                            {"x", QString::fromStdString(e.text)},
                            {"by", QString::fromStdString(e.ackedBy)},
                            {"at", static_cast<qint64>(e.ackedAt)}});
  // Kept before it is sent, so that a page connecting afterwards gets this list from page().
  events_ = "{\"t\":\"events\",\"e\":" + QJsonDocument(rows).toJson(QJsonDocument::Compact) + "}";
  send(events_);
}

void WebSite::alarms(const std::vector<WebAlarm>& list) {
  QJsonArray rows;
  for (const WebAlarm& a : list) {
    QJsonObject texts;
    // The texts go in every language the rule has; the message is the same for all pages, and each
    // picks its own.
    for (const auto& [lang, text] : a.texts)
      texts[QString::fromStdString(lang)] = QString::fromStdString(text);
    rows.append(QJsonObject{{"r", static_cast<qint64>(a.rule)},
                            {"m", QString::fromStdString(a.machine)},
                            {"s", QString::fromStdString(a.state)},
                            {"p", a.priority},
                            {"ack", a.needsAck},
                            {"t", static_cast<qint64>(a.activatedAt)},
                            {"at", static_cast<qint64>(a.ackedAt)},
                            {"by", QString::fromStdString(a.ackedBy)},
                            {"x", texts}});
  }
  alarms_ = "{\"t\":\"alarms\",\"a\":" + QJsonDocument(rows).toJson(QJsonDocument::Compact) + "}";
  send(alarms_);
}

// Sends what has gathered since the last take as one message, so a burst of changes costs each
// page one frame. Entries carry the whole state of a metric, so a change the page already knows
// from its snapshot does no harm.
void WebSite::flush() {
  mqtt::ChangeBuffer::Taken taken = config_.buffer->take();
  QJsonArray changes;
  std::uint64_t first = 0;  // when the first of them changed, for the page's latency
  for (const auto& c : taken.changes)
    if (c.kind == mqtt::ChangeBuffer::Change::Kind::Value) {
      const bool link = link_[c.device][c.metric];
      changes.append(entry(c.device, c.metric, c.state, link));
      // Link entries are passed over as they bring their own time. A batch of nothing else is sent
      // with "w":0.
      if (!link && first == 0) first = c.state.time;
    }
  // An earlier flush may have taken everything already, and then pages get no empty message.
  if (changes.isEmpty()) return;
  send("{\"t\":\"c\",\"w\":" + QByteArray::number(static_cast<qulonglong>(first)) +
       ",\"c\":" + QJsonDocument(changes).toJson(QJsonDocument::Compact) + "}");
}

void WebSite::send(const QByteArray& text) {
  const QString message = QString::fromUtf8(text);
  // A copy, because abort() can signal the page's end at once, and page()'s handler then erases it
  // from pages_ while this loop runs.
  for (QWebSocket* ws : std::vector<QWebSocket*>(pages_.begin(), pages_.end())) {
    // Looked at before adding more, so the unsent bytes kept for a stalled page stay bounded at
    // about 4 MiB and one message.
    if (ws->bytesToWrite() > kMaxBacklog) {
      ws->abort();
      continue;
    }
    ws->sendTextMessage(message);
  }
}

// Waits until listen() has run on the new thread, so the caller gets the port or the reason for
// failure as a plain result. The queued lambda may use locals by reference because this function
// does not return before it has set the promise.
Result<std::unique_ptr<WebServer>> WebServer::start(Config config) {
  std::unique_ptr<WebServer> server(new WebServer());
  server->thread_ = std::make_unique<QThread>();
  server->thread_->setObjectName(QStringLiteral("web"));
  server->site_ = new WebSite(std::move(config));
  server->site_->moveToThread(server->thread_.get());
  server->thread_->start();
  std::promise<Result<int>> listening;
  QMetaObject::invokeMethod(
      server->site_, [&] { listening.set_value(server->site_->listen()); }, Qt::QueuedConnection);
  Result<int> port = listening.get_future().get();
  // Returning destroys `server`, whose destructor deletes the site and ends the thread just as
  // after a good start.
  if (!port) return port.error();
  server->port_ = *port;
  return server;
}

// The deletion is queued behind calls made earlier, so these still find their site, and the
// destructor waits for it. It must not run on the server's own thread: the blocking call would
// then wait for itself.
WebServer::~WebServer() {
  if (!thread_) return;
  WebSite* site = site_;
  // Its sockets are the thread's: they go before it does.
  QMetaObject::invokeMethod(
      site, [site] { delete site; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

// The list moves into the queued call, so the caller shares nothing with the server's thread, and
// lists arrive in the order they were given.
void WebServer::events(std::vector<WebEvent> list) {
  QMetaObject::invokeMethod(
      site_, [s = site_, list = std::move(list)] { s->events(list); }, Qt::QueuedConnection);
}

void WebServer::alarms(std::vector<WebAlarm> list) {
  QMetaObject::invokeMethod(
      site_, [s = site_, list = std::move(list)] { s->alarms(list); }, Qt::QueuedConnection);
}

// Carries no data: flush() fetches the changes from the buffer itself, on the server's thread.
void WebServer::wake() {
  QMetaObject::invokeMethod(
      site_, [s = site_] { s->flush(); }, Qt::QueuedConnection);
}

}  // namespace morvantis::web
