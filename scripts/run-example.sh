#!/usr/bin/env bash
# Installs what is missing, builds the project and lays out the bundled example
# tree into out/example.svg, .json, .html and .png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -x build/bin/halvane ]; then
  echo "Built:"
  find build/bin build/lib -maxdepth 2 -type f \( -perm -u+x -o -name '*.so' \) | sort
  exit 0
fi
mkdir -p out
for format in svg json html png; do
  build/bin/halvane examples/project.json -o "out/example.$format"
done
echo "Laid out examples/project.json into:"
for format in svg json html png; do
  echo "  $(pwd)/out/example.$format"
done
