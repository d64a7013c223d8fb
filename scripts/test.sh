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
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" "$@")

# The suites of the SIP agent, the foundation and the SIP accounts again
# under AddressSanitizer (leaks included) and UBSan, in a second build of the
# platform layers, the core, the simulator and those suites alone
# (QUORVEL_SANITIZE in CMakeLists.txt, the selection in
# cmake/QuorvelTesting.cmake, the suppressions in tests/sanitizers/). Any
# report fails its suite and the run. Skipped when ctest arguments narrow the
# run, and with QUORVEL_SANITIZE=0.
if [ "$#" -eq 0 ] && [ "${QUORVEL_SANITIZE:-1}" != 0 ]; then
  sanitized="${QUORVEL_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  started=$SECONDS
  cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" \
    -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=ON
  cmake --build "$sanitized" --parallel "$(nproc)" --target quorvel_sanitized_tests
  if ! (cd "$sanitized" && ctest --output-on-failure --parallel "$(nproc)"); then
    echo "sanitizers: these suites failed under AddressSanitizer + UBSan:" >&2
    sed 's/^[0-9]*:/  /' "$sanitized/Testing/Temporary/LastTestsFailed.log" >&2 || true
    exit 1
  fi
  echo "sanitizers: build and suites took $((SECONDS - started)) s"
fi
