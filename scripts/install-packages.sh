#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are missing, with
# apt-get (through sudo when not run as root). Run by the other scripts from
# the project root, each naming only what it needs.
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
