# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by ./test.sh and ./run.sh: the Debian packages the project builds, tests and runs with.
VIREL_PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttranslations5-l10n
  libpcsclite-dev pcscd vsmartcard-vpcd pcsc-tools opensc
  libssl-dev libgcrypt20-dev zlib1g-dev libbz2-dev libzip-dev libxlsxwriter-dev python3-openpyxl hunspell hunspell-ru
  clang libclang-rt-14-dev clang-format ccache
  xvfb xauth iproute2 util-linux procps dbus-daemon dbus-bin
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl
  dpkg-dev file appstream
  scdoc man-db zsh fish
)

virel_install_packages() {
  local missing=() p
  for p in "${VIREL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages and not root: run as root or install them: ${missing[*]}" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
