# Shared by the project's scripts: package installation and the CMake build.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building the plug-ins and tools needs on a fresh Debian 12 (the test
# and benchmark libraries included: the build configures their targets).
PACKAGES=(
    build-essential cmake pkg-config ccache git
    juce-modules-source fst-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    googletest libgtest-dev libbenchmark-dev
    libxsimd-dev
    python3 librsvg2-bin fonts-roboto-unhinted
)

# What running the tests adds: a display for the window tests, and the
# hosts the suite runs the plug-ins in (with gdb to read their crashes).
TEST_PACKAGES=(
    xvfb xauth
    ardour gdb audacity
)

log() { printf '%s\n' "$*" >&2; }

# Parallel jobs for builds and test runs.
JOBS=$(nproc 2>/dev/null || echo 2)

# as_root command...: runs a command as root, through sudo unless we are root.
as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    else
        sudo "$@"
    fi
}

install_packages() {
    local missing=()
    local pkg
    for pkg in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    ((${#missing[@]} == 0)) && return 0

    log "Installing: ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# ccache keys on relative paths below the project's parent, so separate clones
# and build folders share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}"
export CCACHE_NOHASHDIR=1

# run_quietly LOGFILE command...: prints the log only when the command fails.
run_quietly() {
    local logfile=$1
    shift
    if ! "$@" >"$logfile" 2>&1; then
        tail -n 60 "$logfile" >&2
        log "failed: $* (full log: $logfile)"
        return 1
    fi
}

# configure_build BUILD_DIR [cmake args...]
configure_build() {
    local dir=$1
    shift
    mkdir -p "$dir"
    run_quietly "$dir/configure.log" cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
}

# build_targets BUILD_DIR target...
build_targets() {
    local dir=$1
    shift
    run_quietly "$dir/build.log" cmake --build "$dir" -j "$JOBS" --target "$@"
}

# run_ctest BUILD_DIR LOGFILE [ctest args...]: runs the tests headless (the
# editor and JUCE's GUI classes need an X display) and keeps the output.
run_ctest() {
    local dir=$1 logfile=$2
    shift 2
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --output-on-failure -j "$JOBS" "$@") 2>&1 | tee "$logfile"
}

# ctest_counts LOGFILE: "PASSED FAILED" from ctest's summary line, or "0 1"
# when there is none (the run did not get that far).
ctest_counts() {
    local line
    line=$(grep -oE '[0-9]+ tests? failed out of [0-9]+' "$1" 2>/dev/null | tail -n 1)
    if [[ -z $line ]]; then
        echo "0 1"
        return
    fi
    local failed total
    failed=$(awk '{print $1}' <<<"$line")
    total=$(awk '{print $NF}' <<<"$line")
    echo "$((total - failed)) $failed"
}
