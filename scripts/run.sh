#!/usr/bin/env bash
# Sets everything up and starts Velmora. When this computer has no database
# folder recorded yet, a demo database is created and its folder recorded.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

conf=/etc/xdg/Quillfen/Velmora.conf
folder=$(sed -n 's/^DataLocator=//Ip' "$conf" 2>/dev/null | tail -n 1 || true)
if [[ -z "$folder" || ! -f "${folder%/}/VelmoraData.mdb" ]]; then
  demo="${VELMORA_DEMO_FOLDER:-$HOME/Velmora-Demo}"
  if [[ ! -f "$demo/VelmoraData.mdb" ]]; then
    build/bin/velmora-db create "$demo" --demo
  fi
  echo "Der Datenbankordner $demo wird für diesen Rechner eingetragen."
  if [[ $EUID -eq 0 ]]; then
    build/bin/DataLocator 'Software\Quillfen\Velmora' "$demo"
  else
    sudo build/bin/DataLocator 'Software\Quillfen\Velmora' "$demo"
  fi
fi
exec build/bin/velmora
