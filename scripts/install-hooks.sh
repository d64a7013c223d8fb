#!/usr/bin/env bash
# Installs a pre-commit hook that runs the format check (scripts/format.sh
# --check) before every commit of this clone. A commit that leaves a file
# unformatted stops with the files named; `git commit --no-verify` skips it.
# Usage: bash scripts/install-hooks.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
hooks="$(git rev-parse --git-path hooks)"
mkdir -p "$hooks"
hook="$hooks/pre-commit"
if [ -e "$hook" ] && ! grep -q 'Installed by scripts/install-hooks.sh' "$hook"; then
  echo "install-hooks: $hook exists and is not ours; left as it is" >&2
  exit 1
fi
cat > "$hook" <<'HOOK'
#!/usr/bin/env bash
# Installed by scripts/install-hooks.sh: the format check before each commit.
exec bash "$(git rev-parse --show-toplevel)/scripts/format.sh" --check
HOOK
chmod +x "$hook"
echo "install-hooks: pre-commit runs the format check ($hook)"
