#!/usr/bin/env bash
# Installs what Velmora needs from Debian's packages (only what is missing)
# and builds it into build/. Usage: scripts/setup.sh [--for-tests]
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t packages < scripts/packages.txt
if [[ "${1:-}" != "--for-tests" ]]; then
  # Running the program for real: a desktop, and pkexec to record the database folder.
  packages+=(pkexec)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installiere: ${missing[*]}"
  if [[ $EUID -eq 0 ]]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  fi
fi

# The tests run every suite on a German desktop, so its locale must exist;
# a machine without it would quietly run them in C and hide every fault a
# decimal comma causes.
if [[ "${1:-}" == "--for-tests" ]] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "Erzeuge die Sprachumgebung de_DE.UTF-8 für die Tests."
  as_root=()
  [[ $EUID -eq 0 ]] || as_root=(sudo)
  if [[ -f /etc/locale.gen ]] && grep -qE '^[# ]*de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    "${as_root[@]}" sed -i -E 's/^[# ]*(de_DE.UTF-8 UTF-8)/\1/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${as_root[@]}" locale-gen
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
