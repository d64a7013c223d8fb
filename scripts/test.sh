#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: bash scripts/test.sh [ctest args...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
# An unformatted file fails the run before anything is built.
bash "$root/scripts/format.sh" --check
# Unoptimised and without debug info: the quickest build on a small CI machine.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DQUORVEL_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
