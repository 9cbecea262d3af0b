#!/usr/bin/env bash
# Installs what Lumivale needs on Debian 12, builds it, and then either runs
# the main job on the shipped sample (`./setup.sh run`: samples/sample.mp4 to a
# DVD-Video folder in out/SampleDVD) or runs the whole test
# suite (`./setup.sh test`). Run as root (or with sudo) on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-run}"
jobs="$(nproc 2>/dev/null || echo 2)"

packages=(
  cmake g++ make pkg-config
  libcli11-dev libgtest-dev libgmock-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev
  libavc1394-dev libraw1394-dev
  libfreetype-dev libfontconfig-dev fonts-liberation
  libjpeg-dev libpng-dev libtiff-dev libgif-dev
  qt6-base-dev qt6-multimedia-dev libgl-dev
)
# The reference readers and tools the tests and benchmarks check our output with.
test_packages=(pulseaudio pulseaudio-utils ffmpeg lsdvd libdvdread-dev libdvdnav-dev genisoimage udftools p7zip-full twolame espeak-ng sox dvdauthor
  fonts-wqy-microhei
  xvfb xauth python3-xlib dpkg-dev file)
# clang and its libFuzzer for the fuzz targets.
fuzz_packages=(clang libclang-rt-14-dev)

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() {
  local dir="$1"; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  run)
    install_packages "${packages[@]}" ffmpeg
    build build -DCMAKE_BUILD_TYPE=Release -DLUMIVALE_TESTS=OFF -DLUMIVALE_GUI=ON
    # The main job: the shipped sample clip to a DVD-Video folder.
    ./build/bin/lumivale video samples/sample.mp4 -o out/SampleDVD --yes
    ls -l out/SampleDVD/VIDEO_TS
    ;;
  test)
    install_packages "${packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}"
    # Tests are turned on explicitly: an earlier `run` may have cached them off.
    build build -DCMAKE_BUILD_TYPE=Release -DLUMIVALE_TESTS=ON -DLUMIVALE_SLOW_TESTS=ON -DLUMIVALE_GUI=ON
    ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
    # One clang build under AddressSanitizer and UndefinedBehaviorSanitizer,
    # instrumented for libFuzzer as well (-O1, line tables only): the unit
    # suites run in it again, and every reader of outside data is fuzzed from
    # its seed corpus for 10 s (longer runs: tests/fuzz/run_fuzz.sh build-san/bin 600).
    build build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DLUMIVALE_SANITIZE=ON -DLUMIVALE_FUZZ=ON \
      -DLUMIVALE_TESTS=ON -DLUMIVALE_SLOW_TESTS=OFF -DLUMIVALE_BENCH=OFF -DLUMIVALE_GUI=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-san --output-on-failure --no-tests=error -j "$jobs" -LE slow
    tests/fuzz/run_fuzz.sh build-san/bin 10 build-san/findings
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
