#!/usr/bin/env bash
# Vantor v2 build and test driver.
#   ./run.sh setup   install every system package the project needs (apt-get)
#   ./run.sh build   build the plug-in (Release) and the tests (ASan + UBSan, TSan)
#   ./run.sh test    setup, build, unit tests and the editor under both sanitizers,
#                    then host checks on the built plug-in
#   ./run.sh demo [FILE]  setup, build, load the plug-in as a host does, report,
#                    then play FILE (or a generated programme) through vantor-run
#   ./run.sh screenshots  every view in every theme into build/screenshots (index.html)
#   ./run.sh bench   setup, build the Release benchmarks and run them
#   ./run.sh cpuload [--instances 1,8,32] [--seconds 10]  the VST3's CPU share per
#                    instance, N instances on one paced audio thread, playing and stopped
#   ./run.sh editorcost [--seconds 20] [--programme FILE.wav] [--cases 1,3]  the CPU
#                    share of an open editor in a real window (Xvfb) beside a closed one,
#                    and how long the message thread stays busy at a time
#   ./run.sh fuzz [SECONDS] [state|audio|crash|templates|preferences|all]  build the libFuzzer targets with clang and fuzz each (default 600 s, all)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$ROOT/build"
JOBS="${VANTOR_JOBS:-2}"

PACKAGES=(
    cmake g++ make pkg-config ccache git
    juce-modules-source libebur128-dev libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxext-dev
    fonts-inter xvfb xauth x11-utils xdotool imagemagick ardour ffmpeg lilv-utils patch
    clang libclang-rt-14-dev mold
)

log() { printf '\n== %s\n' "$*"; }

setup() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        log "setup: all ${#PACKAGES[@]} packages present"
        return 0
    fi
    local line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "run.sh setup needs root to install packages. Run:"
        echo "  sudo sh -c '$line'"
        exit 1
    fi
    log "setup: installing ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The cache settings must be in this shell's environment, not only in the
# configure line: cmake and make pass the environment on to every compiler call,
# while a variable exported inside $(...) dies with that subshell.
use_ccache() {
    command -v ccache >/dev/null || return 0
    # Paths relative to the checkout and no working directory in the key, so
    # that a fresh clone elsewhere (CI) reuses what an earlier build compiled.
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}" CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
    # juce_core reads __DATE__ and __TIME__ (for a compilation date nothing of
    # ours shows), which would make it miss on every build. Include-file times
    # stay checked: trusting them lets a header edited during a compilation
    # store an object built from its old text under its new one.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
}

launcher() {
    if command -v ccache >/dev/null; then
        # Debug information names the checkout's path; mapping it away keeps
        # the object files, and so the cache entries, the same in every clone.
        echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache" \
             "-DVANTOR_PREFIX_MAP=$ROOT"
    fi
}

configure_tree() {
    # configure_tree DIR CMAKE-ARGS...: a build tree under build/ with the compiler cache.
    local dir="$1"; shift
    use_ccache
    cmake -S "$ROOT" -B "$BUILD/$dir" "$@" $(launcher) >/dev/null
}

configure_release() {
    configure_tree release -DCMAKE_BUILD_TYPE=Release \
        -DVANTOR_BUILD_TESTS=OFF -DVANTOR_BUILD_TOOLS=ON -DVANTOR_BUILD_BENCH=ON
}

# The sanitizer trees keep line tables only (-g1): every report still names
# files, lines and functions, and full debug information cost a third of
# their compile time.
configure_test() {
    configure_tree test -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O2" -DCMAKE_C_FLAGS_DEBUG="-g1 -O2" \
        -DVANTOR_SANITIZE=ON -DVANTOR_BUILD_TESTS=ON -DVANTOR_BUILD_TOOLS=OFF \
        -DVANTOR_FLOW_HOST="$(host_program)"
}

configure_tsan() {
    configure_tree tsan -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
        -DVANTOR_TSAN=ON -DVANTOR_BUILD_TESTS=ON -DVANTOR_BUILD_TOOLS=OFF
}

# The Release vantor-host, which also loads the sanitised tree's VST3 for
# the editor flows.
host_program() { echo "$BUILD/release/tools/vantor-host_artefacts/Release/vantor-host"; }

build_release() {
    log "build: Release plug-in (VST3, LV2, Standalone) and tools"
    configure_release
    cmake --build "$BUILD/release" -j "$JOBS"
}

build_tests() {
    log "build: unit tests and the VST3 (AddressSanitizer + UndefinedBehaviorSanitizer)"
    configure_test
    cmake --build "$BUILD/test" -j "$JOBS" --target vantor_tests Vantor_VST3
}

build_tsan() {
    log "build: threaded tests (ThreadSanitizer)"
    configure_tsan
    cmake --build "$BUILD/tsan" -j "$JOBS" --target vantor_thread_tests
}

build() {
    build_tests
    build_tsan
    build_release
}

unit_tests() {
    log "test: unit tests and the editor flows (AddressSanitizer + UndefinedBehaviorSanitizer)"
    ctest --test-dir "$BUILD/test" -j "$JOBS" --output-on-failure --timeout 900
}

