#!/usr/bin/env bash
# Runs a command on an X server of its own (an Xvfb on the first free display, 1024x768x24 or
# the screen given), for the gtest window programs, and ends with the command's status.
# usage: run_under_xvfb.sh [--screen WxHxDEPTH] COMMAND...
set -uo pipefail
source "$(dirname "$0")/../../support/x_session.sh"
screen=1024x768x24
if [ "${1:-}" = --screen ]; then
    screen="$2"
    shift 2
fi
x_start "$screen"
"$@"
