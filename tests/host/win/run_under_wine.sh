#!/usr/bin/env bash
# Runs the Win32 host test program under wine, on an Xvfb server of its own
# (a display number it picks itself) and in a wine prefix kept in the build
# folder. Exit 77 (skipped) with the reason when it cannot run at all.
set -uo pipefail
exe="${1:-}"
skip() { echo "SKIP: $*"; exit 77; }

[ -n "$exe" ] || skip "mingw-w64 (x86_64-w64-mingw32-g++) is not installed: the Win32 test program was not built"
[ -f "$exe" ] || skip "the Win32 test program $exe was not built"
wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then wine="$(command -v "$candidate")"; break; fi
done
[ -n "$wine" ] || skip "wine is not installed"
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver || true)"
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-wine-XXXXXX")"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -x "$wineserver" ] && WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1
  true
  rm -rf "$work"
  return 0
}
prefix="$(dirname "$exe")/wine-prefix"
trap cleanup EXIT

# The display must hold the largest window of the DPI table (2240 x 1260).
Xvfb -displayfd 3 -screen 0 2800x1600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb did not start: $(cat "$work/xvfb.log")"

export DISPLAY=":$(head -n1 "$work/display")"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TMPDIR="$work"
out="$work/out.txt"
timeout 240 "$wine" "$exe" >"$out" 2>"$work/wine.log"
code=$?
cat "$out"
if ! grep -q '^tst_host_win: started' "$out"; then
  skip "wine cannot start the test program (exit $code): $(tail -n 5 "$work/wine.log")"
fi
exit "$code"
