#!/usr/bin/env bash
# Online backup of the company's database with gbak, while the workstations keep recording: gbak reads one
# snapshot of the database, so the copy holds every sale committed before it started and none half-written.
# Each copy is checked by restoring it into a scratch file and validating every page of that file; a copy
# that fails the check is not kept under a backup's name. Older copies than the days kept are removed only
# after a good copy of today exists. One line per run goes to the log file (and to the standard output, which
# the systemd journal keeps).
#
#   scripts/backup.sh [--config ARQUIVO]
#
# Settings, from the file (default /etc/vorn/backup.conf, lines KEY=value) or from the environment (which
# wins), all optional:
#   BANCO=localhost:/var/lib/vorn/EMPRESA.FDB    the database, through the server
#   PASTA=/var/backups/vorn                      where the copies go
#   DIAS=7                                       days of copies kept
#   USUARIO=SYSDBA                               account that reads the whole database
#   ARQUIVO_SENHA=/etc/firebird/3.0/SYSDBA.password   its password: a line ISC_PASSWORD=... or the password alone
#   PAPEL=                                       role of the account (RDB$ADMIN for an account that is not the owner)
#   LOG=/var/log/vorn/backup.log                 one line per run
set -uo pipefail

prog=$(basename "$0")
config=/etc/vorn/backup.conf
while [ $# -gt 0 ]; do
  case "$1" in
    --config) [ $# -ge 2 ] || { echo "Uso: $prog [--config ARQUIVO]" >&2; exit 2; }; config=$2; shift 2 ;;
    -h|--help)
      cat <<'AJUDA'
Uso: backup.sh [--config ARQUIVO]
Cópia de segurança do banco com o gbak, feita com as estações trabalhando, conferida por uma
restauração em um arquivo temporário; uma linha por execução no arquivo de LOG.
Configuração (padrão /etc/vorn/backup.conf, linhas CHAVE=valor; o ambiente tem precedência):
  BANCO=localhost:/var/lib/vorn/EMPRESA.FDB          o banco, pelo servidor
  PASTA=/var/backups/vorn                            onde ficam as cópias
  DIAS=7                                             dias de cópias guardadas
  USUARIO=SYSDBA                                     conta que lê o banco inteiro
  ARQUIVO_SENHA=/etc/firebird/3.0/SYSDBA.password    a senha: ISC_PASSWORD=... ou só a senha
  PAPEL=                                             papel da conta (RDB$ADMIN se não for o dono)
  LOG=/var/log/vorn/backup.log                       uma linha por execução
AJUDA
      exit 0 ;;
    *) echo "Uso: $prog [--config ARQUIVO]" >&2; exit 2 ;;
  esac
done

# The file is read, not run: only the known keys count, and the environment wins over it.
declare -A conf=()
if [ -f "$config" ]; then
  while IFS= read -r linha || [ -n "$linha" ]; do
    linha=${linha%$'\r'}
    [[ "$linha" =~ ^[[:space:]]*([A-Z_]+)[[:space:]]*=(.*)$ ]] || continue
    conf[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  done <"$config"
fi
valor() { # KEY default
  local env=${!1-}
  if [ -n "$env" ]; then printf '%s' "$env"; elif [ -n "${conf[$1]-}" ]; then printf '%s' "${conf[$1]}"; else printf '%s' "$2"; fi
}
banco=$(valor BANCO localhost:/var/lib/vorn/EMPRESA.FDB)
pasta=$(valor PASTA /var/backups/vorn)
dias=$(valor DIAS 7)
usuario=$(valor USUARIO SYSDBA)
arquivo_senha=$(valor ARQUIVO_SENHA /etc/firebird/3.0/SYSDBA.password)
papel=$(valor PAPEL "")
log=$(valor LOG /var/log/vorn/backup.log)

inicio=$(date +%s)
registra() {
  local linha
  linha="$(date '+%Y-%m-%d %H:%M:%S') $*"
  mkdir -p "$(dirname "$log")" 2>/dev/null
  echo "$linha" >>"$log" 2>/dev/null || echo "$prog: não foi possível escrever em $log" >&2
  echo "$linha"
}
tmp=""
# A run stopped half-way (the machine shut down, the timer's service stopped) leaves no scratch files behind.
trap '[ -z "$tmp" ] || rm -rf "$tmp"' EXIT
# Firebird's tools speak English: the usual causes are told in Portuguese, anything else as the tool said it.
motivo() {
  local texto
  texto=$(printf '%s' "$1" | tr '\n' ' ')
  case "$texto" in
    *"user name and password are not defined"*) echo "usuário ou senha recusados pelo servidor" ;;
    *"Unable to complete network request"*|*"Connection refused"*)
      echo "o servidor do banco de dados não respondeu (serviço parado ou rede)" ;;
    *"No such file or directory"*|*"I/O error"*) echo "arquivo do banco não encontrado ou sem acesso" ;;
    *"no permission"*) echo "a conta não pode ler o banco inteiro (use a SYSDBA, o dono ou PAPEL=RDB\$ADMIN)" ;;
    *"No space left"*|*"ERROR:Write error"*) echo "sem espaço em disco para a cópia" ;;
    *) echo "erro do Firebird: $texto" ;;
  esac
}
falha() {
  registra "FALHA $banco: $* ($(($(date +%s) - inicio)) s)"
  [ -z "$tmp" ] || rm -rf "$tmp"
  exit 1
}

