#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-websockets-dev qt6-multimedia-dev qt6-httpserver-dev qt6-svg-dev
  qt6-webengine-dev qt6-tools-dev libqt6opengl6-dev
  qtkeychain-qt6-dev qcoro-qt6-dev libssl-dev nlohmann-json3-dev openssl
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-nice gstreamer1.0-tools gstreamer1.0-plugins-base-apps libnice-dev
  kamailio kamailio-websocket-modules kamailio-tls-modules sip-tester
  xvfb xauth dbus dbus-daemon dbus-x11 gnome-keyring libsecret-1-0 libsecret-tools
  fonts-lato fonts-material-design-icons-iconfont fonts-noto-color-emoji
  libclang-rt-14-dev clang-14 clang-format ccache lld
  libxcb1-dev
  # A look at the demo by hand under Xvfb: screenshots and keyboard and mouse input.
  imagemagick xdotool
  # The browser softphone of the interop tests in two browser engines, in a
  # network namespace of its own (iproute2 brings up its loopback).
  chromium firefox-esr iproute2 util-linux
  # The Windows program's Win32 code is built and tested here too.
  g++-mingw-w64-x86-64-win32 wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The outlined, round and sharp styles of the Material icon font are in no
# Debian package: they come from the npm package material-icons, installed
# into a fixed folder that the kit's font loader searches.
ICONS_VERSION=1.13.14
ICONS_PREFIX=/usr/local/share/quorvel
icons_manifest="$ICONS_PREFIX/node_modules/material-icons/package.json"
if ! grep -q "\"version\": \"$ICONS_VERSION\"" "$icons_manifest" 2>/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if ! command -v npm >/dev/null 2>&1; then
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends npm
  fi
  $SUDO mkdir -p "$ICONS_PREFIX"
  $SUDO npm install --prefix "$ICONS_PREFIX" --no-save --no-audit --no-fund --ignore-scripts \
    "material-icons@$ICONS_VERSION"
fi

# The browser softphone's packages (tests/interop/browser), at the versions of
# its lock file, in a fixed folder that the interop tests find. Nothing runs
# at install: Chromium is Debian's, never a download.
BROWSER_SRC="$(cd "$(dirname "$0")/.." && pwd)/tests/interop/browser"
BROWSER_PREFIX=/usr/local/share/quorvel/interop-browser
if ! cmp -s "$BROWSER_SRC/package-lock.json" "$BROWSER_PREFIX/package-lock.json" ||
   [ ! -d "$BROWSER_PREFIX/node_modules" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if ! command -v npm >/dev/null 2>&1; then
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends nodejs npm
  fi
  $SUDO mkdir -p "$BROWSER_PREFIX"
  $SUDO cp "$BROWSER_SRC/package.json" "$BROWSER_SRC/package-lock.json" "$BROWSER_PREFIX/"
  (cd "$BROWSER_PREFIX" && $SUDO npm ci --no-audit --no-fund --ignore-scripts)
fi
