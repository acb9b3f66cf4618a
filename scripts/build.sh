#!/usr/bin/env bash
# Builds the Windows deliverables (i686 for shipping, x86_64 for Wine) into
# out/, then runs the sample installation under Wine and prints the custom
# actions' log lines. Installs what it needs first.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh"
echo "== building the deliverables"
build_windows
echo "shipping (i686):"; ls -1 "$OUT/i686" | sed 's/^/  /'
echo "for Wine (x86_64):"; ls -1 "$OUT/x86_64" | sed 's/^/  /'
echo "== sample installation under Wine"
python3 "$ROOT/tests/e2e/sample_install.py" --build "$BUILD" --out "$OUT"
