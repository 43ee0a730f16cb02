#!/usr/bin/env bash
# Builds and runs every test: the native 32-bit suites and the Windows suites under Wine.
set -uo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh build test || exit 1
jobs=$(nproc)
set -e
cmake --preset linux32 >/dev/null
cmake --build --preset linux32 -j "$jobs"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
# A Wine prefix inside the build folder, made once before the tests run in parallel.
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
set +e
status=0
ctest --test-dir build/linux32 -j "$jobs" --output-on-failure || status=1
ctest --test-dir build/win32 -j "$jobs" --output-on-failure || status=1
exit $status
