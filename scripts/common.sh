# Shared by scripts/run and scripts/test: installs the missing Debian packages, then configures
# and builds into build/ (a second run only rebuilds what changed).
set -euo pipefail

TVL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TVL_BUILD=${TVL_BUILD:-$TVL_ROOT/build}

TVL_PACKAGES=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-qpa-plugins
  libqt6help6 libqt6sql6-sqlite libgl-dev
  libzip-dev zlib1g-dev zip unzip
  libcanberra-dev libespeak-ng-dev
  libx11-dev libxtst-dev libxi-dev
  xvfb xauth fonts-dejavu-core
  desktop-file-utils shared-mime-info
  python3-aiosmtpd
  clang-format
)

tvl_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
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
    tvl_as_root apt-get update -qq
    tvl_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# TVL_JOBS caps the parallel jobs (several builds sharing one machine).
tvl_jobs() {
  local n
  n=${TVL_JOBS:-$(nproc 2>/dev/null || echo 2)}
  echo "$n"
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
