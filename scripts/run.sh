#!/usr/bin/env bash
# Sets up, builds, starts the local service simulator and opens the client against it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"

state="$(mktemp -d)"
"$build/bin/quorvel-sim" --state-dir "$state" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$state"' EXIT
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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb"
  exec_cmd=(xvfb-run -a "$build/bin/quorvel")
else
  exec_cmd=("$build/bin/quorvel")
fi
"${exec_cmd[@]}" "$@"
