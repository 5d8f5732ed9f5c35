#!/usr/bin/env bash
# Installs the Debian package on a freshly bootstrapped Debian 12 system and
# starts the programs there, as on a new office computer:
#
#   sudo bash scripts/check-package.sh [PACKAGE.deb] [--keep] [--root FOLDER] [--out FOLDER]
#
# Without PACKAGE.deb the package is built first (Release, prefix /usr, in
# build-pkg/). A minimal Debian 12 system is made with debootstrap in FOLDER
# (default: a new folder under /var/tmp), the package is installed there with
# apt-get, which must pull in everything it needs, and then:
#   - no program and no Qt plugin of the package lacks a library,
#   - the desktop entry passes desktop-file-validate,
#   - velmora-db makes a demo database, backs it up and restores it,
#   - DataLocator records the database folder for the computer,
#   - velmora starts on it, first headless, then under Xvfb as an ordinary
#     user in a German locale; the screenshot goes to the --out folder
#     (default: the current folder) as velmora-fresh.png for a look,
#   - purging the package removes the computer's record of the database folder.
# Before any of it, lintian checks the package file and must find no error.
# The tools for looking (Xvfb, ImageMagick, desktop-file-utils, locales) are
# installed only after the library checks and the headless start, so they
# cannot stand in for something the package forgot.
#
# Needs root, network access to a Debian mirror and a few minutes; it is not
# part of the tests.
set -euo pipefail

deb=""
keep=0
root=""
out="$PWD"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --keep) keep=1 ;;
    --root) root="$2"; shift ;;
    --out) out="$2"; shift ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) deb="$1" ;;
  esac
  shift
done

if [[ $EUID -ne 0 ]]; then
  echo "check-package.sh braucht root-Rechte (debootstrap, chroot)." >&2
  exit 2
fi

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
if [[ -z "$deb" ]]; then
  cmake -S "$source_dir" -B "$source_dir/build-pkg" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr
  cmake --build "$source_dir/build-pkg" -j2
  (cd "$source_dir/build-pkg" && cpack -G DEB)
  deb=$(ls -t "$source_dir"/build-pkg/velmora_*.deb | head -n 1)
fi
deb="$(realpath "$deb")"
out="$(realpath "$out")"

# Debian's own checks of the package file: no error may remain.
command -v lintian >/dev/null || apt-get install -y lintian
lintian --fail-on error "$deb"

command -v debootstrap >/dev/null || apt-get install -y debootstrap

# The mirror this machine's apt uses, else Debian's own.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
         | grep -v -E '^\s*#' | grep -o -E 'https?://[^ ]+/debian/?( |$)' | grep -v security | head -n 1 || true)
mirror="${mirror% }"
mirror="${mirror:-http://deb.debian.org/debian}"

if [[ -z "$root" ]]; then
  root=$(mktemp -d /var/tmp/velmora-fresh.XXXXXX)
fi
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    # Xvfb may take a moment to go away after xvfb-run has ended.
    umount "${mounted[i]}" 2>/dev/null || { sleep 2; umount "${mounted[i]}"; } || umount -l "${mounted[i]}" || true
  done
  if [[ $keep -eq 0 ]]; then
    rm -rf --one-file-system "$root"
  else
    echo "Das Testsystem bleibt in $root."
  fi
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            DEBIAN_FRONTEND=noninteractive "$@"; }

step "Debian 12 (minbase) nach $root, Spiegel $mirror"
if [[ ! -x "$root/usr/bin/apt-get" ]]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
for m in proc dev dev/pts; do
  case "$m" in
    proc) mount -t proc proc "$root/proc" ;;
    *) mount --bind "/$m" "$root/$m" ;;
  esac
  mounted+=("$root/$m")
done
mount -t tmpfs tmpfs "$root/tmp"
mounted+=("$root/tmp")

step "Paket installieren: $(basename "$deb")"
cp "$deb" "$root/tmp/velmora.deb"
in_root apt-get update -q
# Only what the package depends on, so that a Recommends cannot hide a gap.
in_root apt-get install -y -q --no-install-recommends /tmp/velmora.deb
in_root dpkg -L velmora

