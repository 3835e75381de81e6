#!/usr/bin/env bash
# The Debian package: its fields and files, then installed with dpkg (as root:
# into the system's folders), the three plug-ins loaded from there, the
# application started, and removed again without a trace.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

load_names "$TRIVANTA_BUILD"
DEB=$(artefact "$TRIVANTA_DEB")
# dpkg -i and -r need root: CI runs as root, elsewhere sudo without a password.
AS_ROOT=()
[[ $(id -u) -eq 0 ]] || AS_ROOT=(sudo -n)
installed() { dpkg-query -W -f='${Status}' trivanta 2>/dev/null | grep -q ' installed$'; }
# Known to dpkg at all, also as a removed package's record.
known() { dpkg-query -W trivanta >/dev/null 2>&1; }

step "fields of $DEB"
fields=$(dpkg-deb --field "$DEB")
echo "$fields"
field() { dpkg-deb --field "$DEB" "$1"; }
[[ $(field Package) == trivanta ]] || fail "package name $(field Package)"
[[ $(field Version) == "$TRIVANTA_VERSION" ]] || fail "version $(field Version), the build is $TRIVANTA_VERSION"
[[ $(field Architecture) == amd64 ]] || fail "architecture $(field Architecture)"
[[ $(field Section) == sound ]] || fail "section $(field Section)"
[[ -n $(field Maintainer) && -n $(field Homepage) && -n $(field Description) ]] || fail "maintainer, homepage or description missing"
# dpkg-shlibdeps' findings (the binaries link these; none is named by hand).
depends=$(field Depends | tr ',' '\n' | awk '{print $1}')
for dependency in libc6 libstdc++6 libcurl4 libfreetype6; do
    grep -qxF "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $(field Depends)"
done

step "files of $DEB"
contents=$(dpkg-deb --contents "$DEB" | awk '{print $NF}' | sed 's|^\./|/|')
echo "$contents"
for path in /usr/lib/vst3/Trivanta.vst3/Contents/x86_64-linux/Trivanta.so \
    /usr/lib/lv2/Trivanta.lv2/manifest.ttl /usr/lib/lv2/Trivanta.lv2/libTrivanta.so \
    /usr/lib/vst/Trivanta.so /usr/bin/trivanta \
    /usr/share/applications/trivanta.desktop /usr/share/icons/hicolor/256x256/apps/trivanta.png \
    /usr/share/doc/trivanta/copyright /usr/share/doc/trivanta/changelog.gz /usr/share/man/man1/trivanta.1.gz; do
    grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
outside=$(grep -vE '^/(usr/?)?$|^/usr/(bin|lib|share)(/|$)' <<<"$contents" || true)
[[ -z $outside ]] || fail "files outside /usr/bin, /usr/lib and /usr/share: $outside"

step "the same package again from the same build"
# Sorted, dated by the release (SOURCE_DATE_EPOCH), nothing of the machine
# that made it: packing the build a second time gives the same bytes.
(cd "$TRIVANTA_BUILD" && SOURCE_DATE_EPOCH="$TRIVANTA_RELEASE_EPOCH" \
    bounded 200 cpack -G DEB -C Release -B "$SCRATCH/cpack" >"$SCRATCH/cpack.log" 2>&1) ||
    { tail -20 "$SCRATCH/cpack.log" >&2; fail "cpack"; }
cmp -s "$DEB" "$SCRATCH/cpack/$TRIVANTA_DEB" || fail "a second packing of the build differs from $DEB"
echo "identical: $(sha256sum <"$DEB" | cut -c1-16)"

step "hardening of the binaries"
mkdir -p "$SCRATCH/unpacked"
dpkg-deb -x "$DEB" "$SCRATCH/unpacked"
for binary in usr/bin/trivanta usr/lib/vst3/Trivanta.vst3/Contents/x86_64-linux/Trivanta.so \
    usr/lib/lv2/Trivanta.lv2/libTrivanta.so usr/lib/vst/Trivanta.so; do
    file="$SCRATCH/unpacked/$binary"
    # Whole outputs first: grep -q ending a pipe early would fail it.
    headers=$(readelf -lW -dW "$file")
    symbols=$(readelf --dyn-syms -W "$file")
    grep -q GNU_RELRO <<<"$headers" || fail "$binary: no read-only relocations (-z relro)"
    grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$headers" || fail "$binary: relocations not bound at load (-z now)"
    grep -Eq '__[a-z0-9_]+_chk\b' <<<"$symbols" || fail "$binary: no checked buffer functions (_FORTIFY_SOURCE)"
    ! grep -aqF "$TRIVANTA_ROOT" "$file" || fail "$binary holds the build machine's source folder $TRIVANTA_ROOT"
    echo "$binary: relro, now, fortified, no build paths"
done

step "dpkg -i"
! installed || fail "trivanta is installed on this machine already: remove it (dpkg -r trivanta) before this check"
no_other_lv2 /usr/lib/lv2 /usr/local/lib/lv2
# From here on the package comes off again, however the check ends.
cleanups+=('known && bounded 120 "${AS_ROOT[@]}" dpkg --purge trivanta >/dev/null')
bounded 120 "${AS_ROOT[@]}" dpkg -i "$DEB" || fail "dpkg -i $DEB"
installed || fail "dpkg does not list trivanta as installed"
dpkg -L trivanta >"$SCRATCH/files"

step "loading the plug-ins from the system's folders"
# An empty HOME: the LV2 host finds the copy in /usr/lib/lv2, nothing of a user's.
mkdir -p "$SCRATCH/home"
HOME="$SCRATCH/home" load_plugins --vst3 /usr/lib/vst3/Trivanta.vst3 --vst2 /usr/lib/vst/Trivanta.so --lv2

step "starting the application"
[[ $(command -v trivanta) == /usr/bin/trivanta ]] || fail "trivanta is not on the PATH as /usr/bin/trivanta"
grep -qx 'Exec=trivanta' /usr/share/applications/trivanta.desktop || fail "the menu entry does not start trivanta"
# Up for three seconds with its window open (the display is ctest's Xvfb);
# its version check is pointed at a closed local port, so it stays offline.
status=0
HOME="$SCRATCH/home" https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
    timeout 3 trivanta >"$SCRATCH/app.log" 2>&1 || status=$?
[[ $status == 124 ]] || { cat "$SCRATCH/app.log" >&2; fail "the application ended by itself (exit status $status) instead of running"; }
echo "running after 3 s, stopped"

step "dpkg -r"
bounded 120 "${AS_ROOT[@]}" dpkg -r trivanta || fail "dpkg -r trivanta"
! installed || fail "dpkg still lists trivanta as installed"
left=()
while read -r path; do
    # Folders shared with other packages (/usr/lib, /usr/share/icons/...) stay.
    if [[ -e $path || -L $path ]] && { [[ ! -d $path ]] || [[ $path == *rivanta* ]]; }; then
        left+=("$path")
    fi
done <"$SCRATCH/files"
((${#left[@]} == 0)) || fail "left behind: ${left[*]}"
echo "removed: no file of the package is left"
# dpkg keeps a removed package's record (its maintainer scripts) until a purge.
bounded 120 "${AS_ROOT[@]}" dpkg --purge trivanta >/dev/null || fail "dpkg --purge trivanta"