thread_tests() {
    log "test: threaded tests and the editor in a window under ThreadSanitizer"
    # Newer kernels randomise mappings beyond what this TSan runtime expects;
    # without ASLR its shadow memory always fits. The editor's window test
    # needs a display: Xvfb gives the run one.
    local runner=()
    command -v xvfb-run >/dev/null && runner=(xvfb-run -a -s "-screen 0 1920x1200x24")
    command -v setarch >/dev/null && runner+=(setarch "$(uname -m)" -R)
    "${runner[@]}" ctest --test-dir "$BUILD/tsan" -j "$JOBS" --output-on-failure --timeout 900
}

host_tests() {
    log "test: host checks on the Release plug-in"
    ctest --test-dir "$BUILD/release" --output-on-failure
}

screenshots() {
    # Every view in the three themes at its default and largest size, each fed
    # by a named programme, with an index.html to look through them.
    build_tests
    log "screenshots: $BUILD/screenshots/index.html"
    VANTOR_GALLERY_DIR="$BUILD/screenshots" "$BUILD/test/tests/vantor_tests" --gtest_filter='ViewGallery.*'
}

bundle_dir() { echo "$BUILD/release/Vantor_artefacts/Release"; }

demo() {
    local art; art="$(bundle_dir)"
    local vst3="$art/VST3/Vantor v2.vst3"
    log "demo: loading $vst3 as a host does"
    local shot="$BUILD/screenshots/vantor-editor.png"
    mkdir -p "$BUILD/screenshots"
    local args=("$vst3")
    local runner=()
    if command -v xvfb-run >/dev/null; then
        runner=(xvfb-run -a -s "-screen 0 1280x800x24")
        args+=(--screenshot "$shot")
    fi
    local verdict="PASS"
    "${runner[@]}" "$BUILD/release/tools/vantor-host_artefacts/Release/vantor-host" "${args[@]}" || verdict="FAIL"

    cat <<REPORT

Vantor v2 2.0.0 by Corvana Labs
  VST3:        $vst3
  LV2:         $art/LV2/Vantor v2.lv2
  Standalone:  $art/Standalone/Vantor v2
  Install:     copy the VST3 bundle to ~/.vst3/ (or /usr/lib/vst3/), the LV2 bundle to ~/.lv2/
  Pass-through and host checks: $verdict
REPORT
    if [ ${#runner[@]} -gt 0 ] && [ -f "$shot" ]; then
        echo "  Editor screenshot: $shot"
    fi
    [ "$verdict" = "PASS" ] || return 1

    local what="the generated 20-second programme (about -23 LUFS integrated)"
    [ -n "${1:-}" ] && what="$1"
    log "demo: live readouts of $what at 4x real time (vantor-run)"
    "$BUILD/release/tools/vantor-run" --speed 4 "$@"
}

bench() {
    log "bench: Release benchmarks"
    configure_release
    cmake --build "$BUILD/release" -j "$JOBS" --target vantor_bench
    "$BUILD/release/bench/vantor_bench" "$@"
}

cpuload() {
    log "cpuload: N instances of the Release VST3 on one real-time audio thread"
    build_release
    "$BUILD/release/tools/vantor-host_artefacts/Release/vantor-host" --cpu-load \
        "$BUILD/release/Vantor_artefacts/Release/VST3/Vantor v2.vst3" "$@"
}

editorcost() {
    log "editorcost: the Release VST3's editor open in a window while a programme plays"
    build_release
    local runner=()
    command -v xvfb-run >/dev/null && runner=(xvfb-run -a -s "-screen 0 1920x1200x24")
    "${runner[@]}" "$(host_program)" --editor-cost "$BUILD/release/Vantor_artefacts/Release/VST3/Vantor v2.vst3" "$@"
}

fuzz() {
    # TARGET: state (plug-in state chunks and arrangement files), audio
    # (damaged audio files through the offline analyser), crash (crash report
    # folders through the crash detector and the summary it sends), templates
    # (arrangement template documents through validation, loading and the bar
    # grid) or all.
    local seconds="${1:-600}" which="${2:-all}" target
    use_ccache
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD/fuzz" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
        -DVANTOR_BUILD_TESTS=OFF -DVANTOR_BUILD_TOOLS=OFF -DVANTOR_BUILD_FUZZ=ON $(launcher) >/dev/null

    for target in state audio crash templates preferences; do
        [[ "$which" == all || "$which" == "$target" ]] || continue
        log "fuzz: $target for $seconds s"
        cmake --build "$BUILD/fuzz" -j "$JOBS" --target "vantor_fuzz_$target"
        mkdir -p "$ROOT/fuzz/corpus/$target" "$ROOT/fuzz/crashes"
        "$BUILD/fuzz/fuzz/vantor_fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
            -rss_limit_mb=4096 -artifact_prefix="$ROOT/fuzz/crashes/$target-" \
            "$ROOT/fuzz/corpus/$target" "$ROOT/fuzz/seeds/$target"
    done
}

cmd="${1:-}"
case "$cmd" in
    setup) setup ;;
    build) setup; build ;;
    test)  setup; build; unit_tests; thread_tests; host_tests ;;
    demo)  shift; setup; build; demo "$@" ;;
    screenshots) setup; screenshots ;;
    bench) shift; setup; bench "$@" ;;
    cpuload) shift; setup; cpuload "$@" ;;
    editorcost) shift; setup; editorcost "$@" ;;
    fuzz)  shift; setup; fuzz "$@" ;;
    *) echo "usage: $0 {setup|build|test|demo|screenshots|bench|cpuload|editorcost|fuzz}"; exit 2 ;;
esac
