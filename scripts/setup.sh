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
  # RTU tests: a pseudo-terminal pair stands in for the RS-485 bus
  socat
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
  # the web view (Qt WebSockets) and its tests in the system's Chromium, driven by
  # playwright-core from npm (tests/web/package-lock.json); no browser is downloaded
  qt6-websockets-dev chromium chromium-driver
)

# Node.js and npm for the browser tests' driver: Debian's (18, the pinned
# playwright-core's floor) unless the machine has its own.
if ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

# The browser tests' driver, as the lock file pins it.
web_tests() {
  local here
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/web"
  if ! command -v npm >/dev/null; then
    echo "setup.sh: npm is missing: the web view's browser tests need Node.js 18 or later and npm" >&2
    return 0
  fi
  [ -d "$here/node_modules/playwright-core" ] && return 0
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$here" --ignore-scripts --no-audit --no-fund
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  web_tests
  exit 0
fi

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing. Install them as root with:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi

# A fresh Debian runs unattended-upgrades at first boot and holds the package
# lock meanwhile: wait for it rather than fail at once, but not for ever.
limit=${MORVANTIS_LOCK_WAIT:-600}
busy() {
  echo "setup.sh: the package manager is still busy after ${limit}s: another apt-get, dpkg or" >&2
  echo "  unattended-upgrades holds /var/lib/dpkg/lock-frontend. Let it finish (see" >&2
  echo "  ps -C apt-get,dpkg,unattended-upgr), then run scripts/setup.sh again." >&2
  exit 1
}
# fuser (psmisc) sees the lock holder; apt-get's own bounded wait covers the
# rest, and a lock taken between the two commands.
if command -v fuser >/dev/null; then
  waited=0
  while fuser /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock \
    >/dev/null 2>&1; do
    [ "$waited" -lt "$limit" ] || busy
    [ "$waited" -gt 0 ] || echo "setup.sh: waiting for the package lock (up to ${limit}s)" >&2
    sleep 5
    waited=$((waited + 5))
  done
fi
export DEBIAN_FRONTEND=noninteractive
# apt-get waits for the lock itself up to the same limit; a failure that is
# the lock says so.
apt_get() {
  apt-get -o "DPkg::Lock::Timeout=$limit" "$@" && return
  if command -v fuser >/dev/null && fuser /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock \
    /var/lib/apt/lists/lock >/dev/null 2>&1; then
    busy
  fi
  echo "setup.sh: apt-get $1 failed (see above)" >&2
  exit 1
}
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
web_tests
