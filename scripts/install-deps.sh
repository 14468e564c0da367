#!/usr/bin/env bash
# Installs the Debian packages that building or testing needs, or names them.
#   install-deps.sh build   compiler, CMake and make, and the demo's pty runner
#   install-deps.sh test    all of that and the tools of the test suite
set -euo pipefail

build_packages=(cmake make g++ python3 python3-pexpect)
# Unit tests; pty tests; fuzzing; manual pages; the Debian package (built
# with dpkg-buildpackage from a copy of the git tree), its lintian check,
# the comparison of two builds and the unit's checks; the chroot and the
# container the package tests make and boot.
test_packages=(libgtest-dev
               python3-pyte faketime libfaketime util-linux
               clang clang-format
               groff-base man-db mandoc dpkg-dev debhelper git xz-utils file systemd lintian strace
               init-system-helpers diffoscope-minimal
               mmdebstrap systemd-container)

# The fuzzers link clang's runtime, which is packaged per clang version: take
# the version of the clang installed, else of the one apt would install.
candidate_depends() {
  apt-cache show --no-all-versions clang 2>/dev/null | sed -n 's/^Depends: //p'
}
clang_runtime() {
  local depends major
  depends=$(dpkg-query -W -f='${db:Status-Abbrev}${Depends}' clang 2>/dev/null | sed -n 's/^ii *//p')
  [ -n "$depends" ] || depends=$(candidate_depends)
  # A fresh machine may not have the package lists yet.
  if [ -z "$depends" ] && [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    depends=$(candidate_depends)
  fi
  major=$(grep -o 'clang-[0-9]\+' <<<"$depends" | head -n 1 | cut -d- -f2)
  if [ -z "$major" ]; then
    echo "Cannot tell the version of clang: run apt-get update as root first" >&2
    exit 1
  fi
  echo "libclang-rt-$major-dev"
}

case "${1:-test}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}" "$(clang_runtime)") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

# promtool tests the Prometheus rules of the docs. Debian ships it only in
# prometheus, whose server and init script have no place on a build
# machine: the one program is taken out of the package instead.
promtool_dir=${KAV_PROMTOOL_DIR:-/usr/local/bin}
install_promtool() {
  command -v promtool >/dev/null && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "promtool is missing, so the rules test is skipped: run this script as root to take" \
         "it from Debian's prometheus package" >&2
    return 0
  fi
  local unpacked status=0
  unpacked=$(mktemp -d)
  chmod 0755 "$unpacked"  # apt's download user writes there
  if ! (cd "$unpacked" && apt-get download -qq prometheus 2>/dev/null); then
    apt-get update -qq
    (cd "$unpacked" && apt-get download -qq prometheus) || status=$?
  fi
  if [ "$status" -eq 0 ]; then
    dpkg-deb --fsys-tarfile "$unpacked"/prometheus_*.deb | tar -x -C "$unpacked" ./usr/bin/promtool &&
      install -m 0755 "$unpacked/usr/bin/promtool" "$promtool_dir/promtool" || status=$?
  fi
  rm -rf "$unpacked"
  return "$status"
}
[ "${1:-test}" = test ] && install_promtool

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
  # Waits while another apt or dpkg holds the lock.
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}" >/dev/null
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
