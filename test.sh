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

# One Wine prefix inside the build folder for every Windows test (tests/CMakeLists.txt names the
# same folder), booted here once before the tests run side by side in it. A prefix that does not
# boot, or then cannot run a program, stops the run here instead of failing every Wine test.
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_failed() {
  echo "test.sh: the Wine prefix $WINEPREFIX $1" >&2
  [ -n "${2:-}" ] && printf '%s\n' "$2" | tail -n 20 | sed 's/^/  wine: /' >&2
  exit 1
}
booted="$WINEPREFIX/.booted"  # written last: a boot that broke off is made again
if [ ! -f "$booted" ]; then
  echo "booting the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  out=$(timeout 300 wineboot -i 2>&1) || wine_failed "did not boot (wineboot -i failed)" "$out"
  timeout 300 wineserver -w || wine_failed "did not boot (its wineserver did not end)"
  # A program that crashes ends instead of waiting in a crash dialog that nobody closes.
  out=$(timeout 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f 2>&1) ||
    wine_failed "does not take the crash-dialog setting" "$out"
  timeout 300 wineserver -w || wine_failed "did not boot (its wineserver did not end)"
  [ -f "$WINEPREFIX/system.reg" ] || wine_failed "did not boot (it has no system.reg)"
  touch "$booted"
fi
out=$(timeout 120 wine cmd /c echo velmarra-wine-ok 2>&1) && [[ $out == *velmarra-wine-ok* ]] ||
  wine_failed "cannot run a program (wine cmd /c echo); delete it to boot it again" "$out"
out=$(timeout 120 wine reg query 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog 2>&1) && [[ $out == *0x0* ]] ||
  wine_failed "has lost its crash-dialog setting; delete it to boot it again" "$out"

set +e
status=0
ctest --test-dir build/linux32 -j "$jobs" --output-on-failure || status=1
ctest --test-dir build/win32 -j "$jobs" --output-on-failure || status=1
exit $status
