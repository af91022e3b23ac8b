#!/usr/bin/env bash
# Plays a developer's own Linux desktop, on which a Windows program already runs
# under Wine, and checks that the README's commands leave it alone. An X display
# of its own stands for the user's screen, with Wine's notepad running there in
# a prefix of its own; both are exported as a user's shell would. Then it runs
# what the README's commands run: the demo, and one Windows CTest entry through
# the preset's fixture. Afterwards the user's program must still run, the user's
# prefix must be byte for byte as it was, nothing may have made or shown a
# window on the user's display, and the pointer must be where the user left it.
#
# Needs the windows build (tools/build-all). Run by tools/test-all.
# usage: tests/wine/user_desktop_test.sh [CTEST_ENTRY]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
entry=${1:-editor_window_tests}
source "$root/tools/wine-env.sh" # its functions only: the user's side is set below
unset VELK_DISPLAY

# Every wait below shares this budget; the demo and the CTest entry each have a
# limit of their own on top, far above what a loaded machine needs.
budget=240
limit=600
ends=$((SECONDS + budget))
left() { echo $((ends > SECONDS ? ends - SECONDS : 0)); }

work=$(mktemp -d "${TMPDIR:-/tmp}/velk-user-desktop.XXXXXX") || exit 1
user_prefix=$work/prefix
user_display=
user_xvfb=
watcher=
probe=

failures=0
fail() { echo "user desktop: FAIL: $*"; failures=$((failures + 1)); }

# Ends what this script started, and nothing else: the user's prefix's server
# (and with it the user's notepad), the watcher and the user's display.
finish() {
    [ -n "$probe" ] && kill "$probe" 2>/dev/null
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
    if [ -d "$user_prefix" ]; then
        WINEPREFIX=$user_prefix "$WINESERVER" -k </dev/null >/dev/null 2>&1
        WINEPREFIX=$user_prefix timeout 60 "$WINESERVER" -w </dev/null >/dev/null 2>&1
    fi
    VELK_XVFB_PID=$user_xvfb
    velk_xvfb_stop
    rm -rf "$work"
}
trap finish EXIT

# Waits, within what is left of the budget, until COMMAND succeeds.
wait_for() { # what command...
    local what=$1
    shift
    until "$@" >/dev/null 2>&1; do
        if [ "$(left)" -le 0 ]; then
            fail "$what, within the script's $budget s"
            return 1
        fi
        sleep 0.2
    done
}

# Runs a command as the user's shell would: on the user's display, in the
# user's prefix, with nothing of this project's own environment.
as_user() {
    env -u VELK_DISPLAY -u WINEDEBUG -u WINEDLLOVERRIDES \
        DISPLAY="$user_display" WINEPREFIX="$user_prefix" "$@"
}

# Every file of the prefix with its digest, and every link with its target.
snapshot() {
    (cd "$user_prefix" && find . -type f -print0 | sort -z | xargs -0 sha256sum &&
        find . -type l -printf '%p -> %l\n' | sort)
}

pointer() { DISPLAY=$user_display xdotool getmouselocation 2>/dev/null | cut -d' ' -f1,2; }

for f in "$root/build/windows/VELK beta.dll" "$root/build/windows/tools/vst-host/velk-host.exe"; do
    [ -f "$f" ] || {
        echo "user desktop: $f is missing; run tools/build-all first" >&2
        exit 1
    }
done

# The user's screen and the user's Wine, with notepad open.
velk_xvfb_start || exit 1
user_display=$DISPLAY user_xvfb=$VELK_XVFB_PID
unset VELK_DISPLAY DISPLAY
as_user timeout "$(left)" "$WINE" wineboot -i </dev/null >/dev/null 2>&1
# The new prefix's first programs end and the server writes the registry, so
# that what follows starts from a prefix at rest.
as_user timeout "$(left)" "$WINESERVER" -w </dev/null >/dev/null 2>&1
[ -f "$user_prefix/user.reg" ] || {
    fail "the user's prefix was not made"
    exit 1
}
as_user "$WINE" notepad </dev/null >/dev/null 2>&1 &
notepad=$!
wait_for "the user's notepad never showed" env DISPLAY="$user_display" xdotool search --name Notepad || exit 1
DISPLAY=$user_display xdotool mousemove 7 11
before_pointer=$(pointer)
snapshot >"$work/prefix-before" || exit 1
mkdir "$work/registry-before" && cp "$user_prefix"/*.reg "$work/registry-before/"

# Every window made on the user's screen from now on is reported by the
# watcher. It is ready once it has seen the probe's window shown.
DISPLAY=$user_display xev -root -event substructure >"$work/watch" 2>&1 &
watcher=$!
DISPLAY=$user_display xmessage -geometry +0+0 probe </dev/null >/dev/null 2>&1 &
probe=$!
wait_for "the window watcher never saw its probe" grep -q MapNotify "$work/watch" || exit 1
kill "$probe" 2>/dev/null
wait "$probe" 2>/dev/null
probe=
ready=$(wc -l <"$work/watch")

# What the README's commands run, from the user's shell.
echo "user desktop: the demo and ctest --preset windows -R $entry, with DISPLAY and WINEPREFIX the user's"
(cd "$root" && as_user timeout "$limit" tools/demo) >"$work/demo.log" 2>&1 || {
    fail "the demo failed (status $?, 124 when still running after $limit s): $(tail -5 "$work/demo.log")"
}
(cd "$root" && as_user timeout "$limit" ctest --preset windows -R "^$entry\$") >"$work/ctest.log" 2>&1 || {
    fail "ctest --preset windows -R $entry failed (status $?, 124 when still running after $limit s): $(tail -15 "$work/ctest.log")"
}
echo "user desktop: demo: $(grep -a "^wrote" "$work/demo.log" | tail -1)"
echo "user desktop: ctest: $(grep 'tests passed' "$work/ctest.log")"

# The user's program still runs, with its window.
if ! kill -0 "$notepad" 2>/dev/null; then
    fail "the user's notepad was ended"
elif ! DISPLAY=$user_display xdotool search --name Notepad >/dev/null 2>&1; then
    fail "the user's notepad runs without its window"
fi

# The user's prefix is as it was.
snapshot >"$work/prefix-after"
if ! cmp -s "$work/prefix-before" "$work/prefix-after"; then
    fail "the user's prefix changed:
$(diff "$work/prefix-before" "$work/prefix-after" | head -20)
$(for f in "$work"/registry-before/*.reg; do
        name=$(basename "$f")
        diff "$f" "$user_prefix/$name" | grep '^[<>] "' | head -6 | sed "s|^|$name: |"
    done)"
fi

# Nothing made or showed a window on the user's screen.
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
watcher=
made=$(tail -n +"$((ready + 1))" "$work/watch" | grep -c '^CreateNotify')
shown=$(tail -n +"$((ready + 1))" "$work/watch" | grep -c '^MapNotify')
if [ "$made" -gt 0 ] || [ "$shown" -gt 0 ]; then
    fail "$made windows were made and $shown shown on the user's display; it now holds:
$(DISPLAY=$user_display xwininfo -root -children 2>&1 | sed -n '/children/,$p' | head -20)"
fi

# The pointer is where the user left it.
after_pointer=$(pointer)
[ "$after_pointer" = "$before_pointer" ] ||
    fail "the pointer on the user's display moved from $before_pointer to $after_pointer"

if [ "$failures" -gt 0 ]; then
    echo "user desktop: $failures faults"
    exit 1
fi
echo "user desktop: left alone (the user's notepad runs, prefix unchanged, no window, pointer in place)"
