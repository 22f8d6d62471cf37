#!/usr/bin/env bash
# Runs the window test of the Windows program (tambrel_window_tests.exe,
# built beside Tambrel.exe in BUILD_DIR/bin) under 64-bit Wine on a virtual
# X server, in a Wine prefix of its own made afresh beside the build folder.
# The whole test runs with the form's font in the prefix at 96 pixels per
# inch; the tests of the window's font, layout, captions and message-box
# width run again without the font, and with it at 144 and 192 pixels per
# inch. With --screenshot OUT it then starts the program once more, at 96
# pixels per inch with the font, and saves a picture of its window as it
# first appears (OUT, PNG).
#
#   bash tests/win32/run-window-test.sh BUILD_DIR [--screenshot OUT.png]
#
# Needs wine, fonts-wine, xvfb, xdotool and imagemagick. Exits non-zero when a test
# fails or the picture could not be taken.
set -euo pipefail

# The tests that depend on the fonts and the screen's resolution.
screen_tests="FormFont.*:WindowTest.StartsCentred*:WindowTest.ControlsStand*"
screen_tests+=":WindowTest.TheFont*:WindowTest.EveryCaption*:WindowTest.ALongName*"

if [ "${1:-}" = "--on-display" ]; then
  # Second stage, run by xvfb-run with DISPLAY set and the prefix exported.
  bin=$2
  shot=${3:-}

  # run_tests FONTS PIXELS_PER_INCH [FILTER]: the test program with the
  # fonts as they are ("missing" or "present", which the font test reads)
  # at that resolution. Wine reads the resolution from the user's desktop
  # settings as each program starts.
  run_tests() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$2" /f \
      </dev/null >/dev/null 2>&1
    echo "run-window-test: fonts $1, $2 pixels per inch${3:+, only $3}"
    TAMBREL_WINDOW_FONTS=$1 wine "$bin/tambrel_window_tests.exe" ${3:+"--gtest_filter=$3"} \
      </dev/null
  }

  # Every run goes ahead when one fails, so one run shows every setting.
  status=0
  run_tests missing 96 "$screen_tests" || status=$?
  # The form font, where Windows has it: fonts-wine puts it in the data
  # folder of Wine, where this Wine does not look for it. Its set is for 96
  # pixels per inch, so at 144 and 192 Wine has it no more than without
  # the copy.
  cp /usr/share/wine/fonts/sserife.fon /usr/share/wine/fonts/ms_sans_serif.ttf \
    "$WINEPREFIX/drive_c/windows/Fonts/"
  run_tests present 144 "$screen_tests" || status=$?
  run_tests present 192 "$screen_tests" || status=$?
  run_tests present 96 || status=$?
  [ "$status" -eq 0 ] || exit "$status"
  [ -n "$shot" ] || exit 0

  wine "$bin/Tambrel.exe" </dev/null >/dev/null 2>&1 &
  program=$!
  trap 'wineserver -k >/dev/null 2>&1 || true; wait "$program" 2>/dev/null || true' EXIT
  window=""
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Tambrel$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "run-window-test: no Tambrel window within 30 s" >&2; exit 1; }
  # Give the window its first paint.
  sleep 2
  info=$(xwininfo -id "$window")
  x=$(awk -F: '/Absolute upper-left X/ {print $2+0}' <<<"$info")
  y=$(awk -F: '/Absolute upper-left Y/ {print $2+0}' <<<"$info")
  w=$(awk -F: '/Width/ {print $2+0}' <<<"$info")
  h=$(awk -F: '/Height/ {print $2+0}' <<<"$info")
  work=$(mktemp -d)
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$shot"
  rm -rf "$work"
  echo "run-window-test: saved $shot (${w}x${h})"
  exit 0
fi

build=${1:?usage: run-window-test.sh BUILD_DIR [--screenshot OUT.png]}
shot=""
if [ "${2:-}" = "--screenshot" ]; then
  shot=$(realpath -m "${3:?--screenshot needs a file name}")
fi
build=$(realpath "$build")
bin="$build/bin"
for program in Tambrel.exe tambrel_window_tests.exe; do
  [ -f "$bin/$program" ] || { echo "run-window-test: no $bin/$program" >&2; exit 1; }
done

export WINEPREFIX="$build-window-wine" WINEDEBUG=-all WINEARCH=win64 LC_ALL=C.UTF-8
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# Wine ties its desktop to the display its server starts with: the server
# starts on the virtual display, inside xvfb-run, and ends with it.
cleanup() { wineserver -k </dev/null >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
wineserver -k </dev/null >/dev/null 2>&1 || true

started=$(date +%s)
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -e
  wineserver -p </dev/null >/dev/null 2>&1
  timeout 120 wine wineboot -i </dev/null >/dev/null 2>&1
  exec timeout 900 bash "$0" --on-display "$1" "$2"
' "$0" "$bin" "$shot"
echo "run-window-test: passed in $(( $(date +%s) - started )) s"
