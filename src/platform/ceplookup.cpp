/*
 * Turns a typed postal code into an address through one blocking web request. consulta checks the
 * digits, builds the address, waits in a local event loop and sorts out transport failures; only a
 * good answer reaches leResposta, which reads the JSON. Failures go through falha, which stores
 * the user's message beside the returned result.
 */
#include "ceplookup.h"

#include "inifile.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

QString soDigitos(const QString &texto)
{
    QString r;
    // Compares with ASCII digits only, so "01310-100" becomes "01310100" and digits of other
    // scripts are dropped.
    for (const QChar c : texto)
        if (c >= u'0' && c <= u'9') r += c;
    return r;
}

QString cepFormatado(const QString &digitos)
{
    return digitos.left(5) + u'-' + digitos.mid(5);
}

// A JSON value as text: services send the municipality code as a string or as a number.
QString texto(const QJsonObject &o, const char *campo)
{
    const QJsonValue v = o.value(QLatin1String(campo));
    // Going through an integer keeps all the digits: 3550308 as a plain double would print as
    // "3.55031e+06".
    if (v.isDouble()) return QString::number(static_cast<qint64>(v.toDouble()));
    return v.toString().trimmed();
}

bool marcaErro(const QJsonObject &o)
{
    const QJsonValue v = o.value(QLatin1String("erro"));
    // toBool is false for a string and toString is empty for a boolean, so both forms need their
    // own test.
    return v.toBool() || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

const QString kDigiteEndereco = QStringLiteral(" Digite o endereço.");

} // namespace

QString TConsultaCep::urlPadrao()
{
    return QStringLiteral("https://viacep.com.br/ws/{cep}/json/");
}

QString TConsultaCep::urlDoIni(const QString &arquivoIni)
{
    const QString url =
        TIniFile(arquivoIni).readString(QStringLiteral("CEP"), QStringLiteral("Url")).trimmed();
    return url.isEmpty() ? urlPadrao() : url;
}

bool TConsultaCep::formatoValido(const QString &cep)
{
    return soDigitos(cep).size() == 8;
}

QString TConsultaCep::mensagemCepInvalido()
{
    return QStringLiteral("CEP inválido: digite os 8 números do CEP.");
}

TConsultaCep::TConsultaCep(QString url, int esperaMs) : m_url(std::move(url)), m_esperaMs(esperaMs) {}

TConsultaCep::Resultado TConsultaCep::falha(Resultado r, const QString &mensagem)
{
    m_mensagem = mensagem;
    return r;
}

