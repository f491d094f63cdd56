#pragma once

#include <string>

namespace morvantis {

// "web": the station's web view of the line. It listens on the loopback
// address unless told otherwise, and on any other address only over TLS
// (the certificate and key files named here). Signed-in users of
// `acknowledgeLevel` or above may acknowledge alarms; nothing else is
// written from the web.
struct WebSettings {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string certFile, keyFile;
  int acknowledgeLevel = 1;
  int maxClients = 64;
  int sessionMinutes = 15;  // a web sign-in ends after so long unused

  bool tls() const { return !certFile.empty(); }
  std::string address() const { return host + ":" + std::to_string(port); }
};

}  // namespace morvantis
