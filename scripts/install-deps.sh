#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; does nothing
# when all of them are there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  qtbase5-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev libcli11-dev libcairo2-dev libpango1.0-dev libmimalloc-dev
  libxml2-utils libxml2-dev poppler-utils chromium
  help2man groff-base dpkg-dev time
)
# The browser test of the HTML page runs on Node.js; machines that ship their
# own Node.js keep it, others get Debian's.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
if [ -n "${VELMORA_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$VELMORA_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
