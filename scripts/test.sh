#!/usr/bin/env bash
# Sets up, then runs the C++ tests (ctest) and the Python tests (pytest). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/cpp -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOLT_BUILD_TESTS=ON -DZOLT_BUILD_PYTHON=OFF \
      -DZOLT_BUILD_APPS=OFF >/dev/null
cmake --build build/cpp -j "$jobs"
ctest --test-dir build/cpp --output-on-failure -j "$jobs"

.venv/bin/python -m pytest -q tests/python
