#!/usr/bin/env bash
# Sets everything up and runs the tests, headless. The suites that run once
# more against a PostgreSQL server (the *_pg tests) get a private cluster
# that lives only for this run (pg_virtualenv creates and drops it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --for-tests
# Every suite runs on a German desktop (LC_ALL=de_DE.UTF-8, set by the test
# definitions); without the locale they would run in C and prove nothing.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "FEHLER: Die Sprachumgebung de_DE.UTF-8 fehlt auf diesem Rechner; die Tests liefen sonst nicht deutsch." >&2
  echo "Erzeugen Sie sie mit: bash scripts/setup.sh --for-tests (oder de_DE.UTF-8 in /etc/locale.gen, dann locale-gen)." >&2
  exit 1
fi
cd build
# The private cluster is UTF-8 whatever the caller's environment says (an
# empty one would give SQL_ASCII, on which the German collation cannot be made).
pg_virtualenv -t -v 15 -c '--encoding=UTF8 --locale=C.UTF-8' env QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
