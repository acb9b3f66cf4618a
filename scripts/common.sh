# Shared settings of the build and test scripts.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
OUT="$ROOT/out"
WINE=/usr/lib/wine/wine64
export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
JOBS="$(nproc)"

configure_and_build() {  # <build dir> <cmake args...>
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  ninja -C "$dir" -j "$JOBS" >/dev/null || return 1
}

build_windows() {
  configure_and_build "$BUILD/win32" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" || return 1
  configure_and_build "$BUILD/win64" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" || return 1
  rm -rf "$OUT"
  mkdir -p "$OUT/i686" "$OUT/x86_64"
  find "$BUILD/win32" -maxdepth 2 \( -name '*.dll' -o -name 'Quillomend.exe' \) -not -path '*/tests/*' -exec cp {} "$OUT/i686/" \;
  find "$BUILD/win64" -maxdepth 2 \( -name '*.dll' -o -name 'Quillomend.exe' \) -not -path '*/tests/*' -exec cp {} "$OUT/x86_64/" \;
}

start_wine() {
  # One wine server for the whole run; the first start creates the prefix.
  "$WINE" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -p 2>/dev/null || true
}

stop_wine() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
}
