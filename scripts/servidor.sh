#!/usr/bin/env bash
# Makes this Debian machine the restaurant's database server: installs the Firebird 3 server, creates the
# company's database from db/schema.sql (or takes the back office's existing file), gives a workstations'
# account the rights on the tables and prints the INI lines every workstation needs. Run it as root; run it
# again to add another account or after the back office adds tables (the rights are given again).
#
#   scripts/servidor.sh [--banco ARQUIVO] [--existente] [--demo] [--usuario NOME] [--senhas PASTA]
#                       [--somente-local]
#
#   --banco ARQUIVO   the company's database (default /var/lib/vorn/EMPRESA.FDB); created when missing
#   --existente       the file given with --banco is the back office's: it must exist and is used as it is
#   --demo            a new database gets the demo company (db/demo.sql)
#   --usuario NOME    the workstations' account (default ESTACAO)
#   --senhas PASTA    where the account's password file is kept (default /etc/vorn)
#   --somente-local   leave the server listening on this machine only (the default listens on the network)
set -euo pipefail
source "$(dirname "$0")/common.sh"

prog=$(basename "$0")
die() {
  echo "$prog: $*" >&2
  exit 1
}
usage() {
  cat >&2 <<'AJUDA'
Uso: scripts/servidor.sh [--banco ARQUIVO] [--existente] [--demo] [--usuario NOME] [--senhas PASTA]
                         [--somente-local]
Prepara esta máquina como servidor do banco de dados do restaurante (execute como root).
  --banco ARQUIVO   banco da empresa (padrão /var/lib/vorn/EMPRESA.FDB); criado quando não existe
  --existente       o arquivo de --banco é o da retaguarda: precisa existir e é usado como está
  --demo            um banco novo recebe a empresa de demonstração
  --usuario NOME    conta das estações (padrão ESTACAO)
  --senhas PASTA    pasta do arquivo da senha da conta (padrão /etc/vorn)
  --somente-local   o servidor atende só esta máquina (o padrão atende a rede)
AJUDA
  exit 2
}

banco=/var/lib/vorn/EMPRESA.FDB
existente=0
demo=0
usuario=ESTACAO
senhas=/etc/vorn
rede=1
while [ $# -gt 0 ]; do
  case "$1" in
    --banco) [ $# -ge 2 ] || usage; banco=$2; shift 2 ;;
    --existente) existente=1; shift ;;
    --demo) demo=1; shift ;;
    --usuario) [ $# -ge 2 ] || usage; usuario=$2; shift 2 ;;
    --senhas) [ $# -ge 2 ] || usage; senhas=$2; shift 2 ;;
    --somente-local) rede=0; shift ;;
    -h|--help) usage ;;
    *) usage ;;
  esac
done
[ "$(id -u)" = 0 ] || die "execute como root (sudo $0 ...)"
# The name goes into SQL: letters, digits and "_" only, as Firebird's plain names.
[[ "$usuario" =~ ^[A-Za-z][A-Za-z0-9_]{0,30}$ ]] || die "nome da conta: só letras, dígitos e _, até 31"
usuario=${usuario^^}
[ "$usuario" != SYSDBA ] || die "as estações usam uma conta própria, não a SYSDBA"
case "$banco" in
  /*) ;;
  *) die "--banco pede um caminho absoluto" ;;
esac

VORN_PACKAGES=(firebird3.0-server firebird3.0-server-core firebird3.0-utils)
install_missing

conf=/etc/firebird/3.0/firebird.conf
syspw_file=/etc/firebird/3.0/SYSDBA.password
sql_quote() { printf '%s' "$1" | sed "s/'/''/g"; }

# ---- The server listens on the network (Debian's package listens on this machine only).
mudou=0
if [ "$rede" = 1 ] && grep -Eq '^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*[^[:space:]]' "$conf"; then
  sed -i -E 's/^([[:space:]]*RemoteBindAddress[[:space:]]*=).*/\1/' "$conf"
  mudou=1
fi

servidor_rodando() { pgrep -x firebird >/dev/null; }
if [ -d /run/systemd/system ]; then
  systemctl enable firebird3.0 >/dev/null 2>&1 || true
  if [ "$mudou" = 1 ] || ! servidor_rodando; then systemctl restart firebird3.0; fi
