#!/usr/bin/env bash
# Runs the test suites as Windows programs under wine64, in a Wine prefix of
# their own (build-win/wine-tests, made afresh), on the offscreen platform,
# as a German Windows user (the suites check that they got the German
# formats). The suites run one after another: on Windows the settings are the
# prefix's one registry, which each test empties at its start and end.
#
#   scripts/windows/test.sh            the suites that need no server
#   scripts/windows/test.sh --server   and the server suites listed below,
#                                      against a private PostgreSQL cluster
#                                      reached through TCP (pg_virtualenv)
#
# The suites that run are listed in scripts/windows/suites.txt, with those
# that do not and why.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_WIN:-$repo/build-win}

[[ -f "$build/CTestTestfile.cmake" ]] || { echo "FEHLER: zuerst scripts/windows/build.sh." >&2; exit 1; }
WINE=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
export WINE
export WINEPREFIX=${VELMORA_WINEPREFIX:-$build/wine-tests}
export WINEDEBUG=-all
# Wine takes the Windows user's locale from the Unix locale (the tests set
# LC_ALL themselves as well); the prefix's registry then holds de-DE.
export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
"$WINESERVER" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
"$WINE" wineboot -i >/dev/null 2>&1
"$WINESERVER" -w
locale=$("$WINE" reg query 'HKCU\Control Panel\International' /v LocaleName 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
echo "Wine-Präfix $WINEPREFIX, Windows-Sprachumgebung: ${locale:-?}"

mapfile -t suites < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$repo/scripts/windows/suites.txt")
pattern="^($(IFS='|'; echo "${suites[*]}"))\$"
args=(-R "$pattern")
run() {
  (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j1 "$@")
}
status=0
log=$build/wine-tests.log
run "${args[@]}" 2>&1 | tee "$log" || status=1
if [[ "${1:-}" == "--server" ]]; then
  # The private cluster over TCP (-t): a Windows program reaches no Unix socket.
  (cd "$build" && pg_virtualenv -t -v 15 -c '--encoding=UTF8 --locale=C.UTF-8' \
     env QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j1 -R "^($(IFS='|'; echo "${suites[*]}"))_pg\$") 2>&1 |
    tee -a "$log" || status=1
fi
passed=$(grep -c ' Passed ' "$log" || true)
failed=$(grep -cE '\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Not Run' "$log" || true)
echo "Windows-Testsuiten unter Wine: $passed bestanden, $failed fehlgeschlagen (die Liste in scripts/windows/suites.txt)."
exit $status
