#!/bin/bash
# The Standalone app, started under Xvfb on a machine without an audio
# device, must show its window within ten seconds (no modal dialog holding it
# up) without the framework's "Audio input is muted" banner (it meters its
# input and plays nothing back), keep running, and end when it is told to.
# Run inside xvfb-run.
set -u
app="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# A home of its own: the app's settings and the plug-in's preferences stay
# out of the user's.
export HOME="$home"

"$app" >"$home/app.log" 2>&1 &
pid=$!
shown=0

for _ in $(seq 1 40); do
    sleep 0.25
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: the app ended before it showed a window"
        cat "$home/app.log"
        exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"Vantor v2"'; then
        shown=1
        break
    fi
done

if [ "$shown" != 1 ]; then
    echo "FAIL: no \"Vantor v2\" window after 10 s"
    kill -9 "$pid" 2>/dev/null
    exit 1
fi

# Still alive a moment later: its editor runs.
sleep 2

# The banner is a light goldenrod strip over the editor (#FAFAD2); the
# editor's themes never use that colour.
id="$(xwininfo -root -tree | grep '"Vantor v2"' | head -1 | awk '{print $1}')"
if command -v import >/dev/null && import -window "$id" "$home/window.png" 2>/dev/null; then
    banner="$(convert "$home/window.png" -crop x90+0+0 +repage -fill black +opaque '#FAFAD2' -fill white -opaque '#FAFAD2' \
                -format '%[fx:mean*w*h]' info: 2>/dev/null)"
    if [ "${banner%.*}" -gt 200 ] 2>/dev/null; then
        echo "FAIL: the muted-input banner shows ($banner pixels of its colour)"
        kill -9 "$pid" 2>/dev/null
        exit 1
    fi
    echo "ok: no muted-input banner"
else
    echo "FAIL: could not capture the window"
    kill -9 "$pid" 2>/dev/null
    exit 1
fi
if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the app ended after showing its window"
    exit 1
fi

kill -TERM "$pid"
for _ in $(seq 1 40); do
    sleep 0.25
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "ok: the Standalone app showed its window and ended when told to"
        exit 0
    fi
done

echo "FAIL: the app did not end within 10 s of SIGTERM"
kill -9 "$pid" 2>/dev/null
exit 1
