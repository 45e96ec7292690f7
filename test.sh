#!/usr/bin/env bash
# Builds everything and runs every test through CTest. Installs what is missing on Debian.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

install_missing
build

# A Firebird server on 127.0.0.1 for the tests that need several attachments or a connection cut from the
# server side. It gets an account of its own with a password made for this run.
source "$VORN_ROOT/scripts/test-server.sh"
start_test_server

cd "$VORN_BUILD"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" "$@"
