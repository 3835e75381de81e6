#!/usr/bin/env bash
# The ways packaging and installing fail: each stops with one line that says
# which and why, and a non-zero exit status, before it changes anything.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

PACKAGE="$TRIVANTA_ROOT/scripts/package"

# fails_with PATTERN command...: exit status not 0, nothing on stdout, and one
# line on stderr that matches PATTERN.
fails_with() {
    local pattern=$1 status=0
    shift
    bounded 120 "$@" >"$SCRATCH/out" 2>"$SCRATCH/err" || status=$?
    echo "$(head -c 300 "$SCRATCH/err" | tr '\n' '|') (exit status $status)"
    ((status != 0 && status != 124)) || fail "expected a failure: $*"
    [[ ! -s $SCRATCH/out ]] || fail "printed on stdout: $(cat "$SCRATCH/out")"
    [[ $(wc -l <"$SCRATCH/err") == 1 ]] || fail "expected one line on stderr, got: $(cat "$SCRATCH/err")"
    grep -qE "$pattern" "$SCRATCH/err" || fail "the message does not match '$pattern'"
}

# without TOOL: a PATH holding every program of this one but TOOL (the first
# of each name, as PATH finds it).
without() {
    local shadow="$SCRATCH/path-without-$1" folder
    mkdir -p "$shadow"
    IFS=: read -ra folders <<<"$PATH"
    for folder in "${folders[@]}"; do
        [[ -d $folder ]] && ln -s -t "$shadow" "$folder"/* 2>/dev/null || true
    done
    rm -f "$shadow/$1"
    echo "$shadow"
}

step "scripts/package without a Windows build"
fails_with "no Windows build in $SCRATCH/none" \
    env TRIVANTA_WINDOWS_BUILD="$SCRATCH/none" TRIVANTA_DIST="$SCRATCH/dist" "$PACKAGE" windows --no-build
[[ ! -e $SCRATCH/dist ]] || fail "it wrote into the results folder"

step "scripts/package without makensis"
fails_with "makensis not found \(Debian package nsis\)" \
    env PATH="$(without makensis)" TRIVANTA_DIST="$SCRATCH/dist" "$PACKAGE" windows --no-build

step "scripts/package without lintian"
fails_with "lintian not found \(Debian package lintian\)" \
    env PATH="$(without lintian)" TRIVANTA_DIST="$SCRATCH/dist" "$PACKAGE" linux --no-build

step "install.sh into a folder it cannot write"
load_names "$TRIVANTA_BUILD"
ARCHIVE=$(artefact "$TRIVANTA_ARCHIVE")
tar -C "$SCRATCH" -xzf "$ARCHIVE"
USER_HOME="$SCRATCH/home"
mkdir -p "$USER_HOME"
# A file where ~/.lv2 should be (a read-only folder would not stop root).
touch "$USER_HOME/.lv2"
fails_with "cannot write to $USER_HOME/.lv2" env HOME="$USER_HOME" "$SCRATCH/$TRIVANTA_ARCHIVE_STEM/install.sh"
left=$(cd "$USER_HOME" && find . -mindepth 1 ! -name .lv2)
[[ -z $left ]] || fail "a failed install.sh left: $left"
if [[ $(id -u) != 0 ]]; then
    rm "$USER_HOME/.lv2"
    mkdir -m 0555 "$USER_HOME/.vst3"
    fails_with "cannot write to $USER_HOME/.vst3" env HOME="$USER_HOME" "$SCRATCH/$TRIVANTA_ARCHIVE_STEM/install.sh"
    chmod 0755 "$USER_HOME/.vst3"
fi
echo "each failed in one line"
