#!/usr/bin/env bash
# Sets up, builds, starts the local service simulator and opens the client against it.
#
# Settings (environment), each with the default a user gets:
#   QUORVEL_BUILD_DIR     the build folder (build-run/: optimised, apart from
#                         the tests' build/)
#   QUORVEL_RUN_PREBUILT  1: use that build as it is, without setup or build (unset)
#   QUORVEL_DEMO_ADDRESS  the demo PBX's loopback address (127.0.0.2)
#   QUORVEL_PBX_PORT      its HTTPS port (8180)
#   QUORVEL_DEMO_SIP_PORT its SIP port over WSS (8089)
#   QUORVEL_DEMO_ROOMS_ADDRESS the hotels' PBX's loopback address (the one
#                         after QUORVEL_DEMO_ADDRESS)
#   QUORVEL_RUN_STATE_DIR an empty folder for this run's state (a new temporary one)
#   QUORVEL_RUN_CLIENT    the client program (bin/quorvel; the scripted demo
#                         test gives a client it drives)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build-run}"
demo_address="${QUORVEL_DEMO_ADDRESS:-127.0.0.2}"
sip_port="${QUORVEL_DEMO_SIP_PORT:-8089}"
export QUORVEL_DEMO_ADDRESS="$demo_address" QUORVEL_DEMO_SIP_PORT="$sip_port"

if [ "${QUORVEL_RUN_PREBUILT:-}" != 1 ]; then
  bash "$root/scripts/setup.sh"
  # Optimised, and only what the demo runs: the program (with the app library
  # and its media module), the browser engine module, the simulator and its
  # answering extension. The test programs and the fuzz target are left to
  # scripts/test.sh.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" --parallel "$(nproc)" --target quorvel webview_engine quorvel-sim quorvel-answerer
fi

if [ -n "${QUORVEL_RUN_STATE_DIR:-}" ]; then
  state="$QUORVEL_RUN_STATE_DIR"
  mkdir -p "$state" && chmod 700 "$state"
else
  state="$(mktemp -d)"
fi
sim="" kamailios=() answerer=""
cleanup() {
  if [ -n "$answerer" ]; then
    # It unregisters before it ends.
    kill "$answerer" 2>/dev/null || true
    wait "$answerer" 2>/dev/null || true
  fi
  for kamailio in "${kamailios[@]}"; do
    # Its workers share its process group; they ignore a plain SIGTERM once
    # the main process is gone, so whatever is left after a while is killed.
    kill -TERM -- "-$kamailio" 2>/dev/null || true
    for _ in $(seq 80); do
      kill -0 -- "-$kamailio" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$kamailio" 2>/dev/null || true
    wait "$kamailio" 2>/dev/null || true
  done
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
# The demo's service: the sample account's PBX on QUORVEL_DEMO_ADDRESS and
# QUORVEL_PBX_PORT, and the hotels' PBX on the next address. Its console is
# this one: the codes a demo user would get by mail (password reset, e-mail
# verification) appear here, each in a line "quorvel-sim: ... code for ...".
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

# Each demo PBX's SIP side: Kamailio over WSS on the PBX's address, with the
# extensions' passwords of this run, from the config the simulator wrote
# (owner-only, in this run's private state folder), and its log there, which
# the simulator reads for the call records and the directory's presence.
# Each in its own process group, so that the trap stops its workers too.
for dir in "$state"/kamailio*/; do
  mkdir -p "$dir/run"
  setsid kamailio -f "$dir/kamailio.cfg" -DD -E -Y "$dir/run" -m 48 -M 8 >"$dir/log" 2>&1 &
  kamailios+=("$!")
done
for dir in "$state"/kamailio*/; do
  read -r sip_address sip_port_of < "$dir/sip"
  sip_up=""
  for _ in $(seq 150); do
    if (exec 3<>"/dev/tcp/$sip_address/$sip_port_of") 2>/dev/null; then
      sip_up=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$sip_up" ]; then
    echo "Kamailio did not start on $sip_address; the demo's extensions cannot register:" >&2
    tail -n 20 "$dir/log" >&2
    exit 1
  fi
done

# Someone to call: 1001 (Alice) is answered after one ring, with a tone and,
# in a video call, test frames. Its lines go to this console too.
"$build/bin/quorvel-answerer" --settings "$state/answerer/settings.json" &
answerer=$!
echo "The demo: Alice answers 1001 and chats, nobody answers 1002; codes sent by mail appear on this console"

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
