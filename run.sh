#!/usr/bin/env bash
# Builds the front end and starts it on the demo game folder build/demo/ (made on the first run:
# the game stand-in under the edition's name, the catalogues, a performance table that does not
# know the demo's card yet, and a device profile naming that card). The first start there runs
# the first-start road: the quick benchmark, the network-test question.
set -euo pipefail
cd "$(dirname "$0")"

no_display() {
  echo "No display to show the front end on ($1); try: xvfb-run ./run.sh" >&2
  exit 1
}
if [ -z "${WAYLAND_DISPLAY:-}" ]; then
  [ -n "${DISPLAY:-}" ] || no_display "neither DISPLAY nor WAYLAND_DISPLAY is set"
  # A local X display ":N" has its socket; a remote one is left to the program.
  case "$DISPLAY" in
    :[0-9]*)
      number=${DISPLAY#:}; number=${number%%.*}
      [ -S "/tmp/.X11-unix/X$number" ] || no_display "no X server answers on $DISPLAY"
      ;;
  esac
fi

scripts/install-deps

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRASK_TESTS=OFF >/dev/null
cmake --build "$build" --target brask fake-game frontend-translations

demo=build/demo
edition=$(sed -n 's/^BRASK_EDITION_ID:STRING=//p' "$build/CMakeCache.txt")
card_row="10de 2484 98.0 420 400 380 360 340 260 210 180"
if [ ! -d "$demo" ]; then
  mkdir -p "$demo/GameData" "$demo/registry"
  printf '1\r\nVendor\tDevice\tGeom\tAniso1\tAniso2\tAniso4\tAniso8\tAniso16\tPArith11\tPTexD11\tPArith20\r\n1002 9440 80.0 300 280 260 240 220 150 110 90\r\n10de 0322 95.5 310 290 270 250 230 120 80 60\r\n' \
    > "$demo/GameData/GfxDevicePerfs.txt"
  printf '# The demo machine'"'"'s card (a machine without a DRM adapter reports ids 0).\ngfx.vendor_id = 0x10de\ngfx.device_id = 0x2484\n' \
    > "$demo/device.profile"
  printf 'Version=0.0.1.0\n' > "$demo/registry/$(echo "$edition" | tr 'A-Z' 'a-z').reg.tmp"
  mkdir -p "$demo/registry/software/brask"
  mv "$demo/registry/$(echo "$edition" | tr 'A-Z' 'a-z').reg.tmp" "$demo/registry/software/brask/$(echo "$edition" | tr 'A-Z' 'a-z').reg"
  cp frontend/res/faq/TechnicalFaq_*.html "$demo/"
fi
# The programs and catalogues of this build.
cp "$build/frontend/brask" "$demo/brask"
cp "$build/tools/fake-game/fake-game" "$demo/$edition"
# The replay the benchmark dialog gives the game (the stand-in only needs it to exist).
mkdir -p "$demo/GameData/Tracks/Replays"
touch "$demo/GameData/Tracks/Replays/Bench.Replay.Kvn"
rm -rf "$demo/GameData/Translations"
mkdir -p "$demo/GameData/Translations"
for po in frontend/res/po/*.po; do
  code=$(basename "$po" .po)
  mkdir -p "$demo/GameData/Translations/$code"
  msgfmt --check-format -o "$demo/GameData/Translations/$code/$code.mo" "$po"
done

export BRASK_DEVICE_PROFILE="$PWD/$demo/device.profile"
export BRASK_REGISTRY_DIR="$PWD/$demo/registry"
export FAKEGAME_PERF_ROW="$card_row"   # what the demo game's quick benchmark measures
exec "$demo/brask"
