#!/usr/bin/env bash
# Installs the Debian 12 packages the client and its tests need, only those
# that dpkg does not report as installed. Safe to run repeatedly.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-tools-dev qt6-l10n-tools
  qt6-svg-dev qt6-multimedia-dev qtkeychain-qt6-dev libpoppler-qt6-dev
  libsqlite3-dev zlib1g-dev libexpat1-dev libpcre2-dev openssl libssl-dev
  qt6-qpa-plugins qt6-image-formats-plugins libqt6svg6
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-dialogs
  qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects
  gstreamer1.0-plugins-good
  gnome-keyring dbus-bin dbus-x11 libsecret-tools xvfb xauth
  # Whether an X11 screen has a compositing manager (rounded popups need one).
  libxcb1-dev
  attr util-linux binutils curl
  # The workspace archive's transfer (libcurl, OpenSSL flavour).
  libcurl4-openssl-dev
  rclone
  # The test server's archives are checked by an independent reader.
  unzip
  clang libclang-rt-14-dev lld
  # The QML views' ahead-of-time compiled form includes the engine's private headers.
  qt6-declarative-private-dev
  fonts-sil-mondulkiri qt6-translations-l10n
  # Emoji drawn in colour, as the workspace icon picker shows them on Windows.
  fonts-noto-color-emoji
  # The start-up bench's tray host (it watches the windows with the X protocol library above).
  trayer
  # A window manager on the virtual X server: minimizing and restoring the main window.
  openbox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
