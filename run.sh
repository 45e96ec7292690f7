#!/usr/bin/env bash
# Builds the program and starts it on the embedded demo database. Installs what is missing on Debian.
#
#   ./run.sh            the program as a plain workstation (no consumer notes)
#   ./run.sh --fiscal   also starts the stand-in authority on 127.0.0.1 and a workstation that issues, queries,
#                       cancels and voids consumer notes (NFC-e) of the demo company against it
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

fiscal=0
if [ "${1:-}" = "--fiscal" ]; then
  fiscal=1
  shift
fi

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
if [ "$fiscal" = 0 ]; then
  exec "$bin/VornBrelvin" "$@"
fi

# ---- The fiscal demonstration

# The stand-in's defaults for the demo company: its CNPJ (PARAMETR.CGC of db/demo.sql), the CSC and its id.
cnpj=27491863000165
csc=G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO
id_csc=000001
certs="$demo/autoridade"
nfe="$demo/nfe"
mkdir -p "$certs" "$nfe/xml" "$nfe/pdf" "$nfe/resposta" "$nfe/erros" "$nfe/contingencia"
# The certificate's password is made once and kept readable by its owner only; it is never printed.
if [ ! -s "$certs/senha" ]; then
  (umask 077 && openssl rand -hex 12 > "$certs/senha")
fi
senha=$(cat "$certs/senha")

saida="$certs/autoridade.log"
"$bin/vorn_autoridade" --porta 0 --certificados "$certs" --cnpj "$cnpj" --senha-arquivo "$certs/senha" \
  --csc "$csc" --id-csc "$id_csc" > "$saida" 2>&1 &
autoridade=$!
trap 'kill "$autoridade" 2>/dev/null || true; wait "$autoridade" 2>/dev/null || true' EXIT
url=""
for _ in $(seq 1 300); do
  url=$(sed -n 's/^ *UrlAutoridade=//p' "$saida")
  [ -n "$url" ] && break
  if ! kill -0 "$autoridade" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "The stand-in authority did not start:" >&2
  cat "$saida" >&2
  exit 1
fi
echo "Stand-in authority at $url (certificates in $certs)"

# The company's fiscal configuration, set again on every start (the same values each time). Through a file of
# the owner's only, so that the password shows on no command line; it goes away at once.
sql_quote() { printf '%s' "$1" | sed "s/'/''/g"; }
script=$(umask 077 && mktemp "$certs/config.XXXXXX.sql")
cat > "$script" <<SQL
UPDATE CONFIG_DFE SET
  DFE_CERT_PATH='$(sql_quote "$certs/empresa.pfx")', DFE_CERT_SENHA='$(sql_quote "$senha")',
  NFCE_TOKEN='$csc', NFCE_IDTOKEN='$id_csc', NFCE_AMBIENTE='HOMOLOGACAO',
  NFE_PATH_XML='$(sql_quote "$nfe/xml/")', NFE_PATH_SCHEMAS='$(sql_quote "$bin/schemas/")',
  NFE_PATH_PDF='$(sql_quote "$nfe/pdf/")', DFE_TIMEOUT='$(sql_quote "$nfe/resposta/")',
  NFE_FORMA_EMISSAO='1', NFCE_FORMA_EMISSAO='1', NFCE_USA_MONITOR='N'
WHERE CODIGO=1;
COMMIT;
SQL
if ! isql-fb -q -bail -ch UTF8 -user SYSDBA -i "$script" "$demo/VORN.FDB" </dev/null; then
  rm -f "$script"
  echo "Could not set the fiscal configuration of $demo/VORN.FDB" >&2
  exit 1
fi
rm -f "$script"

# The fiscal workstation reads an INI of its own (the executable's name with ".ini"), so the plain
# workstation's VornBrelvin.ini stays as it was: the same program under a second name, a hard link.
ln -f "$bin/VornBrelvin" "$bin/VornBrelvin-nfce" 2>/dev/null || cp -f "$bin/VornBrelvin" "$bin/VornBrelvin-nfce"
cat > "$bin/VornBrelvin-nfce.ini" <<INI
; Made by run.sh --fiscal on every start. A comment starts with ";" at the start of a line or after a space.
[VORN1]
Database=$demo/VORN.FDB
Porta=3050

[Acesso]
User_Name=sysdba

[Fiscal]
EmiteNFCe=S
UrlAutoridade=$url
CertificadoCA=$certs/ca.pem
PastaErroNFe=$nfe/erros
PastaContingencia=$nfe/contingencia
INI

# Not exec: the authority stops when the program has closed.
"$bin/VornBrelvin-nfce" "$@"
