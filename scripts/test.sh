#!/usr/bin/env bash
# Runs every test: host unit and contract tests, the export/import check of the
# Windows deliverables, the contract tests under Wine and the end-to-end
# installations under Wine. Installs what it needs first.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh" || exit 1

echo "== building (host, host benchmarks, i686, x86_64)"
# The host tests run with the address and undefined-behaviour sanitizers; the
# benchmarks measure an optimised build without them.
SANITIZE="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
configure_and_build "$BUILD/host" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" || exit 1
configure_and_build "$BUILD/host-bench" -DCMAKE_BUILD_TYPE=Release -DHOST_BENCHMARKS=ON || exit 1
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

# Every test that CMake declares in a build folder, one step each, run by ctest.
ctest_steps() {  # <label> <build dir> [ctest options...]
  local label="$1" dir="$2"; shift 2
  local names
  names="$(ctest --test-dir "$dir" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
  if [[ -z "$names" ]]; then
    step "$label: tests declared" false
    return
  fi
  local name
  while read -r name; do
    step "$label: $name" ctest --test-dir "$dir" -R "^${name}\$" --output-on-failure "$@"
  done <<<"$names"
}

step "shipping code does not include the simulator" seam_rule
ctest_steps "host" "$BUILD/host"
ctest_steps "host benchmarks (optimised)" "$BUILD/host-bench" --verbose
step "export and import tables" python3 "$ROOT/tests/binary/check_binaries.py" "$OUT"
# Wine is started, stopped and configured by the end-to-end harness alone.
step "contract tests under Wine" timeout 600 python3 "$ROOT/tests/e2e/wine_program.py" --build "$BUILD" --out "$OUT" \
  "$BUILD/win64/tests/contract/contract_tests.exe" --gtest_brief=1
step "end-to-end installations under Wine" timeout 1800 python3 "$ROOT/tests/e2e/run.py" --build "$BUILD" --out "$OUT"

for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
