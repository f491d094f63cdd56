#include "northbound/web/web_server.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
#include <future>
#include <map>
#include <set>

#include "northbound/web/http_request.h"
#include "panel/names.h"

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
  if (!s.good) return 1;
  return s.mark == 0 ? 0 : s.mark + 1;
}

QJsonArray entry(std::uint32_t d, std::uint32_t m, const MetricState& s, bool link) {
  QJsonArray e{static_cast<qint64>(d), static_cast<qint64>(m), json(s.value), quality(s)};
  if (link) e.append(static_cast<qint64>(s.time));
  return e;
}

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
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

}  // namespace

class WebSite : public QObject {
 public:
  explicit WebSite(WebServer::Config config) : config_(std::move(config)), clock_(*config_.clock) {}

  // On the site's thread: the port listened on, or why not.
  Result<int> listen();
  void flush();
  void events(const std::vector<WebEvent>& events);

 private:
  struct Bucket {
    double tokens = kBurst;
    Clock::TimePoint at{};
  };

  void incoming(QTcpSocket* socket);
  void readable(QTcpSocket* socket);
  void respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
               const QByteArray& extra = {});
  void refuse(QTcpSocket* socket, int status, const std::string& why);
  bool allowed(const QHostAddress& from);
  bool sameOrigin(const HttpRequest& q) const;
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
  std::map<QString, Bucket> buckets_;
  std::vector<std::vector<bool>> link_;  // per metric: a link's time goes with it
  QByteArray description_, texts_, events_ = "{\"t\":\"events\",\"e\":[]}";
  QTimer heartbeat_;
  HttpLimits limits_;
};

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
  QObject::connect(tcp_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* c = tcp_->nextPendingConnection()) incoming(c);
  });
  if (!tcp_->listen(
          QHostAddress(QString::fromStdString(s.host == "localhost" ? "127.0.0.1" : s.host)),
          static_cast<quint16>(s.port)))
    return Error::in("web",
                     "cannot listen on " + s.address() + ": " + tcp_->errorString().toStdString());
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
  return static_cast<int>(tcp_->serverPort());
}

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
    auto read = loadLanguage(l);
    if (!read) {
      log(read.error().text(), true);
      continue;
    }
    QJsonObject t;
    for (const char* k : kKeys)
      if (read->has(k)) t[QString::fromLatin1(k)] = QString::fromStdString(read->text(k));
    all[QString::fromStdString(l.code)] = QJsonObject{{"rtl", read->rightToLeft}, {"texts", t}};
  }
  return QJsonDocument(
             QJsonObject{{"station", QString::fromStdString(config_.language)}, {"languages", all}})
      .toJson(QJsonDocument::Compact);
}

bool WebSite::allowed(const QHostAddress& from) {
  const Clock::TimePoint now = clock_.now();
  Bucket& b = buckets_[from.toString()];
  if (b.at != Clock::TimePoint{})
    b.tokens =
        std::min(kBurst, b.tokens + kPerSecond * std::chrono::duration<double>(now - b.at).count());
  b.at = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void WebSite::incoming(QTcpSocket* socket) {
  // A client that sends no complete head in time holds no connection.
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
  idle->start(10000);
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readable(socket); });
  if (!allowed(socket->peerAddress())) return refuse(socket, 429, "too many requests");
  if (socket->bytesAvailable() > 0) readable(socket);
}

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
  r += extra;
  r += "\r\n";
  r += body;
  socket->write(r);
  socket->disconnectFromHost();
}

void WebSite::refuse(QTcpSocket* socket, int status, const std::string& why) {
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
  if (up && q.path == "/live") return upgrade(socket, q);
  if (static_cast<std::size_t>(seen.size()) < q.headSize + q.contentLength) return;
  QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  socket->read(static_cast<qint64>(q.headSize + q.contentLength));
  if (q.method != "GET" && q.method != "HEAD") return refuse(socket, 405, "this view is read-only");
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
  for (const File& f : kFiles)
    if (q.path == f.path) return respond(socket, 200, f.type, site(f.file));
  if (q.path == "/texts.json") return respond(socket, 200, "application/json", texts_);
  refuse(socket, 404, "not found");
}

void WebSite::upgrade(QTcpSocket* socket, const HttpRequest& q) {
  // A page of another site must not read the line through a visitor's browser.
  if (!sameOrigin(q)) return refuse(socket, 403, "cross-site WebSocket refused");
  if (static_cast<int>(pages_.size()) >= config_.settings.maxClients)
    return refuse(socket, 503, "too many pages connected");
  QObject::disconnect(socket, nullptr, this, nullptr);
  for (QObject* child : socket->children())
    if (auto* t = qobject_cast<QTimer*>(child)) t->stop();
  QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  sockets_->handleConnection(socket);
}

void WebSite::page(QWebSocket* ws) {
  pages_.insert(ws);
  ws->setParent(this);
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
  QByteArray text = "{\"t\":\"snapshot\",\"machines\":" + description_ +
                    ",\"v\":" + QJsonDocument(values).toJson(QJsonDocument::Compact) + "}";
  ws->sendTextMessage(QString::fromUtf8(text));
  ws->sendTextMessage(QString::fromUtf8(events_));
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
  events_ = "{\"t\":\"events\",\"e\":" + QJsonDocument(rows).toJson(QJsonDocument::Compact) + "}";
  send(events_);
}

void WebSite::flush() {
  mqtt::ChangeBuffer::Taken taken = config_.buffer->take();
  QJsonArray changes;
  std::uint64_t first = 0;  // when the first of them changed, for the page's latency
  for (const auto& c : taken.changes)
    if (c.kind == mqtt::ChangeBuffer::Change::Kind::Value) {
      const bool link = link_[c.device][c.metric];
      changes.append(entry(c.device, c.metric, c.state, link));
      if (!link && first == 0) first = c.state.time;
    }
  if (changes.isEmpty()) return;
  send("{\"t\":\"c\",\"w\":" + QByteArray::number(static_cast<qulonglong>(first)) +
       ",\"c\":" + QJsonDocument(changes).toJson(QJsonDocument::Compact) + "}");
}

void WebSite::send(const QByteArray& text) {
  const QString message = QString::fromUtf8(text);
  for (QWebSocket* ws : std::vector<QWebSocket*>(pages_.begin(), pages_.end())) {
    if (ws->bytesToWrite() > kMaxBacklog) {
      ws->abort();
      continue;
    }
    ws->sendTextMessage(message);
  }
}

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
  if (!port) return port.error();
  server->port_ = *port;
  return server;
}

WebServer::~WebServer() {
  if (!thread_) return;
  WebSite* site = site_;
  // Its sockets are the thread's: they go before it does.
  QMetaObject::invokeMethod(
      site, [site] { delete site; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

void WebServer::events(std::vector<WebEvent> list) {
  QMetaObject::invokeMethod(
      site_, [s = site_, list = std::move(list)] { s->events(list); }, Qt::QueuedConnection);
}

void WebServer::wake() {
  QMetaObject::invokeMethod(
      site_, [s = site_] { s->flush(); }, Qt::QueuedConnection);
}

}  // namespace morvantis::web
