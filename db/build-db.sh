#!/usr/bin/env bash
# Builds a Firebird 3 database file from SQL scripts with the embedded
# engine (no server, SYSDBA without password).
#
#   db/build-db.sh OUT.fdb [--demo-dir DIR] SQLFILE...
#
# OUT.fdb is replaced if it exists. Every "@DEMO_DIR@" in the scripts
# becomes DIR (default: the folder of OUT.fdb), where the demo company's
# receipt printers and cash drawer write their files. The scripts run in
# order with isql-fb; the first error stops the build, is shown, and
# leaves no database behind.
set -euo pipefail

prog=$(basename "$0")
usage() {
    echo "usage: $prog OUT.fdb [--demo-dir DIR] SQLFILE..." >&2
    exit 2
}
die() {
    echo "$prog: $*" >&2
    exit 1
}

[ $# -ge 1 ] || usage
out=$1
shift
case "$out" in
    ""|-*) usage ;;
esac

demo_dir=""
files=()
while [ $# -gt 0 ]; do
    case "$1" in
        --demo-dir)
            [ $# -ge 2 ] || usage
            demo_dir=$2
            shift 2
            ;;
        --demo-dir=*)
            demo_dir=${1#--demo-dir=}
            shift
            ;;
        -h|--help) usage ;;
        *)
            files+=("$1")
            shift
            ;;
    esac
done
[ ${#files[@]} -gt 0 ] || usage
for f in "${files[@]}"; do
    if [ ! -f "$f" ] || [ ! -r "$f" ]; then
        die "cannot read $f"
    fi
done

isql=${ISQL_FB:-isql-fb}
gfix=${GFIX:-gfix}
for tool in "$isql" "$gfix"; do
    command -v "$tool" >/dev/null 2>&1 \
        || die "$tool not found (Debian packages firebird3.0-utils and firebird3.0-server-core)"
done

# The engine wants an absolute path; the scripts get absolute folders too.
mkdir -p "$(dirname "$out")"
out_dir=$(cd "$(dirname "$out")" && pwd)
out_abs="$out_dir/$(basename "$out")"
if [ -z "$demo_dir" ]; then
    demo_dir=$out_dir
fi
mkdir -p "$demo_dir"
demo_dir=$(cd "$demo_dir" && pwd)

tmp=$(mktemp -d)
built=0
cleanup() {
    rm -rf "$tmp"
    if [ "$built" -ne 1 ]; then
        rm -f "$out_abs"
    fi
}
trap cleanup EXIT

# Inside SQL literals a quote is doubled; for sed, \ & and | are escaped.
sql_quote() { printf '%s' "$1" | sed "s/'/''/g"; }
demo_sed=$(sql_quote "$demo_dir" | sed -e 's/[\\&|]/\\&/g')

rm -f "$out_abs"
{
    echo "SET SQL DIALECT 3;"
    echo "CREATE DATABASE '$(sql_quote "$out_abs")' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;"
    echo "COMMIT;"
} >"$tmp/create.sql"
"$isql" -q -bail -i "$tmp/create.sql" </dev/null \
    || die "could not create $out_abs"
# Every DDL statement commits; without a flush to disk each time the
# schema loads about four times faster. Forced writes go back on below.
"$gfix" -user SYSDBA -write async "$out_abs" </dev/null \
    || die "could not switch forced writes off on $out_abs"

n=0
for f in "${files[@]}"; do
    n=$((n + 1))
    script="$tmp/$n-$(basename "$f")"
    sed "s|@DEMO_DIR@|$demo_sed|g" "$f" >"$script"
    "$isql" -q -bail -ch UTF8 -user SYSDBA -i "$script" "$out_abs" </dev/null \
        || die "$f failed; no database written"
done

"$gfix" -user SYSDBA -write sync "$out_abs" </dev/null \
    || die "could not switch forced writes on for $out_abs"
chmod 660 "$out_abs"
built=1
