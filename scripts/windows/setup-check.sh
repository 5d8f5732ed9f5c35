#!/usr/bin/env bash
# Checks the Windows setup under Wine, in a fresh prefix of its own: installs
# build-win/Velmora-Setup-<version>.exe silently (/S) with a database folder,
# makes a demo database there with the installed velmora-db.exe, starts the
# installed Velmora.exe on it on an X display (Xvfb) and checks its main
# window (title, rows of the overview, font, date format; a screenshot goes to
# build-win/setup-check.png), then uninstalls and checks that the programs
# are gone and the database folder is left alone.
#
#   VELMORA_DISPLAY=:95   an X display to use (else a private Xvfb is started)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_WIN:-$repo/build-win}
setup=$(ls "$build"/Velmora-Setup-*.exe 2>/dev/null | head -1)
[[ -n "$setup" ]] || { echo "FEHLER: Kein Setup in $build; zuerst scripts/windows/setup.sh." >&2; exit 1; }
WINE=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
export WINEPREFIX=${VELMORA_SETUP_PREFIX:-$build/wine-setup}
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
unset QT_QPA_PLATFORM

xvfb_pid=
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
if [[ -n "${VELMORA_DISPLAY:-}" ]]; then
  export DISPLAY=$VELMORA_DISPLAY
else
  for n in $(seq 140 199); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=:$n
    break
  done
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
fi

fail() { echo "FEHLER: $*" >&2; exit 1; }
rm -rf "$WINEPREFIX"
"$WINE" wineboot -i >/dev/null 2>&1
"$WINESERVER" -w

c=$WINEPREFIX/drive_c
programs="$c/Program Files/Velmora"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmora"
mkdir -p "$c/VelmoraDaten"

echo "Setup: $(basename "$setup"), $(stat -c %s "$setup") Bytes"
"$WINE" "$setup" /S '/DATENORDNER=C:\VelmoraDaten\'
"$WINESERVER" -w
for f in Velmora.exe DataLocator.exe velmora-db.exe Deinstallieren.exe help/index.html help/handbuch.js reports/velmora.rav \
         translations/qtbase_de.qm platforms/qwindows.dll sqldrivers/qsqlite.dll; do
  [[ -f "$programs/$f" ]] || fail "Das Setup hat $f nicht installiert."
done
for l in Velmora.lnk Velmora-Hilfe.lnk; do
  [[ -f "$menu/$l" ]] || fail "Der Eintrag $l im Startmenü fehlt."
done
recorded=$("$WINE" reg query 'HKLM\Software\Quillfen\Velmora' /v DataLocator 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
[[ "$recorded" == 'C:\VelmoraDaten\' ]] || fail "DataLocator hat den Datenbankordner nicht eingetragen (gelesen: „$recorded“)."
echo "installiert nach C:\\Program Files\\Velmora; Datenbankordner eingetragen: $recorded"

"$WINE" "$programs/velmora-db.exe" create 'C:\VelmoraDaten' --demo
[[ -f "$c/VelmoraDaten/VelmoraData.mdb" ]] || fail "velmora-db.exe hat keine Demo-Datenbank angelegt."

report=$c/velmora-pruefung.txt
shot=$build/setup-check.png
rm -f "$report" "$shot"
"$WINE" "$programs/Velmora.exe" --pruefen 'C:\velmora-pruefung.txt' &
velmora=$!
for _ in $(seq 900); do
  [[ -s "$report" ]] && break
  kill -0 "$velmora" 2>/dev/null || break
  sleep 0.2
done
[[ -s "$report" ]] && import -window root "$shot" 2>/dev/null || true
wait "$velmora" || true
"$WINESERVER" -w
[[ -s "$report" ]] || fail "Velmora.exe hat seine Prüfung nicht geschrieben (das Hauptfenster erschien nicht)."
tr -d '\r' < "$report" | sed 's/^/  /'
value() { tr -d '\r' < "$report" | sed -n "s/^$1=//p"; }
[[ -z "$(value Fehler)" ]] || fail "$(value Fehler)"
[[ "$(value Titel)" == "Velmora" ]] || fail "Der Fenstertitel ist „$(value Titel)“, nicht „Velmora“."
(( $(value Projekte) > 0 )) || fail "Die Übersicht zeigt keine Projekte."
[[ "$(value Datum)" == "01.03.2026" ]] || fail "Datumsangaben erscheinen als „$(value Datum)“, nicht als „01.03.2026“."
[[ "$(value Qt-Texte)" == "Abbrechen" ]] || fail "Qt's eigene Texte sind nicht deutsch („$(value Qt-Texte)“)."
# A sans-serif face: Windows' own, or the DejaVu Sans shipped for Wine.
case "$(value Schrift)" in
  "DejaVu Sans"|"Segoe UI"|Tahoma|Arial|Verdana|"Microsoft Sans Serif") ;;
  *) fail "Die Fenster zeigen die Schrift „$(value Schrift)“ statt einer serifenlosen." ;;
esac
echo "Hauptfenster geprüft; Bildschirmfoto: $shot"

"$WINE" "$programs/Deinstallieren.exe" /S
"$WINESERVER" -w
# The uninstaller runs a copy of itself from the temporary folder; it may still be ending.
for _ in $(seq 50); do [[ -e "$programs/Velmora.exe" ]] || break; sleep 0.2; done
[[ ! -e "$programs/Velmora.exe" ]] || fail "Die Deinstallation hat Velmora.exe nicht entfernt."
[[ ! -e "$programs" ]] || fail "Im Programmordner blieb etwas zurück: $(cd "$programs" && find . | head -5)"
[[ ! -e "$menu" ]] || fail "Die Einträge im Startmenü blieben."
[[ -f "$c/VelmoraDaten/VelmoraData.mdb" ]] || fail "Die Deinstallation hat die Datenbank entfernt."
echo "deinstalliert; der Datenbankordner blieb erhalten."
echo "Setup-Prüfung bestanden."
