#!/usr/bin/env bash
# The desktop window end to end, on a virtual X display: the program opens its window on the
# bridge's page, the page renders (a screenshot with real content, not a blank frame), closing the
# window only hides it, a second launch brings the window back and exits at once, the tray menu's
# "열기" shows the window and "완전 종료" ends the program, SIGTERM ends it cleanly too, and the web
# view refuses to leave the bridge for an outside address.
#
#   tests/e2e/window_screenshot.sh [EXECUTABLE] [SCREENSHOT_DIR]
#
# EXECUTABLE defaults to build/app/kestrowan; the screenshots are kept in SCREENSHOT_DIR (default:
# a fresh temporary folder, printed at the end). Needs xvfb-run, ImageMagick's import/identify,
# python3-xlib, and for the tray menu dbus-run-session and gdbus (the menu is driven over the
# session bus the way a panel drives it). Starts its own bus and display when none is set.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
exe=${1:-$repo/build/app/kestrowan}
[[ $exe == /* ]] || exe=$PWD/$exe
shots=${2:-}

if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$exe" "$shots"
fi
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24" bash "${BASH_SOURCE[0]}" "$exe" "$shots"
fi

[[ -x $exe ]] || { echo "no executable at $exe" >&2; exit 2; }
# Debian's python3 carries python3-xlib, whichever python3 comes first on PATH.
py=/usr/bin/python3
[[ -x $py ]] || py=python3

title="kestrowan — 교사용"
work=$(mktemp -d)
shots=${shots:-$work/shots}
mkdir -p "$shots"
first_pid=""

cleanup() {
  if [[ -n $first_pid ]] && kill -0 "$first_pid" 2>/dev/null; then
    kill -TERM "$first_pid" 2>/dev/null || true
    sleep 1
    kill -KILL "$first_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- program output (last 40 lines)" >&2
  tail -n 40 "$work/first.log" >&2 || true
  echo "window_screenshot: 0 passed, 1 failed"
  exit 1
}

# A profile of its own: nothing of the real user's is read or written.
mkdir -p "$work"/{home,appdata,localappdata,config,data,cache,runtime,tmp}
chmod 700 "$work/runtime"
export HOME=$work/home APPDATA=$work/appdata LOCALAPPDATA=$work/localappdata
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY KESTROWAN_HEADLESS
KESTROWAN_UI_PORT=$("$py" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export KESTROWAN_UI_PORT

# Window queries on the X server: find the top-level window by its title, wait for it to be shown
# or hidden, ask it to close the way a window manager does, and tell whether it is on top.
cat >"$work/xwin.py" <<'EOF'
import sys, time
from Xlib import X, display, protocol

d = display.Display()
root = d.screen().root
NET_WM_NAME = d.intern_atom("_NET_WM_NAME")
UTF8 = d.intern_atom("UTF8_STRING")
WM_PROTOCOLS = d.intern_atom("WM_PROTOCOLS")
WM_DELETE = d.intern_atom("WM_DELETE_WINDOW")

def title_of(w):
    try:
        p = w.get_full_property(NET_WM_NAME, UTF8)
        return p.value.decode("utf-8", "replace") if p else None
    except Exception:
        return None

def find(title):
    for w in root.query_tree().children:
        if title_of(w) == title:
            return w
    return None

def viewable(w):
    return w is not None and w.get_attributes().map_state == X.IsViewable

def wait(title, want_shown, seconds):
    end = time.time() + seconds
    while time.time() < end:
        w = find(title)
        if (viewable(w) if want_shown else (w is not None and not viewable(w))):
            print(hex(w.id))
            return 0
        time.sleep(0.2)
    return 1

cmd, title = sys.argv[1], sys.argv[2]
if cmd in ("wait-shown", "wait-hidden"):
    sys.exit(wait(title, cmd == "wait-shown", float(sys.argv[3])))
w = find(title)
if w is None:
    sys.exit(1)
if cmd == "close":  # until hidden, as a user clicks again: GTK drops a close that comes as the window maps
    end = time.time() + float(sys.argv[3])
    while time.time() < end:
        ev = protocol.event.ClientMessage(window=w, client_type=WM_PROTOCOLS, data=(32, [WM_DELETE, X.CurrentTime, 0, 0, 0]))
        w.send_event(ev)
        d.flush()
        if wait(title, False, 2) == 0:
            sys.exit(0)
    sys.exit(1)
if cmd == "click":  # x y inside the window, through the XTEST extension as a real pointer would
    from Xlib.ext import xtest
    pos = root.translate_coords(w, int(sys.argv[3]), int(sys.argv[4]))
    xtest.fake_input(d, X.MotionNotify, x=pos.x, y=pos.y)
    d.sync()
    time.sleep(0.2)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    sys.exit(0)
if cmd == "is-top":
    shown = [c for c in root.query_tree().children if viewable(c) and c.get_geometry().width > 10]
    sys.exit(0 if shown and shown[-1].id == w.id else 1)
sys.exit(2)
EOF
xwin() { "$py" "$work/xwin.py" "$@"; }

colours() { identify -format '%k' "$1" 2>/dev/null || echo 0; }

wait_exit() {  # pid seconds: 0 when it ended in time
  local i
  for i in $(seq 1 $(( $2 * 5 ))); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}

# The tray icon's menu as a panel sees it: the bus name the program owns, the menu's item ids,
# and a click on one of them.
tray_menu=/org/ayatana/NotificationItem/kestrowan/Menu
tray_owner() {  # pid
  local n
  for n in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
               --method org.freedesktop.DBus.ListNames | grep -o ':1\.[0-9]*'); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
         --method org.freedesktop.DBus.GetConnectionUnixProcessID "$n" 2>/dev/null | grep -qw "uint32 $1" &&
       gdbus call --session --dest "$n" --object-path "$tray_menu" \
         --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' >/dev/null 2>&1; then
      echo "$n"
      return 0
    fi
  done
  return 1
}
tray_item_id() {  # owner label
  gdbus call --session --dest "$1" --object-path "$tray_menu" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' |
    grep -o "<([0-9]*, {[^}]*'label': <'$2'>" | grep -o '^<([0-9]*' | tr -dc '0-9'
}
tray_click() {  # owner label
  local id
  id=$(tray_item_id "$1" "$2")
  [[ -n $id ]] || return 1
  gdbus call --session --dest "$1" --object-path "$tray_menu" --method com.canonical.dbusmenu.Event -- \
    "$id" clicked '<0>' 0 >/dev/null
}

cd "$work"
"$exe" >"$work/first.log" 2>&1 &
first_pid=$!

win=$(xwin wait-shown "$title" 60) || fail "no window titled \"$title\" appeared"
echo "window $win shown"

# The page is rendered once the window holds far more colours than a bare background (text
# edges alone give dozens).
shot=$shots/window.png
rendered=0
for _ in $(seq 1 120); do
  import -window "$win" "$shot" 2>/dev/null || true
  n=$(colours "$shot")
  if (( n > 64 )); then rendered=1; break; fi
  sleep 0.5
done
(( rendered )) || fail "the window stayed blank ($(colours "$shot") colours)"
import -window root "$shots/screen.png" 2>/dev/null || true
echo "page rendered: $(colours "$shot") colours in $shot"

# The page reaches the back end through the bridge: choosing school use on the mode choice
# (its "학교용으로 시작" button sits at this point of the 1280x800 page) stores the mode.
stored_mode() {
  "$py" - "$APPDATA/Kestrowan/secure_local.db" <<'PY'
import sqlite3, sys
try:
    row = sqlite3.connect(sys.argv[1]).execute("SELECT value FROM app_settings WHERE key = 'app_mode'").fetchone()
    print(row[0] if row else "")
except Exception:
    print("")
PY
}
xwin click "$title" 864 552 || fail "could not click in the window"
mode=""
for _ in $(seq 1 25); do
  mode=$(stored_mode)
  [[ $mode == school ]] && break
  sleep 0.2
done
[[ $mode == school ]] || fail "choosing school use in the window stored no mode (got \"$mode\")"
echo "a click in the window reached the back end: app_mode=$mode"

xwin close "$title" 30 >/dev/null || fail "closing did not hide the window"
sleep 1
kill -0 "$first_pid" 2>/dev/null || fail "closing the window ended the program"
echo "closed window hidden, program still running"

start=$(date +%s)
set +e
timeout 20 "$exe" >"$work/second.log" 2>&1
second_status=$?
set -e
(( second_status == 0 )) || { cat "$work/second.log" >&2; fail "second launch ended with status $second_status"; }
echo "second launch exited 0 after $(( $(date +%s) - start )) s"
xwin wait-shown "$title" 10 >/dev/null || fail "the second launch did not bring the window back"
xwin is-top "$title" || fail "the window shown again is not in front"
kill -0 "$first_pid" 2>/dev/null || fail "the first instance ended after the second launch"
import -window root "$shots/shown-again.png" 2>/dev/null || true
echo "window back in front, first instance still running"

if [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] && command -v gdbus >/dev/null; then
  owner=""
  for _ in $(seq 1 50); do
    owner=$(tray_owner "$first_pid") && break
    sleep 0.2
  done
  [[ -n $owner ]] || fail "the tray menu is not on the session bus"
  for label in "열기" "완전 종료"; do
    [[ -n $(tray_item_id "$owner" "$label") ]] || fail "the tray menu lacks \"$label\""
  done
  xwin close "$title" 30 >/dev/null || fail "closing did not hide the window"
  tray_click "$owner" "열기" || fail "could not click \"열기\""
  xwin wait-shown "$title" 10 >/dev/null || fail "\"열기\" did not show the window"
  echo "tray \"열기\" showed the window"
  xwin close "$title" 30 >/dev/null || fail "closing did not hide the window"
  tray_click "$owner" "완전 종료" || fail "could not click \"완전 종료\""
  wait_exit "$first_pid" 15 || fail "\"완전 종료\" did not end the program"
  status=0
  wait "$first_pid" || status=$?
  first_pid=""
  (( status == 0 )) || fail "the program ended with status $status after \"완전 종료\""
  echo "tray \"완전 종료\" ended the hidden program with status 0"

  # Once more, to end it by signal.
  "$exe" >>"$work/first.log" 2>&1 &
  first_pid=$!
  xwin wait-shown "$title" 60 >/dev/null || fail "no window on the next start"
else
  echo "no session bus: tray menu not checked"
fi

kill -TERM "$first_pid"
wait_exit "$first_pid" 15 || fail "SIGTERM did not end the program"
status=0
wait "$first_pid" || status=$?
first_pid=""
(( status == 0 )) || fail "the program ended with status $status after SIGTERM"
echo "SIGTERM ended the program with status 0"

# The web view's navigation guard, on this display: the window's view never leaves the bridge.
window_tests=$(dirname "$(dirname "$exe")")/platform/window/window_tests
if [[ -x $window_tests ]]; then
  "$window_tests" --gtest_filter='WebKitNavigationGuard*' >"$work/window_tests.log" 2>&1 ||
    { tail -n 40 "$work/window_tests.log" >&2; fail "the navigation guard test failed"; }
  grep -q '\[  PASSED  \] 1 test' "$work/window_tests.log" || fail "the navigation guard test did not run"
  echo "the window's view refused to leave the bridge"
else
  echo "no window_tests beside the program: navigation guard not checked"
fi
echo "screenshots in $shots"
echo "window_screenshot: 1 passed, 0 failed"
