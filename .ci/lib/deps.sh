# shellcheck shell=bash disable=SC2034
# Debian packages the project's commands need, installed on demand.
#
#   qx_require_packages pkg...
#
# Installs what is missing when run as root (apt-get update once per process,
# then one install of only the missing packages); otherwise names what to
# install and fails. Never prompts: CI runs without a terminal on stdin.

QX_APT_UPDATED=${QX_APT_UPDATED:-}

# Packages per use; a lane's list is the toolchain it builds with plus what its
# configure step looks for.
QX_PKGS_BASE="cmake g++ ninja-build"
QX_PKGS_GTEST="googletest"
QX_PKGS_CLANG="clang libclang-rt-14-dev"
QX_PKGS_FORMAT="clang-format"
QX_PKGS_JAVA="openjdk-17-jdk-headless"
QX_PKGS_BENCH="libbenchmark-dev"
QX_PKGS_MINGW="g++-mingw-w64-x86-64-posix wine64 wine"

qx_package_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = "installed" ]
}

qx_require_packages() {
  local missing=() pkg
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian system; assuming these are installed: $*" >&2
    return 0
  fi
  for pkg in "$@"; do
    qx_package_installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -ne 0 ]; then
    echo "error: missing Debian packages: ${missing[*]}" >&2
    echo "       install them with: sudo apt-get install ${missing[*]}" >&2
    echo "       (or run this command as root, which installs them)" >&2
    return 1
  fi

  echo "installing missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  local log rc=0
  log=$(mktemp) || return 1
  if [ -z "$QX_APT_UPDATED" ]; then
    apt-get update -q </dev/null >>"$log" 2>&1 || rc=$?
    [ $rc -eq 0 ] && QX_APT_UPDATED=1
  fi
  [ $rc -eq 0 ] && { apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >>"$log" 2>&1 || rc=$?; }
  if [ $rc -ne 0 ]; then
    tail -n 30 "$log" >&2
    echo "error: installing ${missing[*]} failed" >&2
  fi
  rm -f "$log"
  return $rc
}

# The JDK behind javac (Debian's /usr/bin/javac is a chain of links); FindJNI
# needs it as JAVA_HOME.
qx_java_home() {
  local javac
  javac=$(command -v javac 2>/dev/null) || return 1
  javac=$(readlink -f "$javac") || return 1
  dirname "$(dirname "$javac")"
}
