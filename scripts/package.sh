#!/usr/bin/env bash
# Builds the Debian package: a Release build installed under /usr, packed by CPack with its
# library dependencies found by dpkg-shlibdeps. Prints the package's path.
#   bash scripts/package.sh            -> build/package/tuval_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build/package
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/tuval_*.deb
