#include "diario.h"

#include "clock.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <mutex>

namespace {
const QString kMascara = QStringLiteral("******");

struct Estado
{
    std::mutex mutex;
    QString pasta;
    QStringList segredos;
    // The day whose old files were last cleared: clearing runs once per day and folder.
    QDate limpo;
};

Estado &estado()
{
    static Estado e;
    return e;
}

QString nomeDoTipo(Diario::Tipo tipo)
{
    switch (tipo) {
    case Diario::Tipo::Erro:
        return QStringLiteral("erro");
    case Diario::Tipo::Conexao:
        return QStringLiteral("conexao");
    case Diario::Tipo::Fiscal:
        return QStringLiteral("fiscal");
    }
    return QString();
}

// Files of the log older than the days kept; named by their day, so a copied or touched file goes by its
// name, not by its time stamp.
void limpaAntigos(const QString &pasta, const QDate &hoje)
{
    static const QRegularExpression nome(QStringLiteral("^vorn-(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    const QDate primeiro = hoje.addDays(-(Diario::kDiasGuardados - 1));
    const QStringList arquivos = QDir(pasta).entryList({QStringLiteral("vorn-*.log")}, QDir::Files);
    for (const QString &arquivo : arquivos) {
        const QRegularExpressionMatch m = nome.match(arquivo);
        if (!m.hasMatch()) continue;
        const QDate dia = QDate::fromString(m.captured(1), Qt::ISODate);
        if (dia.isValid() && dia < primeiro) QFile::remove(QDir(pasta).filePath(arquivo));
    }
}
} // namespace

namespace Diario {

void configurar(const QString &novaPasta)
{
    Estado &e = estado();
    std::lock_guard lock(e.mutex);
    e.pasta = novaPasta.trimmed();
    e.limpo = QDate();
}

QString pasta()
{
    Estado &e = estado();
    std::lock_guard lock(e.mutex);
    return e.pasta;
}

QString pastaPadrao()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/log");
}

QString pastaDoIni(const QString &arquivoIni)
{
    const QString p =
        TIniFile(arquivoIni).readString(QStringLiteral("Pastas"), QStringLiteral("Log")).trimmed();
    return p.isEmpty() ? pastaPadrao() : p;
}

QString arquivoDoDia(const QDate &dia)
{
    return QStringLiteral("vorn-%1.log").arg(dia.toString(Qt::ISODate));
}

void segredo(const QString &valor)
{
    // A very short value would mask ordinary words and numbers all over the log.
    if (valor.size() < 3) return;
    Estado &e = estado();
    std::lock_guard lock(e.mutex);
    if (!e.segredos.contains(valor)) e.segredos << valor;
}

QString semSegredos(QString texto)
{
    {
        Estado &e = estado();
        std::lock_guard lock(e.mutex);
        for (const QString &s : std::as_const(e.segredos))
            texto.replace(s, kMascara);
    }
    static const QRegularExpression pem(
        QStringLiteral("-----BEGIN [A-Z0-9 ]+-----.*?(-----END [A-Z0-9 ]+-----|$)"),
        QRegularExpression::DotMatchesEverythingOption);
    texto.replace(pem, QStringLiteral("[certificado omitido]"));
    static const QRegularExpression xml(QStringLiteral("<((?:\\w+:)?X509Certificate)>.*?(</\\1>|$)"),
                                        QRegularExpression::DotMatchesEverythingOption);
    texto.replace(xml, QStringLiteral("<\\1>[certificado omitido]</\\1>"));
    // "Senha: x", "password=x", "PWD=x;" and the like, up to a blank, a ";" or a quote.
    static const QRegularExpression chave(
        QStringLiteral("\\b(senha|password|passwd|pwd|isc_password|csc|token)(\\s*[=:]\\s*)[^\\s;,'\"&]+"),
        QRegularExpression::CaseInsensitiveOption);
    texto.replace(chave, QStringLiteral("\\1\\2") + kMascara);
    // "scheme://user:senha@host".
    static const QRegularExpression url(QStringLiteral("(\\w+://[^/\\s:@]+:)[^/\\s@]+@"));
    texto.replace(url, QStringLiteral("\\1") + kMascara + u'@');
    return texto;
}

void escrever(Tipo tipo, const QString &texto)
{
    Estado &e = estado();
    QString pasta;
    {
        std::lock_guard lock(e.mutex);
        pasta = e.pasta;
    }
    if (pasta.isEmpty()) return;
    const QDateTime agora = appClock().now();
    QString linha = semSegredos(texto);
    linha.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    linha.replace(u'\n', QStringLiteral(" | "));
    linha.replace(u'\r', QStringLiteral(" | "));
    linha = agora.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u' ' + nomeDoTipo(tipo) + u' ' + linha +
            u'\n';

    std::lock_guard lock(e.mutex);
    if (e.pasta != pasta) return; // moved while the line was made: it belongs to nobody now
    if (e.limpo != agora.date()) {
        QDir().mkpath(pasta);
        limpaAntigos(pasta, agora.date());
        e.limpo = agora.date();
    }
    // Opened for each line: another copy of the program on this account appends to the same day's file, and
    // a file removed by hand comes back on the next line.
    QFile arquivo(QDir(pasta).filePath(arquivoDoDia(agora.date())));
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    arquivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    arquivo.write(linha.toUtf8());
}

} // namespace Diario
