#include "errosistema.h"

#include <cerrno>

QString textoErroSistema(int codigo)
{
    switch (codigo) {
    case ENOENT:
        return QStringLiteral("Arquivo ou diretório inexistente");
    case EACCES:
    case EPERM:
        return QStringLiteral("Permissão negada");
    case EISDIR:
        return QStringLiteral("É um diretório");
    case ENOTDIR:
        return QStringLiteral("Não é um diretório");
    case ENOSPC:
        return QStringLiteral("Não há espaço disponível no dispositivo");
    case EROFS:
        return QStringLiteral("Sistema de arquivos somente para leitura");
    case ENAMETOOLONG:
        return QStringLiteral("Nome de arquivo muito longo");
    case EBUSY:
        return QStringLiteral("Dispositivo ou recurso está ocupado");
    case EIO:
        return QStringLiteral("Erro de entrada/saída");
    case ENODEV:
    case ENXIO:
        return QStringLiteral("Dispositivo não encontrado ou desconectado");
    case EAGAIN:
        return QStringLiteral("Recurso temporariamente indisponível");
    case EPIPE:
        return QStringLiteral("A conexão foi fechada pelo outro lado");
    case ECONNREFUSED:
        return QStringLiteral("Conexão recusada");
    case ECONNRESET:
        return QStringLiteral("Conexão reiniciada pelo outro lado");
    case ETIMEDOUT:
        return QStringLiteral("Tempo de conexão esgotado");
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QStringLiteral("Endereço inalcançável pela rede");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Arquivos abertos demais");
    case EINVAL:
        return QStringLiteral("Argumento inválido");
    case ELOOP:
        return QStringLiteral("Número excessivo de links simbólicos");
    default:
        return QStringLiteral("erro %1 do sistema").arg(codigo);
    }
}
