#!/usr/bin/env bash
# The real editor flows on a plug-in built with a sanitizer and JUCE's
# assertions on: the host checks (editors opened and closed, state, pass-
# through) with a screenshot of every module while a programme plays, then
# the window driven with X input (tabs, a tile drag, the corner, the layout
# dialog, the about overlay, a dropped file analysed, closing and reopening).
#
#   check-editor-under-sanitizer.sh HOST PLUGIN.vst3 WORKDIR
#
# HOST is the Release vantor-host, which is not instrumented: the
# AddressSanitizer runtime is preloaded into it alone (never into Xvfb or the
# shell), so everything the plug-in does runs checked. Any ASan or UBSan
# report, JUCE assertion or leaked JUCE object fails the check. (Thread-
# Sanitizer cannot work this way: it would not see the host's own thread
# handovers and would report them as races.)
set -uo pipefail

host="$1" plugin="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../check-lib.sh"
fresh_folder "$work"

if ! command -v xvfb-run >/dev/null; then
    echo "SKIPPED: xvfb-run is not installed (./run.sh setup installs it)"
    exit 77
fi

runtime="$(g++ -print-file-name=libasan.so)"
# Leaks are checked at exit; the suppressions name system libraries that
# JUCE initialises once per process, never our code.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=99:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$here/../../tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if [ ! -e "$runtime" ] || [ ! -x "$host" ] || [ ! -d "$plugin" ]; then
    echo "FAILED: missing runtime ($runtime), host ($host) or plug-in ($plugin)"
    exit 1
fi

# Every way a flow can go wrong that an exit status alone would not show.
faults='JUCE Assertion failure|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer|Leaked objects detected'

flow() {
    # flow NAME SCREEN ARGS...: one run of the host under Xvfb, its whole output kept.
    local name="$1" screen="$2"; shift 2
    local out="$work/$name.log"
    HOME="$work/home-$name" VANTOR_UI_CHECK_SHOTS="$work" \
        timeout 600 xvfb-run -a -s "-screen 0 $screen" \
        env LD_PRELOAD="$runtime" "$host" "$plugin" "$@" >"$out" 2>&1
    local status=$?
    local found
    found="$(grep -E -c "$faults" "$out")"

    if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
        echo "FAILED: $name under AddressSanitizer (exit $status, $found reports); the first of them:"
        grep -E -m 5 -A 12 "$faults" "$out" || tail -n 40 "$out"
        return 1
    fi

    echo "ok: $name under AddressSanitizer ($(grep -c '^ok:' "$out") steps passed, no report)"
}

mkdir -p "$work/home-checks" "$work/home-window"
expect "host checks and a playing screenshot" flow checks 1280x800x24 --screenshot "$work/editor.png" --seconds 3
expect "the window driven with X input" flow window 1920x1200x24 --ui-check
finish
