#!/usr/bin/env bash
# clang-tidy over the host's C++ sources (or only the files named as arguments, tests too),
# with the checks in .clang-tidy; fails when any check reports. Reads the build's compile
# database, so it runs after a build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}

if ! command -v clang-tidy >/dev/null; then
  echo "clang-tidy is missing: run tools/install-deps.sh" >&2
  exit 1
fi
if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "$BUILD/compile_commands.json is missing: build first (make build)" >&2
  exit 1
fi

# One entry per file under host/: none for what the build generates (moc, rcc), and only the
# first of the update entry's two (the second needs a key header made on demand). Tests are
# in the database, so they can be named, but the full run keeps to the program's own code:
# they would double its time.
db=$BUILD/lint-host
mkdir -p "$db"
python3 - "$BUILD/compile_commands.json" "$db/compile_commands.json" "$PWD/host/" <<'EOF'
import json, sys
source, target, root = sys.argv[1:]
seen, entries = set(), []
for e in json.load(open(source)):
    if e["file"].startswith(root) and e["file"] not in seen:
        seen.add(e["file"])
        entries.append(e)
json.dump(entries, open(target, "w"), indent=1)
EOF

# Each file's findings come out in one piece; clang-tidy's own count of suppressed
# warnings is left out.
if (($#)); then realpath "$@"; else
  python3 -c 'import json, sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1])) if "/host/tests/" not in e["file"] and "/host/fuzz/" not in e["file"]))' "$db/compile_commands.json"
fi |
  xargs -P "$(nproc)" -I{} bash -c 'set -o pipefail; clang-tidy --quiet -p "$1" "$2" 2>&1 | { grep -v "^[0-9]* warnings\? generated\.$" || true; }' _ "$db" {} ||
  { echo "clang-tidy found faults in the host (checks: .clang-tidy)" >&2; exit 1; }
