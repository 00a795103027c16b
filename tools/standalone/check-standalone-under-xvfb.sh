#!/bin/bash
# The Standalone app, started under Xvfb on a machine without an audio
# device, must show its window within ten seconds (no modal dialog holding it
# up), keep running, and end when it is told to. Run inside xvfb-run.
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
