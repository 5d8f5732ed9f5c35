#!/usr/bin/env bash
# Makes the Windows setup build-win/Velmora-Setup-<version>.exe with NSIS
# from the programs scripts/windows/build.sh made: Velmora.exe, DataLocator.exe
# and velmora-db.exe with the DLLs, Qt plugins, Qt's German texts, the fonts,
# the help and the report project they need (the test programs stay out).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
build=${BUILD_WIN:-$repo/build-win}
sdk=$build/winsdk
bin=$build/bin
for exe in Velmora.exe DataLocator.exe velmora-db.exe; do
  if [[ ! -f "$bin/$exe" ]]; then
    echo "FEHLER: $bin/$exe fehlt; zuerst scripts/windows/build.sh." >&2
    exit 1
  fi
done
command -v makensis >/dev/null || { echo "FEHLER: makensis fehlt (Paket nsis)." >&2; exit 1; }

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage"
for exe in Velmora.exe DataLocator.exe velmora-db.exe; do
  bash "$sdk/winsdk-deploy.sh" "$bin/$exe" "$stage" >/dev/null
done
cp -r "$bin/translations" "$bin/fonts" "$bin/reports" "$bin/help" "$stage/"
# The licences of what the setup carries: Velmora's own and the SDK's parts.
mkdir -p "$stage/Lizenzen"
cp packaging/copyright "$stage/Lizenzen/Velmora.txt"
cp "$sdk"/x86_64-w64-mingw32/share/licenses/* "$stage/Lizenzen/" 2>/dev/null || true
cp /usr/share/doc/fonts-dejavu-core/copyright "$stage/Lizenzen/DejaVu.txt"

# What the setup installs and the uninstaller removes: exactly these files
# and folders, nothing else in the programs folder.
win() { printf '%s' "$1" | tr '/' '\\'; }
{
  (cd "$stage" && find . -mindepth 1 -type d | sort) | while read -r d; do
    d=${d#./}
    echo "SetOutPath \"\$INSTDIR\\$(win "$d")\""
    (cd "$stage/$d" && find . -maxdepth 1 -type f | sort) | while read -r f; do
      echo "File \"$stage/$d/${f#./}\""
    done
  done
  echo "SetOutPath \"\$INSTDIR\""
  (cd "$stage" && find . -maxdepth 1 -type f | sort) | while read -r f; do
    echo "File \"$stage/${f#./}\""
  done
} > "$stage.install.nsh"
{
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    echo "Delete \"\$INSTDIR\\$(win "${f#./}")\""
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    echo "RMDir \"\$INSTDIR\\$(win "${d#./}")\""
  done
} > "$stage.uninstall.nsh"

out=$build/Velmora-Setup-$version.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out" packaging/windows/velmora.nsi
echo "Setup: $out ($(du -h "$out" | cut -f1), $(stat -c %s "$out") Bytes)"
