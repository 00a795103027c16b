#!/usr/bin/env bash
# Loads the VST3 bundle in headless Ardour 7 as a DAW user would: scan, insert
# on a monitored track, compare meters, save, reload. Everything lives under a
# private HOME inside WORKDIR, so the user's own Ardour settings are untouched.
set -euo pipefail

bundle="${1:?usage: check-in-ardour.sh BUNDLE.vst3 WORKDIR}"
work="${2:?usage: check-in-ardour.sh BUNDLE.vst3 WORKDIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if ! command -v ardour7-lua >/dev/null; then
    echo "FAIL: ardour7-lua not installed (./run.sh setup installs it)"
    exit 1
fi

rm -rf "$work"
mkdir -p "$work/home/.vst3"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
cp -r "$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$(basename "$bundle")"
# Ardour trusts a scan cache only when it is strictly newer (in whole seconds)
# than the module, so age the copy a little.
find "$installed" -exec touch -d "10 seconds ago" {} +

# The Lua session only reads the scanner's cache, so scan the fresh build.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$installed"

export VANTOR_SESSION_DIR="$work/session"
out="$(timeout 600 ardour7-lua "$here/session-check.lua" 2>&1)" || true
echo "$out" | grep -E '^(ok|FAIL|peak)' || true

if ! echo "$out" | grep -q '^1 passed, 0 failed$'; then
    echo "$out" | tail -20
    exit 1
fi

chunk_of() { tr -d '\n' < "$1" | sed -n 's:.*<vst3 [^>]*>.*<chunk>\([^<]*\)</chunk>.*:\1:p'; }
saved="$(chunk_of "$VANTOR_SESSION_DIR/vantor-check.ardour")"
reloaded="$(chunk_of "$VANTOR_SESSION_DIR/reloaded.ardour")"

if [ -z "$saved" ] || ! printf '%s' "$saved" | base64 -d 2>/dev/null | grep -aq '"ui_session_v1"'; then
    echo "FAIL: the saved session holds no Vantor state chunk"
    exit 1
fi
if [ "$saved" != "$reloaded" ]; then
    echo "FAIL: the plug-in's state changed across save and reload"
    exit 1
fi
echo "ok: state chunk identical after save, reload and save"
echo "1 passed, 0 failed"
