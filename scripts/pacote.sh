#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian and tries it: installed on this machine (no chroot or
# container can be made here without downloading a system), started from its menu entry under Xvfb as a user
# with an empty home, and photographed. Slow; not run by CI.
#
#   scripts/pacote.sh [--manter]     --manter leaves the package installed afterwards
#
# Prints the lintian report and the result of the start; the package, the report and the screenshot stay in
# build/pacote/.
set -euo pipefail
source "$(dirname "$0")/common.sh"

manter=0
[ "${1:-}" != "--manter" ] || manter=1

# What only the package check needs, on top of what the build needs.
VORN_PACKAGES+=(dpkg-dev lintian xvfb xauth x11-utils imagemagick desktop-file-utils)
install_missing

# The developer's build folder, without making the installation wait for every test program.
cmake -S "$VORN_ROOT" -B "$VORN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${VORN_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
alvos=(VornBrelvin vorn_pacote_docs)
if ninja -C "$VORN_BUILD" -t targets all 2>/dev/null | grep -q '^VornBrelvin-pedidos:'; then
  alvos+=(VornBrelvin-pedidos)
fi
cmake --build "$VORN_BUILD" -j "$(nproc)" --target "${alvos[@]}"

saida="$VORN_BUILD/pacote"
mkdir -p "$saida"
rm -f "$VORN_BUILD"/vorn-brelvin_*.deb
(cd "$VORN_BUILD" && cpack -G DEB >/dev/null)
deb=$(ls "$VORN_BUILD"/vorn-brelvin_*.deb)
cp -f "$deb" "$saida/"
deb="$saida/$(basename "$deb")"
echo "Pacote: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo
echo "== lintian"
lintian --info --display-info --tag-display-limit 0 "$deb" >"$saida/lintian.txt" 2>&1 || true
if [ -s "$saida/lintian.txt" ]; then cat "$saida/lintian.txt"; else echo "(nada a relatar)"; fi

echo
echo "== instalação nesta máquina"
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
desktop-file-validate /usr/share/applications/vorn-brelvin.desktop && echo "entrada do menu válida"
for unidade in /lib/systemd/system/vorn-brelvin-*; do
  nome=$(basename "$unidade")
  if ls /etc/systemd/system/*.wants/"$nome" >/dev/null 2>&1; then
    echo "FALHA: $nome está habilitada" >&2
    exit 1
  fi
  echo "$nome instalada, desabilitada"
done
vorn-brelvin --help >/dev/null && echo "vorn-brelvin --help: ok"
/usr/lib/vorn-brelvin/VornBrelvin --help >/dev/null && echo "VornBrelvin --help: ok"
/usr/share/vorn-brelvin/scripts/backup.sh --help >/dev/null && echo "backup.sh --help: ok"

# The menu entry's command (on a display number of its own: other programs of this machine may run an Xvfb), as the desktop would run it, for a user that never ran the program.
comando=$(sed -n 's/^Exec=//p' /usr/share/applications/vorn-brelvin.desktop)
casa=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
foto="$saida/inicio.png"
rm -f "$foto"
cat >"$casa/inicia.sh" <<EOF
#!/bin/sh
$comando >"$casa/programa.log" 2>&1 &
programa=\$!
for i in \$(seq 1 600); do
  if xwininfo -root -tree 2>/dev/null | grep -qi '"[^"]*brelvin'; then break; fi
  kill -0 \$programa 2>/dev/null || break
  sleep 0.1
done
sleep 2
import -window root "$foto" 2>/dev/null || true
xwininfo -root -tree 2>/dev/null | grep -io '"[^"]*brelvin[^"]*"' | sort -u >"$casa/janelas.txt" || true
if kill -0 \$programa 2>/dev/null; then echo vivo; kill \$programa; wait \$programa 2>/dev/null; else echo morto; fi
EOF
chmod +x "$casa/inicia.sh"
estado=$(HOME="$casa" XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME= VORN_INI= \
  xvfb-run -a -n $((100 + RANDOM % 400)) -s "-screen 0 1280x800x24" "$casa/inicia.sh")
echo "Programa iniciado pelo menu: $estado"
echo "Janelas: $(tr '\n' ' ' <"$casa/janelas.txt")"
if [ -f "$casa/.local/share/vorn-brelvin/demo/VORN.FDB" ]; then
  echo "Banco de demonstração criado em ~/.local/share/vorn-brelvin/demo/VORN.FDB"
fi
[ ! -s "$casa/programa.log" ] || { echo "Saída do programa:"; cat "$casa/programa.log"; }
[ -f "$foto" ] && echo "Tela: $foto"
rm -rf "$casa" "$runtime"

if [ "$manter" = 0 ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vorn-brelvin >/dev/null
  echo "Pacote removido."
fi
[ "$estado" = vivo ]
