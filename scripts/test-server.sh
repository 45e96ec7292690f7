# Starts (or reuses) the local Firebird server for tests and exports VORN_TEST_FB_*. Sourced by test.sh.

# One password per machine and account, kept where only its owner reads it, so that test runs side by side
# do not change it under each other.
test_account_password() {
  if [ ! -s "$1" ]; then
    (umask 077; head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20 > "$1")
  fi
  cat "$1"
}

start_test_server() {
  local secdb=/var/lib/firebird/3.0/system/security3.fdb
  export VORN_TEST_FB_HOST=127.0.0.1
  export VORN_TEST_FB_PORT=3050
  export VORN_TEST_FB_USER=VORN_TEST
  export VORN_TEST_FB_DIR=/tmp/vorn-fbtest
  as_root mkdir -p "$VORN_TEST_FB_DIR"
  as_root chmod 1777 "$VORN_TEST_FB_DIR"
  VORN_TEST_FB_PASSWORD=$(test_account_password "$VORN_TEST_FB_DIR/.test-account")
  export VORN_TEST_FB_PASSWORD
  # A second account, as a restaurant makes for a workstation: it gets the rights on the tables and nothing
  # more, to show that the schema needs no other.
  export VORN_TEST_FB_STATION_USER=VORN_TEST_ESTACAO
  VORN_TEST_FB_STATION_PASSWORD=$(test_account_password "$VORN_TEST_FB_DIR/.station-account")
  export VORN_TEST_FB_STATION_PASSWORD
  as_root find "$VORN_TEST_FB_DIR" -name '*.fdb' -mmin +60 -delete 2>/dev/null || true

  local sql="CREATE OR ALTER USER $VORN_TEST_FB_USER PASSWORD '$VORN_TEST_FB_PASSWORD' USING PLUGIN Srp;
CREATE OR ALTER USER $VORN_TEST_FB_STATION_USER PASSWORD '$VORN_TEST_FB_STATION_PASSWORD' USING PLUGIN Srp; COMMIT;"
  if ! pgrep -x firebird >/dev/null; then
    # Not served yet: the security database can be written directly.
    echo "$sql" | as_root isql-fb -q -user SYSDBA "$secdb" >/dev/null
    as_root su -s /bin/sh firebird -c "/usr/sbin/firebird >/dev/null 2>&1 &"
  else
    # Served already: the security database takes no remote attachment, so the account is made through a
    # scratch database of our own, as SYSDBA with the password the package generated.
    local scratch="$VORN_TEST_FB_DIR/admin.fdb" syspw
    if [ ! -f "$scratch" ]; then
      echo "CREATE DATABASE '$scratch' USER 'SYSDBA';" | as_root isql-fb -q >/dev/null
      as_root chmod 666 "$scratch"
    fi
    syspw=$(as_root sed -n 's/^ISC_PASSWORD=//p' /etc/firebird/3.0/SYSDBA.password | tr -d '"')
    echo "$sql" | ISC_USER=SYSDBA ISC_PASSWORD="$syspw" isql-fb -q "127.0.0.1:$scratch" >/dev/null
  fi
  local i
  for i in $(seq 1 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then return 0; fi
    sleep 0.2
  done
  echo "The Firebird server for tests did not start; the tests that need it will fail." >&2
}
