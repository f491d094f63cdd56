#!/usr/bin/env bash
# Builds the Debian package and tries it as an integrator would: a Release
# build in build-package/ (no tests), cpack -G DEB, apt-get install of the
# .deb with its dependencies, the installed demo started without a display
# (its state goes to the user's state folder), the installed service unit
# verified. The package is purged again afterwards unless --keep is given.
# Needs root (apt-get); takes a few minutes. JOBS=N limits the build.
set -euo pipefail
cd "$(dirname "$0")/.."
keep=0
[ "${1:-}" = --keep ] && keep=1
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test.sh: run it as root: it installs the package with apt-get" >&2
  exit 1
fi
scripts/setup.sh

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DMORVANTIS_TESTS=OFF
cmake --build build-package -j"${JOBS:-$(nproc)}"
rm -f build-package/morvantis_*.deb
(cd build-package && cpack -G DEB)
deb=$(ls build-package/morvantis_*.deb)
echo "== $deb"

# The layout an integrator expects.
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/morvantis-hmi ./usr/bin/morvantis-scenario ./usr/bin/morvantis-presets \
  ./usr/bin/morvantis-users ./usr/bin/morvantis-journal ./usr/bin/morvantis-history \
  ./usr/bin/morvantis-remote-view ./usr/lib/morvantis/Morvantis.so \
  ./usr/lib/morvantis/MorvantisPostgresql.so \
  ./usr/share/morvantis/demo/line.json ./usr/share/morvantis/demo/tree/Morvantis/Morvantis.mdb \
  ./usr/share/doc/morvantis/README.md ./usr/share/doc/morvantis/docs/integrator-guide.md \
  ./usr/share/doc/morvantis/docs/screenshots/panel-800.png ./usr/lib/systemd/system/morvantis-station@.service \
  ./etc/morvantis/station.env; do
  grep -qx "$path" <<<"$contents" || { echo "package-test.sh: $path is not in the package" >&2; exit 1; }
done

export DEBIAN_FRONTEND=noninteractive
if [ "$keep" -eq 0 ]; then
  trap 'apt-get purge -y -o DPkg::Lock::Timeout=120 morvantis >/dev/null 2>&1 || true' EXIT
fi
apt-get install -y -o DPkg::Lock::Timeout=120 --no-install-recommends "./$deb"
getent passwd morvantis >/dev/null || { echo "package-test.sh: no user morvantis" >&2; exit 1; }

# The installed demo, as a user without a display: state under its home.
home=$(mktemp -d)
trap 'rm -rf "$home"; [ "$keep" -eq 1 ] || apt-get purge -y -o DPkg::Lock::Timeout=120 morvantis >/dev/null 2>&1 || true' EXIT
env -i PATH=/usr/bin:/bin HOME="$home" \
  morvantis-hmi /usr/share/morvantis/demo/line.json --count 1 --interval 10
test -s "$home/.local/state/morvantis/screenshots/panel-01.png"
morvantis-hmi --help | grep -q -- --fullscreen

# The installed unit, for an instance.
unit_dir=$(mktemp -d)
cp /usr/lib/systemd/system/morvantis-station@.service "$unit_dir/morvantis-station@demo.service"
out=$(systemd-analyze verify --man=no "$unit_dir/morvantis-station@demo.service" 2>&1)
rm -rf "$unit_dir"
if [ -n "$out" ]; then
  echo "$out"
  exit 1
fi
echo "package-test.sh: $deb installs, its demo runs, its unit verifies"
