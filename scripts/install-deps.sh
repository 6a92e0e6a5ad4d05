#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, run and test.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format python3 ccache
  # the linker, ten times quicker than GNU ld on the tree's programs
  lld
  # the fuzzers' compiler, with libFuzzer and the sanitizers' run-time
  clang libclang-rt-14-dev
  # Qt 5
  qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtquickcontrols2-5-dev libqt5opengl5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls qml-module-qtquick-controls2
  qml-module-qtquick-dialogs qml-module-qtquick-layouts qml-module-qtquick-templates2 qml-module-qttest
  qml-module-qt-labs-settings qml-module-qtgraphicaleffects qml-module-qtqml-models2
  # the Qt Quick Compiler (qmlcachegen) and the faces the QML kit carries as its fonts
  qtdeclarative5-dev-tools fonts-dejavu-core fonts-dejavu-extra
  # a face for the symbols of the texts that DejaVu lacks (the "ⓘ" of the new-camera prompt)
  fonts-symbola
  # media
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libopenexr-dev
  libopenjp2-7-dev libopenjp2-tools
  # data
  libzip-dev liblua5.2-dev nlohmann-json3-dev
  # compute
  ocl-icd-opencl-dev opencl-headers opencl-clhpp-headers pocl-opencl-icd
  # audio, crypto, storage
  portaudio19-dev libfftw3-dev libssl-dev libfuse3-dev fuse3
  # alsa-lib beneath PortAudio, whose messages the audio player sends to the program's log
  libasound2-dev
  # audio DSP tests: the numpy/scipy reference peer, libsndfile as an independent WAV reader
  python3-numpy python3-scipy libsndfile1-dev
  # display for tests
  xvfb xauth libgl1-mesa-dri libgl-dev libglx-mesa0
  # the whole program driven through the X server: its input, its close request, its screenshots
  xdotool python3-xlib python3-pil
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # Qt private headers for the test bearer plugin; a mock NetworkManager for the wireless-LAN backend
  qtbase5-private-dev python3-dbusmock dbus
  # the desktop services open the user guide through xdg-open
  xdg-utils
  # the installation's check: the desktop entry's validator, and systemd's reading of the service unit
  desktop-file-utils systemd
  # benchmark references only
  libopencv-dev libcurl4-openssl-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
