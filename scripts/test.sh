#!/usr/bin/env bash
# Sets everything up and runs the tests, headless. The suites that run once
# more against a PostgreSQL server (the *_pg tests) get a private cluster
# that lives only for this run (pg_virtualenv creates and drops it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --for-tests
cd build
pg_virtualenv -t -v 15 env QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
