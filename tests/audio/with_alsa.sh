#!/bin/sh
# with_alsa.sh null|none COMMAND [ARGS...]
# Runs COMMAND with HOME set to a fresh folder whose .asoundrc decides ALSA's default device, and
# so what Wine's sound finds: "null" is a device that takes every sample and plays nothing, enough
# for DirectShow to build and run a graph; "none" points the default at a card that does not exist.
# (A machine with a sound card still shows its card to Wine; the "none" case needs a machine
# without one, like the build machines.)
set -eu
kind=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/velmarra-alsa-XXXXXX")
trap 'rm -rf "$home"' EXIT
case "$kind" in
  null) echo 'pcm.!default { type null }' >"$home/.asoundrc" ;;
  none) echo 'pcm.!default { type hw card 31 }' >"$home/.asoundrc" ;;
  *) echo "with_alsa.sh: unknown device kind: $kind" >&2; exit 2 ;;
esac
HOME=$home "$@"
