#!/usr/bin/env bash
# Builds the Windows deliverables into dist/. Installs what is missing with apt.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh build
# A build folder of its own without the test programs, so that building needs neither GoogleTest
# nor Wine.
cmake --preset win32-dist >/dev/null
cmake --build --preset win32-dist -j "$(nproc)"
mkdir -p dist
cp build/win32-dist/Velmarra.asi dist/
for f in build/win32-dist/loader/dinput8.dll; do
  [ -f "$f" ] && cp "$f" dist/
done
# The installer: the program with the package of setup/package-manifest.tsv appended. A missing
# source file stops the build.
python3 tools/build_package.py --program build/win32-dist/setup/VelmarraSetup.exe \
  --manifest setup/package-manifest.tsv --build-dir build/win32-dist --output dist/VelmarraSetup.exe
ls -l dist
