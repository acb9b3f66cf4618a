#!/usr/bin/env bash
# Runs every test: host unit and contract tests, the export/import check of the
# Windows deliverables, the contract tests under Wine and the end-to-end
# installations under Wine. Installs what it needs first.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh" || exit 1

echo "== building (host, i686, x86_64)"
# The host build runs with the address and undefined-behaviour sanitizers.
SANITIZE="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
configure_and_build "$BUILD/host" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" || exit 1
build_windows || exit 1

# Shipping code reaches the platform only through the win:: seam: only the
# simulator itself and the tests may include it.
seam_rule() {
  local found
  found="$(cd "$ROOT" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]sim/' \
    --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' . \
    | grep -vE '^\./(sim|tests|build|out)/')"
  [[ -z "$found" ]] || { echo "shipping code includes the simulator:"; echo "$found"; return 1; }
}

passed=0
failed=0
failures=()
step() {  # <name> <command...>
  local name="$1"; shift
  echo "== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

step "shipping code does not include the simulator" seam_rule
step "host unit tests" "$BUILD/host/tests/unit/unit_tests" --gtest_brief=1
step "host contract tests" "$BUILD/host/tests/contract/contract_tests" --gtest_brief=1
step "tree copy benchmark (short run)" "$BUILD/host/tests/bench/copy_key_tree_bench" --benchmark_filter=/1000$ --benchmark_min_time=0.15
step "export and import tables" python3 "$ROOT/tests/binary/check_binaries.py" "$OUT"
start_wine
step "contract tests under Wine" timeout 600 "$WINE" "$BUILD/win64/tests/contract/contract_tests.exe" --gtest_brief=1
step "end-to-end installations under Wine" timeout 1800 python3 "$ROOT/tests/e2e/run.py" --build "$BUILD" --out "$OUT"
stop_wine

for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