step "Fehlende Bibliotheken"
missing=$(in_root bash -c 'for f in /usr/bin/velmora /usr/bin/DataLocator /usr/bin/velmora-db \
    /usr/lib/*/qt6/plugins/sqldrivers/libqsqlite.so /usr/lib/*/qt6/plugins/sqldrivers/libqsqlpsql.so \
    /usr/lib/*/qt6/plugins/platforms/libqxcb.so /usr/lib/*/qt6/plugins/platforms/libqoffscreen.so; do
      [[ -e $f ]] || { echo "$f fehlt"; continue; }
      ldd "$f" | sed -n "s|^\s*\(.*not found\)|$f: \1|p"
    done')
if [[ -n "$missing" ]]; then
  echo "$missing"
  exit 1
fi
echo "keine"

step "Das Handbuch"
for f in index.html zeiten-erfassen.html handbuch.js suchindex.js bilder/uebersicht.png Velmora-Handbuch.pdf; do
  [[ -s "$root/usr/share/velmora/help/$f" ]] || { echo "/usr/share/velmora/help/$f fehlt" >&2; exit 1; }
done
echo "vorhanden: $(ls "$root/usr/share/velmora/help" | wc -l) Dateien"

step "velmora-db: Demo-Datenbank, Sicherung, Wiederherstellung"
in_root bash -c 'set -e
  groupadd -f buero
  id anna >/dev/null 2>&1 || useradd -m -G buero anna
  rm -rf /srv/velmora /srv/sicherung
  velmora-db create /srv/velmora --demo
  mkdir -p /srv/sicherung
  velmora-db backup /srv/velmora /srv/sicherung/velmora.mdb
  velmora-db restore /srv/sicherung/velmora.mdb /srv/velmora
  rm -f /srv/velmora/VelmoraData\ vor\ Wiederherstellung*
  chgrp -R buero /srv/velmora && chmod 2775 /srv/velmora && chmod 664 /srv/velmora/VelmoraData.mdb'

step "DataLocator: Datenbankordner für den Rechner eintragen"
in_root DataLocator 'Software\Quillfen\Velmora' /srv/velmora/
in_root cat /etc/xdg/Quillfen/Velmora.conf

step "velmora ohne Bildschirm starten"
in_root su - anna -c 'QT_QPA_PLATFORM=offscreen timeout 8 velmora >/tmp/offscreen-velmora.log 2>&1; echo "Ende: $?"' \
  | tee "$root/tmp/offscreen.log"
# The headless platform's notes on window features it lacks are no news.
grep -v "This plugin does not support" "$root/tmp/offscreen-velmora.log" || true
# timeout ends a program still running after 8 seconds with 124.
grep -q "Ende: 124" "$root/tmp/offscreen.log" || { echo "velmora ist vorzeitig beendet worden." >&2; exit 1; }

step "Werkzeuge zum Ansehen (nur im Testsystem)"
in_root apt-get install -y -q --no-install-recommends xvfb xauth imagemagick desktop-file-utils locales
in_root bash -c 'sed -i "s/^# *de_DE.UTF-8/de_DE.UTF-8/" /etc/locale.gen && locale-gen'
in_root desktop-file-validate /usr/share/applications/velmora.desktop
echo "desktop-file-validate: in Ordnung"

step "velmora unter Xvfb als Benutzerin anna (de_DE.UTF-8)"
cat > "$root/tmp/shot.sh" <<'EOF'
#!/bin/bash
velmora > /tmp/velmora.log 2>&1 &
pid=$!
sleep 6
import -window root /tmp/velmora-fresh.png
if kill "$pid" 2>/dev/null; then echo "velmora lief noch"; else echo "velmora war beendet"; fi
wait "$pid" || true
EOF
chmod 755 "$root/tmp/shot.sh"
in_root su - anna -c 'LANG=de_DE.UTF-8 xvfb-run -a -s "-screen 0 1280x800x24" /tmp/shot.sh' | tee "$root/tmp/shot.log"
cat "$root/tmp/velmora.log"
cp "$root/tmp/velmora-fresh.png" "$out/velmora-fresh.png"
grep -q "lief noch" "$root/tmp/shot.log" || exit 1

step "Paket vollständig entfernen (purge): der eingetragene Datenbankordner geht mit"
in_root apt-get purge -y -q velmora
if [[ -e "$root/etc/xdg/Quillfen/Velmora.conf" ]]; then
  echo "/etc/xdg/Quillfen/Velmora.conf ist nach purge noch da." >&2
  exit 1
fi
echo "in Ordnung"

step "Fertig: das Paket lässt sich installieren und starten; Bildschirmfoto: $out/velmora-fresh.png"
