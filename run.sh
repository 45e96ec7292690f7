#!/usr/bin/env bash
# Builds the program and starts it on the embedded demo database. Installs what is missing on Debian.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

install_missing
build

bin="$VORN_BUILD/bin"
demo="$bin/demo"
if [ ! -f "$demo/VORN.FDB" ]; then
  mkdir -p "$demo"
  bash "$VORN_ROOT/db/build-db.sh" "$demo/VORN.FDB" --demo-dir "$demo" "$VORN_ROOT/db/schema.sql" "$VORN_ROOT/db/demo.sql"
  echo "Demo database created: $demo/VORN.FDB"
fi
if [ ! -f "$bin/VornBrelvin.ini" ]; then
  # Plain text, values as they are: the program reads backslashes and "host:C:\path" unchanged.
  cat > "$bin/VornBrelvin.ini" <<INI
; Made by run.sh. A comment starts with ";" at the start of a line or after a space.
[VORN1]
Database=$demo/VORN.FDB
Porta=3050

[Acesso]
User_Name=sysdba
INI
fi
exec "$bin/VornBrelvin" "$@"
