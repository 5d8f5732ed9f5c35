#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian with MinGW-w64 and the Windows
# SDK (Qt, SQLite, libpq, libxlsxwriter, libmdb for x86_64-w64-mingw32):
# Velmora.exe, DataLocator.exe, velmora-db.exe and the test programs, into
# build-win/bin with every DLL, Qt plugin and Qt's German texts beside them.
#
#   scripts/windows/build.sh [TARGET …]     (default: the programs and the tests)
#
# The SDK is `../shared/winsdk/winsdk.tar.xz` beside the repository (or the
# file VELMORA_WINSDK names); it is unpacked into build-win/winsdk, never
# into the repository. BUILD_WIN names another build folder.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
build=${BUILD_WIN:-$repo/build-win}
sdk_archive=${VELMORA_WINSDK:-$repo/../shared/winsdk/winsdk.tar.xz}

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "FEHLER: Der Cross-Compiler fehlt (Paket g++-mingw-w64-x86-64-posix, siehe scripts/windows/packages.txt)." >&2
  exit 1
fi
if [[ ! -f "$sdk_archive" ]]; then
  echo "FEHLER: Das Windows-SDK fehlt: $sdk_archive (VELMORA_WINSDK nennt eine andere Datei)." >&2
  exit 1
fi

mkdir -p "$build"
sdk=$build/winsdk
# Unpacked again only when the archive changed.
stamp=$build/.winsdk-stamp
sum=$(stat -c '%s %Y' "$sdk_archive")
if [[ ! -f "$sdk/toolchain.cmake" || "$(cat "$stamp" 2>/dev/null)" != "$sum" ]]; then
  rm -rf "$sdk"
  tar -xJf "$sdk_archive" -C "$build"
  echo "$sum" > "$stamp"
fi

# Warnings are errors as on Linux; -O1 without debug information builds
# quickly and is what the tests and the setup need. Release (with the
# hardening options that apply to Windows) only when asked for.
build_type=${VELMORA_WIN_BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$sdk/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE="$build_type" -DVELMORA_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g0 -DNDEBUG" >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  # The programs, and the test programs of the suites that run under Wine
  # (scripts/windows/suites.txt); each brings the helper programs it starts.
  mapfile -t suites < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$repo/scripts/windows/suites.txt")
  targets=(velmora DataLocator velmora-db velmora_help "${suites[@]}")
fi
cmake --build "$build" -j"${VELMORA_JOBS:-2}" --target "${targets[@]}"

# Every program with the DLLs and plugins it loads beside it, so build-win/bin
# runs as an installed folder does (and the setup takes it as it is).
bin=$build/bin
for exe in "$bin"/*.exe; do
  bash "$sdk/winsdk-deploy.sh" "$exe" "$bin" >/dev/null
done
# Qt's German texts for its own dialogs, where the program looks for them.
mkdir -p "$bin/translations"
for qm in qtbase_de.qm; do
  cp -u "/usr/share/qt6/translations/$qm" "$bin/translations/"
done
# A sans-serif face for Windows installations that lack the dialog font
# (Wine without the Windows fonts); the program takes it only then.
mkdir -p "$bin/fonts"
cp -u /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$bin/fonts/"
echo "Windows-Programme in $bin: $(cd "$bin" && ls ./*.exe | wc -l) Programme, $(cd "$bin" && ls ./*.dll | wc -l) DLLs"
