# shellcheck shell=bash
# Shared by the release checks (sourced). ctest gives them, through the
# environment: TRIVANTA_ROOT, TRIVANTA_BUILD, TRIVANTA_DIST and
# TRIVANTA_INSTALLED_PLUGINS (the host-level loader, tests/package).
set -euo pipefail
: "${TRIVANTA_ROOT:?}" "${TRIVANTA_BUILD:?}" "${TRIVANTA_DIST:?}" "${TRIVANTA_INSTALLED_PLUGINS:?}"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

step() {
    echo "== $*"
}

# bounded SECONDS command...: each step has a limit of its own, well inside
# the test's, so a check always ends through its own clean-up.
bounded() {
    local seconds=$1
    shift
    timeout --kill-after=5 "$seconds" "$@"
}

# load_names BUILD_DIR: the artefacts' names and the version, as that build's
# cmake/Packaging.cmake wrote them (TRIVANTA_VERSION, TRIVANTA_DEB, ...).
load_names() {
    [[ -f $1/packaging/artefacts.sh ]] || fail "no $1/packaging/artefacts.sh: configure that build first"
    # shellcheck disable=SC1091
    source "$1/packaging/artefacts.sh"
}

# artefact NAME: its path in dist/, which must hold it.
artefact() {
    [[ -f $TRIVANTA_DIST/$1 ]] || fail "no $TRIVANTA_DIST/$1: scripts/package makes it"
    echo "$TRIVANTA_DIST/$1"
}

# expect_files ROOT PATH...: each path exists below ROOT.
expect_files() {
    local root=$1 path
    shift
    for path in "$@"; do
        [[ -e $root/$path ]] || fail "missing $root/$path"
    done
}

# load_plugins ARGS...: the host-level loader, bounded; prints its report.
load_plugins() {
    bounded 120 "$TRIVANTA_INSTALLED_PLUGINS" "$@" || fail "the installed plug-ins did not all load and process (above)"
}

# The one LV2 copy the loader may find is the one under test: hosts also
# search these system folders.
no_other_lv2() {
    local folder
    for folder in "$@"; do
        [[ ! -e $folder/Trivanta.lv2 ]] || fail "$folder/Trivanta.lv2 is installed already: LV2 hosts would find that copy too"
    done
}

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/trivanta-package-check.XXXXXX")
cleanups=("rm -rf '$SCRATCH'")
run_cleanups() {
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
        eval "${cleanups[i]}" || true
    done
}
trap run_cleanups EXIT
trap 'exit 143' TERM INT
