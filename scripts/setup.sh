#!/usr/bin/env bash
# Installs the Debian 12 packages this project needs to build, test and run.
# As root it installs them with apt-get; as another user it prints the line.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev libsqlite3-dev sqlite3
  # libwmf's link line names expat and jpeg without depending on their -dev packages
  qt6-base-dev libwmf-dev libexpat1-dev libjpeg-dev nlohmann-json3-dev
  # pymodbus's server imports serial and serial_asyncio, which it only recommends
  libmodbus-dev python3-pymodbus python3-serial python3-serial-asyncio
  fonts-dejavu-core fonts-noto-core
  clang libclang-rt-14-dev
  # sign-in and the journal's hash chain
  libsodium-dev
  # the plant database; tests start their own cluster
  postgresql libpq-dev
  # Jet databases of Windows stations, and the reference decoder for picture tests
  mdbtools mdbtools-dev imagemagick
  # deployment: unit checks, package build, remote view, PDF checks
  systemd dpkg-dev file xvfb x11vnc xauth poppler-utils
  # the remote view test signs in to the VNC server (DES of its challenge)
  python3-cryptography
  # the plant bus: the MQTT client library, Sparkplug B payloads (protobuf-c and its generator),
  # and for the tests a broker, openssl for a test CA and Python protobuf as a second decoder
  libmosquitto-dev mosquitto libprotobuf-c-dev protobuf-c-compiler protobuf-compiler
  python3-protobuf openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing. Install them as root with:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
$line
