#!/usr/bin/env bash
# Checks the systemd units of examples/systemd/ with systemd-analyze verify:
#
#   scripts/check-systemd-units.sh KOBU_E_PROGRAM
#
# The units name the installed programs; the copies checked here name the
# KOBU_E given (the one just built) and the tosser found on this machine
# (true when there is none), so that the check needs no installation. Any
# message of systemd-analyze fails the check.
set -euo pipefail
(($# == 1)) || { echo "usage: scripts/check-systemd-units.sh KOBU_E_PROGRAM" >&2; exit 2; }
kobu_e=$1
units=$(cd "$(dirname "$0")/../examples/systemd" && pwd)
tosser=$(command -v crashmail || command -v true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e "s#/usr/bin/KOBU_E#$kobu_e#" -e "s#/usr/bin/crashmail#$tosser#" \
  "$units/kobu-e.service" >"$work/kobu-e.service"
cp "$units/kobu-e.timer" "$work/"
# A warning (an unknown key, a bad value) fails the check as an error does.
status=0
output=$(systemd-analyze verify --man=no "$work/kobu-e.service" "$work/kobu-e.timer" 2>&1) ||
  status=$?
if ((status != 0)) || [ -n "$output" ]; then
  printf '%s\n' "$output" >&2
  echo "check-systemd-units.sh: systemd-analyze verify found faults (status $status)" >&2
  exit 1
fi
echo "kobu-e.service, kobu-e.timer: verified"
