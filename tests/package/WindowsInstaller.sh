#!/usr/bin/env bash
# The Windows installer, run silently under wine in a fresh prefix: the files
# in Windows' standard folders and the uninstaller in the list of installed
# programs, the Windows test host loading the installed VST3 from there and
# processing audio, then the silent uninstaller, and nothing left. A second
# round installs the VST2 into a folder of the user's choosing (/D=).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
: "${TRIVANTA_WINDOWS_BUILD:?}" "${WINE:?}"

load_names "$TRIVANTA_WINDOWS_BUILD"
SETUP=$(artefact "$TRIVANTA_SETUP")
HOST="$TRIVANTA_WINDOWS_BUILD/tools/winhost/trivanta-winhost.exe"
[[ -f $HOST ]] || fail "no Windows test host at $HOST: scripts/windows-check builds it"

export WINEPREFIX="$SCRATCH/wine"
cleanups+=("WINEPREFIX='$WINEPREFIX' wineserver -k 2>/dev/null")
C="$WINEPREFIX/drive_c"
VST3="$C/Program Files/Common Files/VST3/Trivanta.vst3"
HOME_FOLDER="$C/Program Files/Vantor/Trivanta"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantor Trivanta'

# wine_run SECONDS command...: a Windows program, then every process it
# started (an uninstaller hands over to a copy of itself) until all are done.
wine_run() {
    local seconds=$1 status=0
    shift
    bounded "$seconds" "$WINE" "$@" || status=$?
    bounded "$seconds" wineserver -w || true
    return $status
}

step "a fresh wine prefix"
bounded 300 "$WINE" wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix in $WINEPREFIX"
bounded 120 wineserver -w || true

# installed VST2_FOLDER: the files and the registration are in place.
installed() {
    expect_files "$VST3" Contents/x86_64-win/Trivanta.vst3
    [[ -f $1/Trivanta.dll ]] || fail "no Trivanta.dll in $1"
    [[ -f $HOME_FOLDER/Uninstall.exe ]] || fail "no uninstaller in $HOME_FOLDER"
    local licence
    for licence in Trivanta GPL-3 libpng libjpeg-turbo zlib; do
        [[ -s $HOME_FOLDER/LICENSES/$licence.txt ]] || fail "no licence text $licence.txt in $HOME_FOLDER/LICENSES"
    done
    bounded 60 "$WINE" reg query "$UNINSTALL_KEY" >"$SCRATCH/registered" 2>/dev/null \
        || fail "no entry $UNINSTALL_KEY in the list of installed programs"
    for value in "DisplayName.*Trivanta $TRIVANTA_VERSION" "DisplayVersion.*$TRIVANTA_VERSION" "Publisher.*Vantor" \
        'UninstallString.*Uninstall\.exe' 'QuietUninstallString.*/S'; do
        grep -qE "$value" "$SCRATCH/registered" || fail "the installed programs' entry lacks $value"
    done
    echo "installed: $VST3, $1/Trivanta.dll, uninstaller registered"
}

# uninstalled VST2_FOLDER: nothing of it is left.
uninstalled() {
    wine_run 120 "C:\\Program Files\\Vantor\\Trivanta\\Uninstall.exe" /S || fail "the uninstaller failed"
    local left=()
    local path
    for path in "$VST3" "$1/Trivanta.dll" "$C/Program Files/Vantor" "$1"; do
        [[ ! -e $path ]] || left+=("$path")
    done
    ((${#left[@]} == 0)) || fail "left after the silent uninstall: ${left[*]}"
    ! bounded 60 "$WINE" reg query "$UNINSTALL_KEY" >/dev/null 2>&1 || fail "the installed programs still list it"
    ! bounded 60 "$WINE" reg query 'HKLM\Software\Vantor' >/dev/null 2>&1 || fail "its settings are left in the registry"
    echo "uninstalled: nothing left"
}

step "$SETUP /S"
wine_run 300 "$SETUP" /S || fail "the installer failed"
installed "$HOME_FOLDER/VST2"

step "the Windows host loads the installed VST3"
bounded 120 "$WINE" "$HOST" info 'C:\Program Files\Common Files\VST3\Trivanta.vst3' | tr -d '\r' | tee "$SCRATCH/info" \
    || fail "the Windows host could not load the installed VST3"
grep -qE '^parameters: 62( |$)' "$SCRATCH/info" || fail "the Windows host does not see 62 parameters"
grep -qx "version:    $TRIVANTA_VERSION" "$SCRATCH/info" || fail "the Windows host does not see version $TRIVANTA_VERSION"
# One block of a tone through it, as planar little-endian floats.
python3 -c '
import math, struct, sys
tone = [0.25 * math.sin(2 * math.pi * 1000 * i / 48000) for i in range(512)]
open(sys.argv[1], "wb").write(struct.pack("<1024f", *(tone + tone)))' "$SCRATCH/in.f32"
bounded 120 "$WINE" "$HOST" render 'C:\Program Files\Common Files\VST3\Trivanta.vst3' --channels 2 --block 512 \
    --in "Z:${SCRATCH//\//\\}\\in.f32" --out "Z:${SCRATCH//\//\\}\\out.f32" >/dev/null || fail "the Windows host could not process audio"
python3 -c '
import math, struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack(f"<{len(data) // 4}f", data)
sys.exit(len(samples) != 1024 or not all(map(math.isfinite, samples)) or not any(samples))' "$SCRATCH/out.f32" \
    || fail "the processed block is not 2 x 512 finite samples with sound in them"
echo "a block of 512 stereo samples processed"

step "silent uninstall"
uninstalled "$HOME_FOLDER/VST2"

step "$SETUP /S /D=C:\\Audio\\VST2 (the VST2 folder of the user's choosing)"
wine_run 300 "$SETUP" /S '/D=C:\Audio\VST2' || fail "the installer failed"
installed "$C/Audio/VST2"
[[ ! -e $HOME_FOLDER/VST2 ]] || fail "the VST2 went to the default folder, not the one chosen"
uninstalled "$C/Audio/VST2"
