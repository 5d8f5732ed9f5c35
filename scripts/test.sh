#!/usr/bin/env bash
# Sets everything up and runs the tests, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --for-tests
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
