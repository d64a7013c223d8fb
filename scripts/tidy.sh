#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) on the C++ files that differ
# from a base: committed on this branch, changed or new in the worktree.
# Usage: bash scripts/tidy.sh [base]   base defaults to the fork point from main
#        bash scripts/tidy.sh FILE...  only these files
# Needs a configured and built tree (QUORVEL_BUILD_DIR, default build/): the
# compile commands, and the moc headers that sources include. Exits 1 when a
# check finds something.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$root/build}"
cd "$root"

if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json (configure and build first)" >&2
  exit 2
fi

files=()
if [ "$#" -gt 0 ] && [ -f "$1" ]; then
  files=("$@")
else
  base="${1:-$(git merge-base HEAD main 2>/dev/null || echo HEAD)}"
  mapfile -t files < <({
    git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'
    git ls-files --others --exclude-standard '*.cpp' '*.h'
  } | sort -u)
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "tidy: no changed C++ files"
  exit 0
fi

# The compile commands of the changed sources: a source compiled in a batch
# (unity build) takes its batch's command, and the precompiled header goes in
# as plain text, since clang cannot read GCC's. A header is checked through
# the source of the same name; warnings in the changed headers are shown.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$build/compile_commands.json" "$work" "$root" "${files[@]}" <<'PY'
import json, os, re, shlex, shutil, sys
db_path, work, root, *files = sys.argv[1:]
db = json.load(open(db_path))
own, batch = {}, {}
for entry in db:
    own[entry["file"]] = entry
    if "/Unity/unity_" in entry["file"] and os.path.exists(entry["file"]):
        for line in open(entry["file"]):
            m = re.match(r'#include "(.+)"', line)
            if m:
                batch[m.group(1)] = entry
dropped = {"-fcoroutines", "-Winvalid-pch", "-Wno-subobject-linkage"}
out, headers, skipped = [], [], []
for f in files:
    path = os.path.join(root, f)
    if f.endswith(".h"):
        headers.append(path)
        path = path[:-2] + ".cpp"
        if any(e["file"] == path for e in out):
            continue
    entry = own.get(path) or batch.get(path)
    if not entry:
        skipped.append(f)
        continue
    args = shlex.split(entry["command"])
    kept, i = [], 0
    while i < len(args):
        a = args[i]
        if a == "-include" and args[i + 1].endswith("cmake_pch.hxx"):
            copy = os.path.join(work, "pch%d.hxx" % len(out))
            shutil.copy(args[i + 1], copy)
            kept += ["-include", copy]
            i += 2
            continue
        if a == "-o":
            i += 2
            continue
        if a == "-c":
            i += 2
            continue
        if a not in dropped:
            kept.append(a)
        i += 1
    kept += ["-Wno-unknown-warning-option", "-c", path]
    out.append({"directory": entry["directory"], "file": path, "command": shlex.join(kept)})
json.dump(out, open(os.path.join(work, "compile_commands.json"), "w"))
open(os.path.join(work, "sources"), "w").write("".join(e["file"] + "\n" for e in out))
open(os.path.join(work, "headers"), "w").write("|".join(re.escape(h) for h in headers))
for f in skipped:
    print("tidy: no compile command for " + f + ", skipped", file=sys.stderr)
PY

if [ ! -s "$work/sources" ]; then
  echo "tidy: nothing to check"
  exit 0
fi
filter="$(cat "$work/headers")"
count="$(wc -l < "$work/sources")"
if ! xargs -r -P 4 -n 1 clang-tidy --quiet -p "$work" "--header-filter=${filter:-^$}" < "$work/sources" \
  > "$work/out" 2> "$work/err"; then
  cat "$work/out" "$work/err" >&2
  echo "tidy: clang-tidy failed (above)" >&2
  exit 1
fi
if grep -q ': warning: \|: error: ' "$work/out"; then
  cat "$work/out" >&2
  echo "tidy: findings in the $count files checked (above)" >&2
  exit 1
fi
echo "tidy: $count files checked, nothing found"
