#!/bin/sh
# Runs a test program against the PostgreSQL server the PG* variables name;
# exit code 77 (skipped) when there is none.
if ! command -v pg_isready >/dev/null 2>&1 || [ -z "${PGPORT:-}" ] || ! pg_isready -q -t 5; then
  echo "Kein PostgreSQL-Server für die Tests (scripts/test.sh startet einen); übersprungen."
  exit 77
fi
exec "$@"