TConsultaCep::Resultado TConsultaCep::consulta(const QString &cep)
{
    // Cleared first, so the message stays empty after a success. The stored address is not
    // cleared: after a failure it is still the one found earlier.
    m_mensagem.clear();
    const QString digitos = soDigitos(cep);
    if (!formatoValido(digitos)) return falha(CepInvalido, mensagemCepInvalido());

    QString endereco = m_url;
    if (endereco.contains(QLatin1String("{cep}")))
        endereco.replace(QLatin1String("{cep}"), digitos);
    else
        endereco += digitos;
    const QUrl url(endereco);
    // Checked before any request is made, so a mistyped setting gets its own message instead of a
    // connection failure.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return falha(ErroServico, QStringLiteral("Endereço do serviço de CEP inválido: ") + m_url + u'.' +
                                      kDigiteEndereco);

    QNetworkAccessManager rede;
    QNetworkRequest pedido(url);
    pedido.setRawHeader("Accept", "application/json");
    // Redirects are followed, except from https down to http.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // Override cursors exist only in a GUI application; under a plain QCoreApplication this step
    // is skipped.
    const bool comCursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (comCursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QNetworkReply *resposta = rede.get(pedido);
    QEventLoop espera;
    QTimer limite;
    limite.setSingleShot(true);
    bool expirou = false;
    // The whole answer must arrive in time: a service that dribbles its answer is as good as silent.
    QObject::connect(&limite, &QTimer::timeout, &espera, [&] {
        // abort makes the reply emit finished, which ends the loop; the flag is what later tells
        // this apart from other network errors.
        expirou = true;
        resposta->abort();
    });
    QObject::connect(resposta, &QNetworkReply::finished, &espera, &QEventLoop::quit);
    limite.start(m_esperaMs);
    // A reply already finished will not signal again, so entering the loop then would wait for the
    // whole limit.
    if (!resposta->isFinished()) espera.exec(QEventLoop::ExcludeUserInputEvents);
    limite.stop();
    if (comCursor) QGuiApplication::restoreOverrideCursor();

    // Everything needed is copied out before the reply is deleted.
    const QVariant status = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError erro = resposta->error();
    const QString textoErro = resposta->errorString();
    const QByteArray corpo = erro == QNetworkReply::NoError ? resposta->readAll() : QByteArray();
    delete resposta;

    // Tested first because the abort also leaves a network error, and a status may already have
    // arrived. Seconds round up: 1500 ms is shown as 2 s.
    if (expirou)
        return falha(
            SemResposta,
            QStringLiteral("O serviço de CEP não respondeu em %1 s.").arg((m_esperaMs + 999) / 1000) +
                kDigiteEndereco);
    // Must come before the network error test: Qt reports a 404 as an error too, and it would be
    // told as a lost connection.
    if (status.isValid()) {
        const int codigo = status.toInt();
        if (codigo == 404)
            return falha(NaoEncontrado, QStringLiteral("CEP %1 não encontrado.").arg(cepFormatado(digitos)) +
                                            kDigiteEndereco);
        if (codigo < 200 || codigo > 299)
            return falha(ErroServico,
                         QStringLiteral("O serviço de CEP respondeu com erro (HTTP %1).").arg(codigo) +
                             kDigiteEndereco);
    }
    if (erro != QNetworkReply::NoError)
        return falha(SemResposta,
                     QStringLiteral("Não foi possível consultar o CEP: sem conexão com o serviço (%1).")
                             .arg(textoErro) +
                         kDigiteEndereco);
    return leResposta(corpo, digitos);
}

TConsultaCep::Resultado TConsultaCep::leResposta(const QByteArray &corpo, const QString &cep)
{
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &erro);
    const QString naoEncontrado =
        QStringLiteral("CEP %1 não encontrado.").arg(cepFormatado(cep)) + kDigiteEndereco;
    QJsonObject o;
    if (doc.isObject()) {
        o = doc.object();
    } else if (doc.isArray()) {
        const QJsonArray lista = doc.array();
        if (lista.isEmpty()) return falha(NaoEncontrado, naoEncontrado);
        // A last element that is not an object becomes an empty one and ends as not found below.
        o = lista.last().toObject();
    } else {
        return falha(ErroServico, QStringLiteral("O serviço de CEP deu uma resposta que não se pode ler.") +
                                      kDigiteEndereco);
    }
    if (marcaErro(o)) return falha(NaoEncontrado, naoEncontrado);

    TEnderecoCep e;
    e.sCep = soDigitos(texto(o, "cep"));
    // Without eight digits in the answer, the code that was asked stands in.
    if (e.sCep.size() != 8) e.sCep = cep;
    e.sLogradouro = texto(o, "logradouro");
    e.sBairro = texto(o, "bairro");
    e.sCidade = texto(o, "localidade");
    e.sUF = texto(o, "uf").toUpper();
    e.sIBGE = soDigitos(texto(o, "ibge"));
    // A city without a street is accepted, as is a street without a city; only lacking both means
    // not found. The stored address is replaced only after this test.
    if (e.sLogradouro.isEmpty() && e.sCidade.isEmpty()) return falha(NaoEncontrado, naoEncontrado);
    m_endereco = e;
    return Encontrado;
}
