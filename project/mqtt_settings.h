#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace morvantis {

// "mqtt": the station on the plant's message bus, as Sparkplug B edge node
// `group`/`node` with one device per machine. The password is read from
// `passwordFile` when the station starts; the project never holds it.
struct MqttSettings {
  std::string host = "127.0.0.1";
  int port = 1883;
  std::string group, node;
  std::string clientId;  // empty: "morvantis-" + group + "-" + node
  std::chrono::seconds keepAlive{10};
  // "tls": the CA that signs the broker's certificate, and optionally the
  // station's own certificate and key (both or neither).
  std::string caFile, certFile, keyFile;
  std::string user, passwordFile;
  // "commands": set values written from the bus (DCMD), off unless enabled,
  // checked and journalled at `level` as the keypad's would be.
  bool commands = false;
  int commandLevel = 0;
  // How many changes are kept while the broker is unreachable.
  std::size_t buffer = 100000;

  bool tls() const { return !caFile.empty(); }
  std::string address() const { return host + ":" + std::to_string(port); }
};

}  // namespace morvantis
