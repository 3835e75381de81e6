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

# artefact BUILD_DIR VARIABLE: the path in dist/ of an artefact named by that
# build's packaging/artefacts.sh (cmake/Packaging.cmake writes it).
artefact() {
    [[ -f $1/packaging/artefacts.sh ]] || fail "no $1/packaging/artefacts.sh: configure that build first"
    # shellcheck disable=SC1091
    source "$1/packaging/artefacts.sh"
    local name=${!2}
    [[ -f $TRIVANTA_DIST/$name ]] || fail "no $TRIVANTA_DIST/$name: scripts/package makes it"
    echo "$TRIVANTA_DIST/$name"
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
