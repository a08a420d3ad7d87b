#!/usr/bin/env bash
# Deck text model: splitting and parsing a 20,000-character text (median ms).
set -euo pipefail
cd "$(dirname "$0")/../page"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
npx rolldown bench/deck.bench.ts --platform node --format esm --file "$out/deck.bench.mjs" >/dev/null
node "$out/deck.bench.mjs"
