# Shared settings of the build and test scripts.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
OUT="$ROOT/out"
JOBS="$(nproc)"

configure_and_build() {  # <build dir> <cmake args...>
  local dir="$1"; shift
  local log="$dir.log"
  mkdir -p "$(dirname "$dir")"
  if ! { cmake -S "$ROOT" -B "$dir" -G Ninja "$@" && ninja -C "$dir" -j "$JOBS"; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "build in $dir failed (whole output: $log)"
    return 1
  fi
}

build_windows() {
  configure_and_build "$BUILD/win32" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" || return 1
  configure_and_build "$BUILD/win64" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" || return 1
  rm -rf "$OUT"
  mkdir -p "$OUT/i686" "$OUT/x86_64"
  find "$BUILD/win32" -maxdepth 2 \( -name '*.dll' -o -name 'Quillomend.exe' \) -not -path '*/tests/*' -exec cp {} "$OUT/i686/" \;
  find "$BUILD/win64" -maxdepth 2 \( -name '*.dll' -o -name 'Quillomend.exe' \) -not -path '*/tests/*' -exec cp {} "$OUT/x86_64/" \;
}
