# Shared by scripts/run and scripts/test: installs the missing Debian packages, then configures
# and builds into build/ (a second run only rebuilds what changed).
set -euo pipefail

TVL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TVL_BUILD=${TVL_BUILD:-$TVL_ROOT/build}

TVL_PACKAGES=(
  cmake g++ ninja-build pkg-config dpkg-dev mold
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-qpa-plugins
  libqt6help6 libqt6sql6-sqlite libgl-dev
  libzip-dev zlib1g-dev zip unzip libcurl4-openssl-dev
  libcanberra-dev libespeak-ng-dev
  libx11-dev libxtst-dev libxi-dev libxext-dev libxss-dev
  xvfb xauth fonts-dejavu-core openbox mutter icewm dbus-daemon
  desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
  python3-aiosmtpd
  clang-format
)

tvl_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "Needs root to run: $*" >&2
    echo "Run this command as root, or install sudo." >&2
    return 1
  fi
}

# A fresh machine often runs its own updates after boot, and a software centre may be at work:
# apt-get is then tried again, every TVL_APT_LOCK_POLL seconds, while another package manager
# holds one of its locks, and fails only when the lock is still held after TVL_APT_LOCK_TIMEOUT
# seconds. (apt's own
# DPkg::Lock::Timeout leaves the lock of "apt-get update" out.) Its messages are read in English.
TVL_APT_LOCK_TIMEOUT=${TVL_APT_LOCK_TIMEOUT:-600}
TVL_APT_LOCK_POLL=${TVL_APT_LOCK_POLL:-5}

tvl_apt_get() {
  local errors status waited=0
  errors=$(mktemp)
  while :; do
    status=0
    tvl_as_root env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get "$@" 2>"$errors" || status=$?
    if [ $status -eq 0 ] || ! grep -q '^E: Could not get lock' "$errors" ||
      [ $waited -ge "$TVL_APT_LOCK_TIMEOUT" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return $status
    fi
    if [ $waited -eq 0 ]; then
      echo "apt-get $1: another package manager is at work ($(grep -m1 '^E: Could not get lock' "$errors" | cut -c4-));" >&2
      echo "waiting up to $TVL_APT_LOCK_TIMEOUT s for it to finish" >&2
    fi
    sleep "$TVL_APT_LOCK_POLL"
    waited=$((waited + TVL_APT_LOCK_POLL))
  done
}

tvl_install_packages() {
  local missing=()
  for p in "${TVL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    tvl_apt_get update -qq
    tvl_apt_get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# TVL_JOBS caps the parallel jobs (several builds sharing one machine).
tvl_jobs() {
  local n
  n=${TVL_JOBS:-$(nproc 2>/dev/null || echo 2)}
  echo "$n"
}

# The distribution's hardening, as a Debian package build gets it from dpkg-buildflags: fortified
# libc calls (_FORTIFY_SOURCE), the stack protector, full RELRO with BIND_NOW. For the release
# builds (build/ of scripts/run and scripts/test, the package); the sanitizer build goes without,
# as fortified calls hide faults from AddressSanitizer and need optimisation.
tvl_hardening_options() {
  local flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags)
  if ! command -v dpkg-buildflags >/dev/null; then
    return
  fi
  # Run in the sources so that -ffile-prefix-map maps them to ".".
  (cd "$TVL_ROOT" && printf '%s\n' \
    "-DCMAKE_CXX_FLAGS=$("${flags[@]}" --get CPPFLAGS) $("${flags[@]}" --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$("${flags[@]}" --get LDFLAGS)")
}

# tvl_build DIR [cmake options...]
# TVL_BUILD_TARGET names the one target to build (default: everything).
tvl_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$TVL_ROOT" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" --parallel "$(tvl_jobs)" ${TVL_BUILD_TARGET:+--target "$TVL_BUILD_TARGET"}
}