else
  # No systemd (a container): the server is started by hand, as its own user.
  if [ "$mudou" = 1 ] && servidor_rodando; then
    echo "$prog: reinicie o servidor Firebird para que ele atenda pela rede." >&2
  fi
  servidor_rodando || su -s /bin/sh firebird -c "/usr/sbin/firebird >/dev/null 2>&1 &"
fi
for _ in $(seq 1 50); do
  if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then break; fi
  sleep 0.2
done
(exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null || die "o servidor Firebird não responde na porta 3050"

# SYSDBA's password, made by the package, goes to isql through the environment, never on a command line.
syspw=$(sed -n 's/^ISC_PASSWORD=//p' "$syspw_file" | tr -d '"')
[ -n "$syspw" ] || die "sem a senha da SYSDBA em $syspw_file"
isql_servidor() {
  ISC_USER=SYSDBA ISC_PASSWORD="$syspw" isql-fb -q -bail -ch UTF8 "localhost:$banco"
}

# ---- The company's database.
if [ "$existente" = 1 ]; then
  [ -f "$banco" ] || die "$banco não existe"
elif [ ! -f "$banco" ]; then
  scripts=("$VORN_ROOT/db/schema.sql")
  [ "$demo" = 0 ] || scripts+=("$VORN_ROOT/db/demo.sql")
  mkdir -p "$(dirname "$banco")"
  bash "$VORN_ROOT/db/build-db.sh" "$banco" --demo-dir "$(dirname "$banco")/demo" "${scripts[@]}"
  echo "Banco de dados criado: $banco"
fi
chown firebird:firebird "$banco"
chmod 660 "$banco"

# A back office's file may lack the procedure that gives a workstation its rights: it gets the schema's own.
if ! echo "SELECT 1 FROM RDB\$PROCEDURES WHERE RDB\$PROCEDURE_NAME = 'CONCEDE_ESTACAO';" \
  | isql_servidor | grep -qw 1; then
  {
    echo "SET TERM ^ ;"
    sed -n '/^CREATE PROCEDURE CONCEDE_ESTACAO/,/^END^/p' "$VORN_ROOT/db/schema.sql"
    echo "SET TERM ; ^"
    echo "COMMIT;"
  } | isql_servidor
fi

# A back office's file may also lack what this program adds for speed: the index of the day's stock cards and
# the marks that keep the fragment searches current. Both come from the schema itself.
tem() { echo "$1" | isql_servidor | grep -qw 1; }
if ! tem "SELECT 1 FROM RDB\$INDICES WHERE RDB\$INDEX_NAME = 'IX_FICHAEST_DATA_SEQ_DESC';"; then
  { grep '^CREATE DESCENDING INDEX IX_FICHAEST_DATA_SEQ_DESC ' "$VORN_ROOT/db/schema.sql"; echo "COMMIT;"; } \
    | isql_servidor
fi
if ! tem "SELECT 1 FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'ALTERACAO_BUSCA';"; then
  sed -n '/^\/\* The fragment searches/,$p' "$VORN_ROOT/db/schema.sql" | isql_servidor
fi

# ---- The workstations' account, with a password of its own kept where only root reads it.
mkdir -p "$senhas"
chmod 755 "$senhas"
arquivo_senha="$senhas/${usuario,,}.password"
if [ ! -s "$arquivo_senha" ]; then
  (umask 077; head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24 >"$arquivo_senha")
fi
senha=$(cat "$arquivo_senha")
{
  echo "CREATE OR ALTER USER $usuario PASSWORD '$(sql_quote "$senha")' USING PLUGIN Srp;"
  echo "COMMIT;"
  echo "EXECUTE PROCEDURE CONCEDE_ESTACAO('$usuario');"
  echo "COMMIT;"
} | isql_servidor

host=$(hostname -I 2>/dev/null | awk '{print $1}')
[ "$rede" = 1 ] && [ -n "$host" ] || host=localhost
cat <<EOF

Servidor pronto. Em cada estação, copie o arquivo da senha e deixe-o legível somente pelo usuário que
usa o programa (aqui, o usuário "caixa"):

  scp root@$host:$arquivo_senha /etc/vorn/db.password
  chown caixa /etc/vorn/db.password && chmod 600 /etc/vorn/db.password

e ponha estas linhas no VornBrelvin.ini da estação (/etc/vorn-brelvin/VornBrelvin.ini):

[VORN1]
Database=$host:$banco
Porta=3050

[Acesso]
User_Name=$usuario
PasswordFile=/etc/vorn/db.password
EOF
