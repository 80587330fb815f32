#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds the Release plug-in:
# installs the Debian packages and the font packages, configures, builds,
# and copies Pelloran.vst3 into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

packages=(
  cmake g++ make pkg-config
  juce-modules-source juce-modules-source-data
  libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  librubberband-dev libgtest-dev libbenchmark-dev
  xvfb fonts-dejavu-core lame fuse3 libfuse3-dev
  clang libclang-rt-14-dev
)
# The machine may bring its own Node.js; Debian's is used only when there is none.
if ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Fonts are pinned by package-lock.json.
if [ ! -d node_modules/@expo-google-fonts/anton ]; then
  npm ci --no-audit --no-fund --ignore-scripts
fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" --parallel "$JOBS"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Pelloran.vst3"
cp -r "$BUILD_DIR/plugin/Pelloran_artefacts/Release/VST3/Pelloran.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Pelloran.vst3"
