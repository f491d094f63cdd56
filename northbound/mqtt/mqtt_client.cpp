/*
 * Drives one libmosquitto connection from the caller's own loop instead of a library thread.
 * `create` makes the handle and its eventfd and hooks up the callbacks, `connect` opens the
 * socket, and repeated `run` calls then move the bytes and fire the callbacks. `open_` follows the
 * socket and `connected_` the broker's acceptance, so between the two a connection is open but not
 * yet usable. After a loss both are false and `connect` starts anew.
 */
#include "northbound/mqtt/mqtt_client.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace morvantis::mqtt {

namespace {

// MOSQ_ERR_ERRNO only says that the reason is in `errno`, so this has to be called before another
// system call overwrites it.
std::string why(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

}  // namespace

MqttClient::MqttClient(Options options) : options_(std::move(options)) {}

Result<std::unique_ptr<MqttClient>> MqttClient::create(const Options& options) {
  static std::once_flag init;
  std::call_once(init, [] { mosquitto_lib_init(); });
  std::unique_ptr<MqttClient> c(new MqttClient(options));
  // The raw pointer given to the library comes back as `self` in the callbacks. It stays valid
  // when the unique_ptr is moved to the caller, because the object itself does not move.
  c->mosq_ = mosquitto_new(options.clientId.c_str(), true, c.get());
  if (!c->mosq_)
    return Error::of("the MQTT client cannot be made: " + std::string(std::strerror(errno)));
  c->wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (c->wakeFd_ < 0)
    return Error::of("the MQTT client cannot be made: " + std::string(std::strerror(errno)));
  mosquitto_int_option(c->mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_int_option(c->mosq_, MOSQ_OPT_TCP_NODELAY, 1);
  if (!options.user.empty())
    if (int rc =
            mosquitto_username_pw_set(c->mosq_, options.user.c_str(), options.password.c_str()))
      return Error::of("the MQTT user cannot be set: " + why(rc));
  if (!options.caFile.empty()) {
    // A null certificate and key mean that the client shows none; only the broker is then
    // authenticated.
    const char* cert = options.certFile.empty() ? nullptr : options.certFile.c_str();
    const char* key = options.keyFile.empty() ? nullptr : options.keyFile.c_str();
    if (int rc = mosquitto_tls_set(c->mosq_, options.caFile.c_str(), nullptr, cert, key, nullptr))
      return Error::in(options.caFile, "TLS cannot be set up: " + why(rc));
    // The broker's name is checked against its certificate.
    mosquitto_tls_insecure_set(c->mosq_, false);
    if (int rc = mosquitto_tls_opts_set(c->mosq_, 1, "tlsv1.2", nullptr))
      return Error::in(options.caFile, "TLS cannot be set up: " + why(rc));
  }
  mosquitto_connect_callback_set(c->mosq_, [](mosquitto*, void* self, int rc) {
    auto* me = static_cast<MqttClient*>(self);
    // Set before the callback is called, so that `connected()` already tells the truth inside
    // `onConnected`.
    me->connected_ = rc == 0;
    if (me->onConnected) me->onConnected(rc == 0, mosquitto_connack_string(rc));
  });
  mosquitto_disconnect_callback_set(c->mosq_, [](mosquitto*, void* self, int rc) {
    auto* me = static_cast<MqttClient*>(self);
    // The exchange lets `onLost` be heard only for a connection that had been accepted, and once:
    // `run` makes the same exchange on an error, and whichever comes first tells it.
    bool was = std::exchange(me->connected_, false);
    me->open_ = false;
    if (was && me->onLost) me->onLost(rc == 0 ? "disconnected" : why(rc));
  });
  mosquitto_message_callback_set(c->mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
    auto* me = static_cast<MqttClient*>(self);
    // The view points into the library's message, which is freed after this callback; a listener
    // that keeps the payload has to copy it.
    if (me->onMessage)
      me->onMessage(m->topic, std::string_view(static_cast<const char*>(m->payload),
                                               static_cast<std::size_t>(m->payloadlen)));
  });
  return c;
}

// `create` can give up halfway, so either handle may still be unset here.
MqttClient::~MqttClient() {
  if (mosq_) mosquitto_destroy(mosq_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

Result<void> MqttClient::setWill(const std::string& topic, const std::string& payload, int qos) {
  // The length is passed along because the payload is binary and may hold zero bytes. The will
  // travels in the CONNECT packet, so setting it later does not change a running session.
  if (int rc = mosquitto_will_set(mosq_, topic.c_str(), static_cast<int>(payload.size()),
                                  payload.data(), qos, false))
    return Error::of("the MQTT will cannot be set: " + why(rc));
  return {};
}

Result<void> MqttClient::connect() {
  connected_ = false;
  // A reconnect reuses the host, port and keep-alive of the earlier connect. Success means only
  // that the socket is open; the broker's answer arrives in a later `run`.
  int rc = open_ ? mosquitto_reconnect(mosq_)
                 : mosquitto_connect(mosq_, options_.host.c_str(), options_.port,
                                     static_cast<int>(options_.keepAlive.count()));
  if (rc != MOSQ_ERR_SUCCESS) {
    open_ = false;
    return Error::of("the broker " + options_.host + ":" + std::to_string(options_.port) +
                     " cannot be reached: " + why(rc));
  }
  open_ = true;
  return {};
}

void MqttClient::disconnect() {
  if (!open_) return;
  mosquitto_disconnect(mosq_);
  // The goodbye goes out before the socket closes.
  for (int i = 0; i < 10 && open_; ++i) run(std::chrono::milliseconds(20));
  open_ = connected_ = false;
}

Result<void> MqttClient::publish(const std::string& topic, const std::string& payload, int qos,
                                 bool retain) {
  int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain);
  if (rc != MOSQ_ERR_SUCCESS) return Error::of("not published on " + topic + ": " + why(rc));
  return {};
}

Result<void> MqttClient::subscribe(const std::string& pattern, int qos) {
  if (int rc = mosquitto_subscribe(mosq_, nullptr, pattern.c_str(), qos))
    return Error::of("not subscribed to " + pattern + ": " + why(rc));
  return {};
}

void MqttClient::wake() {
  std::uint64_t one = 1;
  // The write adds 1 to the eventfd's counter, so several wakes before the next `run` merge into
  // one.
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

bool MqttClient::run(std::chrono::milliseconds timeout) {
  // Without a socket only the eventfd is polled: the call then is a sleep that `wake` can cut
  // short, and it returns false.
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {-1, 0, 0}};
  int sock = open_ ? mosquitto_socket(mosq_) : -1;
  if (sock >= 0) {
    fds[1].fd = sock;
    // POLLOUT is asked for only while bytes are waiting, since an idle socket is nearly always
    // writable and the poll would return at once.
    fds[1].events = static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
  }
  int n = ::poll(fds, sock >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
  if (n > 0 && (fds[0].revents & POLLIN)) {
    std::uint64_t count;
    // Reading sets the counter back to zero; otherwise the next polls would not wait.
    [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
  }
  if (sock < 0) return false;
  int rc = MOSQ_ERR_SUCCESS;
  // A hang-up or error also goes to the read, which lets the library find out the cause and return
  // it.
  if (n > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) rc = mosquitto_loop_read(mosq_, 16);
  if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq_)) rc = mosquitto_loop_write(mosq_, 16);
  // Keep-alive pings are sent from here, so `run` has to be called regularly even when there is no
  // traffic.
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
  if (rc != MOSQ_ERR_SUCCESS) {
    bool was = std::exchange(connected_, false);
    open_ = false;
    if (was && onLost) onLost(why(rc));
    return false;
  }
  // The disconnect callback may have cleared `open_` during this pass although no call returned an
  // error.
  return open_;
}

}  // namespace morvantis::mqtt
