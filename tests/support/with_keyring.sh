#!/bin/sh
# Runs a program against a real Secret Service of its own: a private D-Bus session bus with a fresh, unlocked
# gnome-keyring and a fresh HOME, so that nothing of the user's (or another test's) keyring is seen or touched.
# Usage: with_keyring.sh PROGRAM [ARGS...]
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
# The data folder and the legacy folders then lie below the fresh HOME.
unset APPDATA USERPROFILE XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS DISPLAY \
      GNOME_KEYRING_CONTROL SSH_AUTH_SOCK || true
export HOME="$home" QM_PRIVATE_KEYRING=1
status=0
# An empty password line on standard input creates and unlocks the login keyring without a prompt (without the
# line feed the daemon reads no password at all and asks for one through a prompter, which fails headless).
# The daemon claims the Secret Service name on the bus a moment after it returns: under load a first request
# could otherwise find no service, so wait (up to 10 s) until the name has an owner.
dbus-run-session -- sh -c '
    printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "the Secret Service did not appear on the bus" >&2; exit 1; }
        sleep 0.1
    done
    exec "$@"' keyring "$@" || status=$?
exit "$status"
