#!/usr/bin/env bash
# Makes every shipped data file under data/audio, data/assets and data/backgrounds again.
# The outputs are committed; run this after changing a script or a table here, then commit data/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/../install-deps.sh" assets
python3 "$here/make_audio.py"
python3 "$here/make_icons.py"
python3 "$here/make_pictures.py"
