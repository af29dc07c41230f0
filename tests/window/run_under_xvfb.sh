#!/usr/bin/env bash
# Runs a command on an X server of its own (a 24-bit Xvfb screen on the first free display, or
# the screen given by --screen WxHxDEPTH), for the gtest window programs, and ends with the
# command's status.
set -uo pipefail
source "$(dirname "$0")/../support/x_session.sh"
screen=""
if [ "${1:-}" = "--screen" ]; then
    screen="$2"
    shift 2
fi
x_start "$screen"
"$@"
