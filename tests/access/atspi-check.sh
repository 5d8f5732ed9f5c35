#!/bin/sh
# The accessibility-bus check: runs atspi_check.py in a D-Bus session of its
# own. Skipped (exit 77) with the reason only where the bus cannot start: no
# dbus-run-session, no Xvfb, no pyatspi (Debian: dbus, xvfb, at-spi2-core,
# python3-pyatspi).
here=$(dirname "$0")
for tool in dbus-run-session Xvfb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool fehlt, der Barrierefreiheits-Bus kann nicht starten"
        exit 77
    fi
done
if ! /usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1; then
    echo "SKIP: python3-pyatspi fehlt, der Barrierefreiheits-Bus kann nicht befragt werden"
    exit 77
fi
exec dbus-run-session -- /usr/bin/python3 "$here/atspi_check.py" "$@"
