#!/usr/bin/env bash
# Sets up, builds, starts the local service simulator and opens the client against it.
#
# Settings (environment), each with the default a user gets:
#   QUORVEL_BUILD_DIR     the build folder (build/)
#   QUORVEL_RUN_PREBUILT  1: use that build as it is, without setup or build (unset)
#   QUORVEL_DEMO_ADDRESS  the demo PBX's loopback address (127.0.0.2)
#   QUORVEL_PBX_PORT      its HTTPS port (8180)
#   QUORVEL_DEMO_SIP_PORT its SIP port over WSS (8089)
#   QUORVEL_RUN_STATE_DIR an empty folder for this run's state (a new temporary one)
#   QUORVEL_RUN_CLIENT    the client program (bin/quorvel; the scripted demo
#                         test gives a client it drives)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build}"
demo_address="${QUORVEL_DEMO_ADDRESS:-127.0.0.2}"
sip_port="${QUORVEL_DEMO_SIP_PORT:-8089}"
export QUORVEL_DEMO_ADDRESS="$demo_address" QUORVEL_DEMO_SIP_PORT="$sip_port"

if [ "${QUORVEL_RUN_PREBUILT:-}" != 1 ]; then
  bash "$root/scripts/setup.sh"
  # The same configuration as scripts/test.sh, so that one build serves both.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DQUORVEL_WERROR=ON
  cmake --build "$build" --parallel "$(nproc)"
fi

if [ -n "${QUORVEL_RUN_STATE_DIR:-}" ]; then
  state="$QUORVEL_RUN_STATE_DIR"
  mkdir -p "$state" && chmod 700 "$state"
else
  state="$(mktemp -d)"
fi
sim="" kamailio=""
cleanup() {
  if [ -n "$kamailio" ]; then
    # Its workers share its process group; they ignore a plain SIGTERM once
    # the main process is gone, so whatever is left after a while is killed.
    kill -TERM -- "-$kamailio" 2>/dev/null || true
    for _ in $(seq 80); do
      kill -0 -- "-$kamailio" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$kamailio" 2>/dev/null || true
    wait "$kamailio" 2>/dev/null || true
  fi
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$state"
}
trap cleanup EXIT
# A stop from outside (the scripted test ends the run's process group) still cleans up.
trap 'exit 143' TERM
trap 'exit 130' INT
# The demo PBX: the sample account's join, on QUORVEL_DEMO_ADDRESS and QUORVEL_PBX_PORT.
"$build/bin/quorvel-sim" --state-dir "$state" --demo-pbx &
sim=$!
# The simulator writes env last, once every server listens.
for _ in $(seq 100); do
  [ -s "$state/env" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
[ -s "$state/env" ] || { echo "the simulator did not start" >&2; exit 1; }
# One NAME=value per line; read as data, so that no value is run as shell code.
while IFS= read -r line; do
  [ -n "$line" ] && export "$line"
done < "$state/env"

# The demo PBX's SIP side: Kamailio over WSS on the PBX's address, with the
# extensions' passwords of this run, from the config the simulator wrote
# (owner-only, in this run's private state folder). Its own process group, so
# that the trap stops its workers too.
mkdir -p "$state/kamailio/run"
setsid kamailio -f "$state/kamailio/kamailio.cfg" -DD -E -Y "$state/kamailio/run" -m 48 -M 8 \
  >"$state/kamailio/log" 2>&1 &
kamailio=$!
sip_up=""
for _ in $(seq 150); do
  kill -0 "$kamailio" 2>/dev/null || break
  if (exec 3<>"/dev/tcp/$demo_address/$sip_port") 2>/dev/null; then
    sip_up=1
    break
  fi
  sleep 0.1
done
if [ -z "$sip_up" ]; then
  echo "Kamailio did not start; the demo's extension cannot register:" >&2
  tail -n 20 "$state/kamailio/log" >&2
  exit 1
fi

# Calls need a microphone; a machine without one (a server, a container)
# calls with the media layer's test sources instead.
if [ -z "${QUORVEL_MEDIA_TEST:-}" ] &&
  ! timeout 20 gst-device-monitor-1.0 Audio/Source 2>/dev/null | grep -q "Device found"; then
  echo "No microphone found: calls send a test tone and a test picture instead"
  export QUORVEL_MEDIA_TEST=1
fi

exec_cmd=("${QUORVEL_RUN_CLIENT:-$build/bin/quorvel}" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb"
  exec_cmd=(xvfb-run -a "${exec_cmd[@]}")
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # No desktop session: give the client a private session bus with an unlocked
  # keyring of its own for this run, whose password lives only in this shell.
  export HOME="$state/home" XDG_RUNTIME_DIR="$state/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  QUORVEL_KEYRING_PASSWORD="$(head -c 24 /dev/urandom | base64)"
  export QUORVEL_KEYRING_PASSWORD
  exec_cmd=(dbus-run-session -- sh -c \
    'printf %s "$QUORVEL_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; unset QUORVEL_KEYRING_PASSWORD; exec "$@"' \
    sh "${exec_cmd[@]}")
fi
"${exec_cmd[@]}"
