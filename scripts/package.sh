#!/usr/bin/env bash
# Builds the Debian package build/package/quillanthorpe_<version>_<arch>.deb:
# builds (scripts/build.sh, which installs what building needs) and runs
# CPack, which installs into a staging folder, strips the binaries and
# derives the package's dependencies from their shared-library needs
# (dpkg-shlibdeps). Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh

rm -f build/package/quillanthorpe_*.deb
(cd build && cpack -G DEB)

deb=(build/package/quillanthorpe_*.deb)
[ -f "${deb[0]}" ] || { echo "package.sh: CPack made no package" >&2; exit 1; }
echo "$PWD/${deb[0]}"