[[ "$dias" =~ ^[1-9][0-9]*$ ]] || falha "DIAS deve ser um número de dias (1 ou mais), não \"$dias\""
for ferramenta in gbak gfix isql-fb; do
  command -v "$ferramenta" >/dev/null 2>&1 || falha "$ferramenta não encontrado (pacote firebird3.0-utils)"
done
[ -r "$arquivo_senha" ] || falha "não foi possível ler a senha em $arquivo_senha"
senha=$(sed -n 's/^ISC_PASSWORD=//p' "$arquivo_senha" | tr -d '"')
[ -n "$senha" ] || senha=$(head -n 1 "$arquivo_senha")
[ -n "$senha" ] || falha "$arquivo_senha não tem senha"
# gbak and isql take the account from the environment: the password never shows on a command line.
export ISC_USER=$usuario ISC_PASSWORD=$senha
papel_args=()
[ -z "$papel" ] || papel_args=(-role "$papel")

if [ ! -d "$pasta" ]; then
  # The copies hold the whole company: a folder made here is closed to other users.
  mkdir -p "$pasta" && chmod 750 "$pasta" || falha "não foi possível criar a pasta $pasta"
fi
nome=$(basename "${banco##*:}")
nome=${nome%.*}
destino="$pasta/$nome-$(date +%Y-%m-%d-%H%M%S).fbk"
tmp=$(mktemp -d "$pasta/.verificacao.XXXXXX") || falha "não foi possível criar uma pasta temporária em $pasta"
parcial="$tmp/copia.fbk"

# -g: no garbage collection while reading, so the backup does not slow down the workstations' work.
if ! saida=$(gbak -b -g "${papel_args[@]}" "$banco" "$parcial" 2>&1); then
  falha "cópia não feita: $(motivo "$saida")"
fi

# The check: restored into a scratch file by the embedded engine (no server, no account), then every page
# of that file read by gfix's validation; and the sales counted, for the log.
verifica="$tmp/verifica.fdb"
if ! saida=$(env -u ISC_USER -u ISC_PASSWORD gbak -c "$parcial" "$verifica" -user SYSDBA 2>&1); then
  falha "a cópia não pôde ser restaurada: $(motivo "$saida")"
fi
if ! saida=$(env -u ISC_USER -u ISC_PASSWORD gfix -v -full -n -user SYSDBA "$verifica" 2>&1) || [ -n "$saida" ]; then
  falha "a cópia restaurada tem erros: $(motivo "$saida")"
fi
tabelas=$(echo "SELECT COUNT(*) FROM RDB\$RELATIONS WHERE COALESCE(RDB\$SYSTEM_FLAG, 0) = 0;" \
  | env -u ISC_USER -u ISC_PASSWORD isql-fb -q -user SYSDBA "$verifica" 2>&1 | awk 'NF == 1 && $1 ~ /^[0-9]+$/ {print $1}')
[ -n "$tabelas" ] || falha "a cópia restaurada não pôde ser lida"
vendas=$(echo "SELECT COUNT(*) FROM VENDAS;" \
  | env -u ISC_USER -u ISC_PASSWORD isql-fb -q -user SYSDBA "$verifica" 2>/dev/null | awk 'NF == 1 && $1 ~ /^[0-9]+$/ {print $1}')

mv "$parcial" "$destino" || falha "não foi possível gravar $destino"
chmod 640 "$destino"
rm -rf "$tmp"
tmp=""

# Only now, with a checked copy of today in place, the old ones go.
removidas=0
while IFS= read -r -d '' velha; do
  rm -f "$velha" && removidas=$((removidas + 1))
done < <(find "$pasta" -maxdepth 1 -type f -name "$nome-*.fbk" -mmin +$((dias * 1440)) -print0)

tamanho=$(stat -c %s "$destino")
registra "OK $destino $tamanho bytes, restaurada e verificada: $tabelas tabelas, ${vendas:-0} vendas;" \
  "$removidas cópia(s) com mais de $dias dia(s) removida(s) ($(($(date +%s) - inicio)) s)"
