#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, or names them.
set -euo pipefail

# Build and unit tests; pty tests; fuzzing; manual pages and the Debian package.
packages=(cmake make g++ libgtest-dev
          python3 python3-pexpect python3-pyte faketime libfaketime util-linux
          clang libclang-rt-14-dev
          groff-base man-db mandoc dpkg-dev file systemd)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
