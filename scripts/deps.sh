#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and makes what
# the application needs of the host (scripts/host-setup.sh); does nothing
# when all of it is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libthrift-dev thrift-compiler python3-thrift
  librabbitmq-dev rabbitmq-server python3-pika
  libpaho-mqtt-dev mosquitto mosquitto-clients python3-paho-mqtt
  libpugixml-dev liblodepng-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libzip-dev libboost-dev libi2c-dev unzip libssl-dev libmimalloc-dev
  clang libclang-rt-14-dev libomp-dev
  chromium curl
)

# The host's group of the application's users and its folder of controller
# claims, whether or not a package is missing; a user who installs is one of
# the application's users.
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -eq 0 ]; then
  "$here/host-setup.sh"
else
  "$here/host-setup.sh" "$(id -un)"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Keep the package's own broker services from starting: the tests run private ones.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
