#!/usr/bin/env bash
# Fails when a Windows deliverable imports a DLL that is not Windows' own (a C++ or GCC runtime,
# winpthread, ...), or, with --export NAME, when the first file lacks that undecorated export.
set -euo pipefail
objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)
want_export=""
if [ "${1:-}" = "--export" ]; then want_export=$2; shift 2; fi
allowed='^(kernel32|user32|gdi32|gdiplus|ole32|oleaut32|shell32|shlwapi|advapi32|msvcrt|comdlg32|comctl32|d3d9|windowscodecs|version|winmm|ntdll|uuid|quartz)\.dll$'
status=0
first=1
for f in "$@"; do
  dump=$("$objdump" -p "$f")
  while read -r dll; do
    lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
    if ! [[ $lower =~ $allowed ]]; then
      echo "$f imports $dll, which is not a Windows DLL"; status=1
    fi
  done < <(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [ $first = 1 ] && [ -n "$want_export" ]; then
    if ! printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&NF==0{t=0} t' | grep -Eq "[[:space:]]$want_export\$"; then
      echo "$f does not export $want_export undecorated"; status=1
    fi
  fi
  first=0
done
[ $status = 0 ] && echo "imports and exports OK: $*"
exit $status
