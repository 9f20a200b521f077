#!/usr/bin/env bash
# Sets up, then runs the C++ tests (ctest) and the Python tests (pytest). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# The package build also compiles the C++ tests, so the core is compiled once for both.
ZOLT_PIP_ARGS="-C cmake.define.ZOLT_BUILD_TESTS=ON" bash scripts/setup.sh

build_dir=$(ls -d build/cp3* | head -n 1)
# The GAFF2 tests start AmberTools' programs from the environment's scripts folder.
export PATH="$PWD/.venv/bin:$PATH"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"

.venv/bin/python -m pytest -q tests/python
