#!/usr/bin/env bash
# The portable archive: unpacked, install.sh into a temporary HOME (no root),
# the three plug-ins loaded from the user's folders, install.sh --uninstall,
# and nothing of it left.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

load_names "$TRIVANTA_BUILD"
ARCHIVE=$(artefact "$TRIVANTA_ARCHIVE")

step "unpacking $ARCHIVE"
bounded 60 tar -C "$SCRATCH" -xzf "$ARCHIVE"
top=$(tar -tzf "$ARCHIVE" | cut -d/ -f1 | sort -u)
[[ $top == "$TRIVANTA_ARCHIVE_STEM" ]] || fail "the archive should hold one folder $TRIVANTA_ARCHIVE_STEM, not: $top"
UNPACKED="$SCRATCH/$TRIVANTA_ARCHIVE_STEM"
expect_files "$UNPACKED" install.sh bin/trivanta lib/vst/Trivanta.so \
    lib/vst3/Trivanta.vst3/Contents/x86_64-linux/Trivanta.so lib/lv2/Trivanta.lv2/manifest.ttl \
    share/applications/trivanta.desktop share/icons/hicolor/256x256/apps/trivanta.png share/doc/trivanta/copyright
[[ -x $UNPACKED/install.sh && -x $UNPACKED/bin/trivanta ]] || fail "install.sh and bin/trivanta must be executable"

step "install.sh into a temporary HOME"
no_other_lv2 /usr/lib/lv2 /usr/local/lib/lv2
USER_HOME="$SCRATCH/home"
mkdir -p "$USER_HOME"
HOME="$USER_HOME" XDG_DATA_HOME='' bounded 60 "$UNPACKED/install.sh" | tee "$SCRATCH/install.log" \
    || fail "install.sh failed"
expect_files "$USER_HOME" .vst3/Trivanta.vst3/Contents/x86_64-linux/Trivanta.so .lv2/Trivanta.lv2/manifest.ttl \
    .vst/Trivanta.so .local/bin/trivanta .local/share/applications/trivanta.desktop \
    .local/share/icons/hicolor/256x256/apps/trivanta.png
[[ $(readlink "$USER_HOME/.lxvst/Trivanta.so") == "$USER_HOME/.vst/Trivanta.so" ]] || fail "$USER_HOME/.lxvst/Trivanta.so is not a link to $USER_HOME/.vst/Trivanta.so"
grep -qx "Exec=$USER_HOME/.local/bin/trivanta" "$USER_HOME/.local/share/applications/trivanta.desktop" \
    || fail "the menu entry does not start the installed application"
for path in .vst3/Trivanta.vst3 .lv2/Trivanta.lv2 .vst/Trivanta.so .lxvst/Trivanta.so .local/bin/trivanta; do
    grep -qF "$USER_HOME/$path" "$SCRATCH/install.log" || fail "install.sh did not say it installed ~/$path"
done
# Installing again replaces the copies.
HOME="$USER_HOME" bounded 60 "$UNPACKED/install.sh" >/dev/null || fail "install.sh failed over an installed copy"

step "loading the plug-ins from the user's folders"
# VST2 through the ~/.lxvst link, where several hosts look.
HOME="$USER_HOME" load_plugins --vst3 "$USER_HOME/.vst3/Trivanta.vst3" --vst2 "$USER_HOME/.lxvst/Trivanta.so" --lv2

step "install.sh --uninstall"
HOME="$USER_HOME" bounded 60 "$UNPACKED/install.sh" --uninstall | tee "$SCRATCH/uninstall.log" \
    || fail "install.sh --uninstall failed"
for path in .vst3 .lv2 .vst .lxvst .local/bin/trivanta .local/share/applications/trivanta.desktop \
    .local/share/icons/hicolor/256x256/apps/trivanta.png; do
    [[ ! -e $USER_HOME/$path && ! -L $USER_HOME/$path ]] || fail "$USER_HOME/$path is left after --uninstall"
done
left=$(cd "$USER_HOME" && find . -mindepth 1)
[[ -z $left ]] || fail "left in HOME after --uninstall: $left"
echo "removed: nothing of it is left in HOME"
HOME="$USER_HOME" bounded 60 "$UNPACKED/install.sh" --uninstall | grep -q "nothing to remove" \
    || fail "a second --uninstall should say there was nothing to remove"
