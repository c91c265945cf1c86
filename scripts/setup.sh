#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the demo need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  cmake make g++ pkg-config
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-utils
  imagemagick python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# MinGW's posix thread model is the one GoogleTest needs (std::mutex and friends).
if command -v update-alternatives >/dev/null; then
  for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-gcc; do
    if [ -e "/usr/bin/$tool-posix" ] && [ "$(readlink -f /usr/bin/$tool)" != "$(readlink -f /usr/bin/$tool-posix)" ]; then
      ${SUDO:-} update-alternatives --quiet --set "$tool" "/usr/bin/$tool-posix" >/dev/null 2>&1 || true
    fi
  done
fi
