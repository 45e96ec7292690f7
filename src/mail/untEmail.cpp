/*
 * Sends a plain-text e-mail with attachments over SMTP through libcurl. Both public send methods
 * end in Enviar, which reads the company's data from PARAMETR and the server's from Config.ini,
 * checks the addresses, builds headers and MIME parts, and runs the transfer while the screen
 * stays alive. A debug callback follows the conversation in an Andamento, from which descreveErro
 * words a failure and Enviar decides whether it was one of connection or of sending. Either way
 * the text is left in sErroEmail, and Enviar returns false.
 */
#include "untEmail.h"

#include "dbaccount.h"
#include "dbquery.h"
#include "diario.h"
#include "dialogs.h"
#include "inifile.h"
#include "untGlobais.h"
#include "untdtmBrelvin.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <mutex>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// curl_global_init has to come before any other use of the library; the flag lets every TEmail ask
// for it while it runs a single time, even with several threads.
void iniciaCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owners of the library's handles, freed on every path.
struct Curl
{
    // Null when the library can't create the handle; Enviar tests it before using it.
    CURL *h = curl_easy_init();
    ~Curl()
    {
        if (h) curl_easy_cleanup(h);
    }
};
// A list of text lines for libcurl. Append copies the line, so a temporary may be passed, but the
// list itself is not copied by curl_easy_setopt and has to outlive the transfer.
struct Lista
{
    curl_slist *l = nullptr;
    void add(const QByteArray &linha) { l = curl_slist_append(l, linha.constData()); }
    ~Lista() { curl_slist_free_all(l); }
};
// Drives one easy handle without blocking. The handle is detached before the multi is closed, and
// the object must end before the Curl that owns the handle, as libcurl asks for that order.
struct Multi
{
    CURLM *m = curl_multi_init();
    CURL *h;
    explicit Multi(CURL *easy) : h(easy) { curl_multi_add_handle(m, h); }
    ~Multi()
    {
        curl_multi_remove_handle(m, h);
        curl_multi_cleanup(m);
    }
};
// The tree of message parts. The parts belong to it and are freed with it, so the curl_mimepart
// pointers in Enviar are never freed on their own.
struct Mime
{
    curl_mime *m;
    explicit Mime(CURL *h) : m(curl_mime_init(h)) {}
    ~Mime() { curl_mime_free(m); }
};

// Shows the wait cursor for as long as it lives. Without a GUI application there is no cursor to
// set, and `ativo` makes the destructor undo only what the constructor did, as override cursors
// are stacked.
struct CursorEspera
{
    const bool ativo = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    CursorEspera()
    {
        if (ativo) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~CursorEspera()
    {
        if (ativo) QGuiApplication::restoreOverrideCursor();
    }
};

// How far the conversation got: once the sender is announced, the server took the connection and the login,
// and what fails from then on is the message itself. The server's refusals are kept by their code and what
// they refused (the sender, a recipient, the message), to be told in the user's language.
struct Andamento
{
    enum Etapa { Inicio, Remetente, Destinatario, Mensagem };
    bool bEnviando = false;
    Etapa etapa = Inicio;
    QString sDestinatario; // the recipient last announced
    // The refusal is kept apart from the running stage and address. After a 550 to a RCPT TO,
    // recusou is Destinatario, sRecusado that recipient and iCodigoRecusa 550; a code of 0 means
    // nothing was refused.
    Etapa recusou = Inicio;
    QString sRecusado;
    int iCodigoRecusa = 0;
};

// Takes what stands between the angle brackets: in "RCPT TO:<ana@loja>" they are at 8 and 17, so 8
// characters from position 9, "ana@loja". Without a pair of brackets the result is empty.
QString enderecoDoComando(const QByteArray &linha)
{
    const int a = linha.indexOf('<');
    const int b = linha.indexOf('>', a + 1);
    return a >= 0 && b > a ? QString::fromUtf8(linha.mid(a + 1, b - a - 1)) : QString();
}

int acompanhaConversa(CURL *, curl_infotype tipo, char *dados, size_t tamanho, void *userp)
{
    // Only the commands of the envelope and the server's answer codes are looked at: the login's lines hold
    // the password and go nowhere.
    auto *a = static_cast<Andamento *>(userp);
    if (tipo == CURLINFO_HEADER_OUT) {
        // The data libcurl hands over is not zero-terminated, so the length has to go with it.
        const QByteArray linha(dados, qsizetype(tamanho));
        if (linha.startsWith("MAIL FROM") || linha.startsWith("mail from")) {
            a->bEnviando = true;
            a->etapa = Andamento::Remetente;
            // The sender goes into the same field as the recipients, so that a refusal of MAIL
            // FROM can name the address too.
            a->sDestinatario = enderecoDoComando(linha);
        } else if (linha.startsWith("RCPT TO") || linha.startsWith("rcpt to")) {
            a->etapa = Andamento::Destinatario;
            a->sDestinatario = enderecoDoComando(linha);
        } else if (linha.startsWith("DATA") || linha.startsWith("data")) {
            a->etapa = Andamento::Mensagem;
        }
    } else if (tipo == CURLINFO_HEADER_IN && a->etapa != Andamento::Inicio && a->iCodigoRecusa == 0 &&
               tamanho >= 3) {
        const int codigo = QByteArray(dados, 3).toInt();
        // 4xx is a temporary refusal and 5xx a permanent one; both end this attempt and are told
        // alike.
        if (codigo >= 400 && codigo < 600) {
            a->iCodigoRecusa = codigo;
            a->recusou = a->etapa;
            a->sRecusado = a->sDestinatario;
        }
    }
    return 0;
}

// Printable ASCII only, from space to tilde. A tab or line break counts as not plain, and an empty
// text as plain.
bool soAscii(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

// A header text that may hold accents ("Orçamento"): kept as it is when plain ASCII, otherwise as encoded
// words of whole characters, each short enough for a mail line.
QByteArray textoCabecalho(QString texto)
{
    // A line break in the text would end the header and start another one.
    texto.replace(u'\r', u' ').replace(u'\n', u' ');
    if (soAscii(texto)) return texto.toLatin1();
    QByteArrayList palavras;
    QByteArray atual;
    for (int i = 0; i < texto.size(); ++i) {
        // A character outside the basic plane takes two QChars; cutting between them would give
        // broken UTF-8.
        const int n = texto.at(i).isHighSurrogate() && i + 1 < texto.size() ? 2 : 1;
        const QByteArray c = texto.mid(i, n).toUtf8();
        i += n - 1;
        // 45 bytes become 60 base64 characters, and the 12 of the wrapping make 72, within the 75
        // allowed for an encoded word. Whole characters are added, so a word may close at 43 or 44
        // bytes when the next one does not fit.
        if (atual.size() + c.size() > 45) {
            palavras << atual;
            atual.clear();
        }
        atual += c;
    }
    if (!atual.isEmpty()) palavras << atual;
    QByteArray saida;
    for (const QByteArray &p : std::as_const(palavras)) {
        // Mail readers drop the space between two encoded words, so the text joins up again
        // without a gap.
        if (!saida.isEmpty()) saida += ' ';
        saida += "=?UTF-8?B?" + p.toBase64() + "?=";
    }
    return saida;
}

// A plain name is sent as a quoted string, so commas or dots in it can't be read as address
// syntax. Others go as encoded words without quotes, because readers do not decode those inside
// quotes.
QByteArray nomeExibicao(const QString &nome)
{
    if (!soAscii(nome)) return textoCabecalho(nome);
    QByteArray q = nome.toLatin1();
    // The backslash goes first; otherwise the ones put before the quotes would be doubled. The
    // name Bar "Sol" goes out as "Bar \"Sol\"".
    q.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + q + '"';
}

QString tipoAnexo(const QString &arquivo)
{
    // Only the last suffix counts, in any case: "NOTA.PDF" is a PDF. Anything unknown goes as
    // plain bytes.
    const QString ext = QFileInfo(arquivo).suffix().toLower();
    if (ext == QLatin1String("pdf")) return QStringLiteral("application/pdf");
    if (ext == QLatin1String("xml")) return QStringLiteral("application/xml");
    return QStringLiteral("application/octet-stream");
}

// What went wrong, told in Portuguese: the library's and the server's own texts are English, and a detail
// of theirs would only puzzle the cashier.
QString descreveErro(CURLcode codigo, const char *detalhe, const TConfigEmail &cfg, const Andamento &a)
{
    const QString servidor = QStringLiteral("%1:%2").arg(cfg.sHost).arg(cfg.iPort);
    // A refusal seen in the conversation goes first, because it names the address and the server's
    // code, while libcurl's result only says that the transfer failed.
    if (a.iCodigoRecusa != 0) {
        switch (a.recusou) {
        case Andamento::Destinatario:
            return QStringLiteral("O servidor SMTP recusou o destinatário %1 (código %2)")
                .arg(a.sRecusado)
                .arg(a.iCodigoRecusa);
        case Andamento::Remetente:
            return QStringLiteral("O servidor SMTP recusou o remetente %1 (código %2)")
                .arg(a.sRecusado)
                .arg(a.iCodigoRecusa);
        case Andamento::Mensagem:
        // Not reached with a code set, as acompanhaConversa records none at this stage; it is here
        // so that the switch covers the whole enum.
        case Andamento::Inicio:
            return QStringLiteral("O servidor SMTP recusou a mensagem (código %1)").arg(a.iCodigoRecusa);
        }
    }
    switch (codigo) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Servidor SMTP não encontrado: ") + cfg.sHost;
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Não foi possível conectar ao servidor SMTP ") + servidor;
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("O servidor SMTP não respondeu a tempo");
    case CURLE_SSL_CONNECT_ERROR:
        // A server that greets in the clear where TLS was expected: OpenSSL reads its "220" as a record of an
        // unknown version.
        if (!cfg.bStartTls && QByteArray(detalhe).contains("wrong version number"))
            return QStringLiteral("O servidor SMTP %1 espera STARTTLS: informe TLS=STARTTLS na seção [Email] "
                                  "de Config.ini")
                .arg(servidor);
        return QStringLiteral("Falha na conexão segura (TLS) com o servidor SMTP");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("Falha na conexão segura (TLS) com o servidor SMTP: o certificado do servidor não "
                              "é reconhecido");
    case CURLE_SSL_CACERT_BADFILE:
        // libcurl gives the same result for a missing file and an unreadable one, so the disk is
        // asked which it was.
        if (!QFileInfo::exists(cfg.sCertificadoCA))
            return QStringLiteral("Falha na conexão segura (TLS) com o servidor SMTP: o certificado de "
                                  "CertificadoCA não foi encontrado: ") +
                   cfg.sCertificadoCA;
        return QStringLiteral("Falha na conexão segura (TLS) com o servidor SMTP: o certificado de "
                              "CertificadoCA não pôde ser lido: ") +
               cfg.sCertificadoCA;
    // Comes from CURLUSESSL_ALL in Enviar: the server offered no upgrade to TLS and the transfer
    // stopped before the login.
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("O servidor SMTP %1 não oferece STARTTLS").arg(servidor);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Usuário ou senha recusados pelo servidor SMTP");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("A conexão com o servidor SMTP foi interrompida");
    case CURLE_READ_ERROR:
        return QStringLiteral("Não foi possível ler o anexo da mensagem");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Memória insuficiente para montar a mensagem");
    default:
        return QStringLiteral("Falha no envio do e-mail (erro %1 da biblioteca de envio)").arg(int(codigo));
    }
}

// A message is never sent half-checked: an address the server would refuse, or one that would open a header
// of its own, is reported as a refused message before anything goes out.
QString confereEnderecos(const QStringList &enderecos)
{
    // Stops at the first bad address and returns its message; an empty text means none was found.
    // An empty list passes too, so Enviar tests for a missing recipient by itself.
    for (const QString &e : enderecos)
        if (!TEmail::EnderecoValido(e)) return QStringLiteral("Endereço de e-mail inválido: ") + e;
    return {};
}

} // namespace

TEmail::TEmail()
{
    iniciaCurl();
}

// The unnamed arguments are ignored: sender, server and login come from Config.ini.
bool TEmail::SendEmailMeu(const QString &, const QString &, const QString &Para, const QString &,
                          const QString &, const QString &Titulo, const QString &Corpo,
                          const QString &Arquivo)
{
    return Enviar(Para, Titulo, Corpo, {Arquivo});
}

bool TEmail::SendEmailx(const QString &Para, const QString &Titulo, const QString &Corpo,
                        const QString &Anexo1, const QString &Anexo2)
{
    return Enviar(Para, Titulo, Corpo, {Anexo1, Anexo2});
}

// Commas and semicolons both separate, and blank pieces are dropped: "a@x; b@y,," gives "a@x" and
// "b@y", and a blank text an empty list.
QStringList TEmail::Enderecos(const QString &lista)
{
    QStringList saida;
    for (const QString &e : lista.split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!e.trimmed().isEmpty()) saida << e.trimmed();
    return saida;
}

// Asks for text on both sides of a single @, without inner spaces or the characters that delimit
// addresses in a header. No dot is required, so "caixa@localhost" passes.
bool TEmail::EnderecoValido(const QString &endereco)
{
    static const QRegularExpression re(QStringLiteral(R"(^[^\s@<>(),;:"\[\]\\]+@[^\s@<>(),;:"\[\]\\]+$)"));
    return re.match(endereco).hasMatch();
}

bool TEmail::LerConfig(const QString &arquivo, TConfigEmail &cfg, QString &erro)
{
    erro.clear();
    const TIniFile ini(arquivo);
    const QString s = QStringLiteral("Email");
    cfg.sFrom = ini.readString(s, QStringLiteral("From")).trimmed();
    cfg.sBccList = ini.readString(s, QStringLiteral("BccList")).trimmed();
    cfg.sHost = ini.readString(s, QStringLiteral("Host")).trimmed();
    // Read before the port, whose default depends on it: 587 with STARTTLS, 465 otherwise. Any
    // other value, or none, means TLS from the first byte.
    cfg.bStartTls =
        ini.readString(s, QStringLiteral("TLS")).trimmed().compare(u"STARTTLS", Qt::CaseInsensitive) == 0;
    cfg.iPort = ini.readInteger(s, QStringLiteral("Port"), cfg.bStartTls ? 587 : 465);
    cfg.sUserName = ini.readString(s, QStringLiteral("UserName")).trimmed();
    cfg.sCertificadoCA = ini.readString(s, QStringLiteral("CertificadoCA")).trimmed();
    cfg.sPassword.clear();
    // The environment wins over the file even when the variable is set but empty, and the file's
    // permissions are then not looked at.
    if (qEnvironmentVariableIsSet("VORN_SMTP_PASSWORD")) {
        cfg.sPassword = qEnvironmentVariable("VORN_SMTP_PASSWORD");
        Diario::segredo(cfg.sPassword);
        return true;
    }
    const QString senha = ini.readString(s, QStringLiteral("Password"));
    // No password is no error, and there is nothing in the file to protect.
    if (senha.isEmpty()) return true;
    const QFileInfo info(arquivo);
    // A password in the file is accepted only if the user owns the file and it is closed to
    // others. Otherwise cfg stays without one and Enviar gives up before connecting.
    if (!ownedByUser(info) || !closedToOthers(info)) {
        erro = QStringLiteral("A senha do e-mail não é usada porque o arquivo ") + info.absoluteFilePath() +
               QStringLiteral(" pode ser lido por outros usuários. Deixe-o acessível somente ao seu dono "
                              "(chmod 600) ou informe a senha na variável de ambiente VORN_SMTP_PASSWORD.");
        return false;
    }
    cfg.sPassword = senha;
    Diario::segredo(senha);
    return true;
}

bool TEmail::Enviar(const QString &Para, const QString &Titulo, const QString &Corpo,
                    const QStringList &Anexos)
{
    // Cleared first, so that after a call it speaks of that call only.
    sErroEmail.clear();
    QString sFantasia;
    QString sEmailEmpresa;
    {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("FANTASIA,E_MAIL"));
        q.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        sFantasia = q.field(QStringLiteral("FANTASIA")).asString().trimmed();
        sEmailEmpresa = q.field(QStringLiteral("E_MAIL")).asString().trimmed();
    }

    // The two ways to fail: this one only leaves the text in sErroEmail for the caller, while
    // falhaEnvio also shows it to the user. Both return false, so they can end the method
    // directly.
    const auto falhaConexao = [](const QString &texto) {
        sErroEmail = QStringLiteral("Erro Conexão: ") + texto + kCRLF;
        return false;
    };
    const auto falhaEnvio = [](const QString &texto) {
        dialogs().error(QStringLiteral("Erro ao tentar enviar: ") + texto);
        sErroEmail = QStringLiteral("Erro Envio: ") + texto + kCRLF;
        return false;
    };

    TConfigEmail cfg;
    QString erro;
    // The folder of Config.ini: sPasta if set, else the application path of Globais, else the
    // folder of the program.
    const QString pasta = !sPasta.isEmpty()                    ? sPasta
                          : !Globais::sPathAplicacao.isEmpty() ? Globais::sPathAplicacao
                                                               : QCoreApplication::applicationDirPath();
    if (!LerConfig(QDir(pasta).filePath(QStringLiteral("Config.ini")), cfg, erro)) return falhaConexao(erro);
    if (cfg.sHost.isEmpty())
        return falhaConexao(QStringLiteral("Servidor SMTP (Host) não informado em Config.ini"));
    if (!EnderecoValido(cfg.sFrom))
        return falhaConexao(QStringLiteral("Remetente (From) inválido em Config.ini: ") + cfg.sFrom);

    const QStringList para = Enderecos(Para);
    // The company's own address gets a visible copy of each message; the BccList addresses get one
    // that no header mentions.
    const QStringList copia = Enderecos(sEmailEmpresa);
    const QStringList oculta = Enderecos(cfg.sBccList);
    if (para.isEmpty()) return falhaEnvio(QStringLiteral("Nenhum destinatário informado"));
    // Checked together, so one bad address anywhere holds back the whole message.
    erro = confereEnderecos(para + copia + oculta);
    if (!erro.isEmpty()) return falhaEnvio(erro);

    Curl curl;
    if (!curl.h) return falhaConexao(QStringLiteral("Falha ao iniciar o envio de e-mail"));
    CURL *h = curl.h;

    // The envelope decides who receives the message: the hidden copies are in this list only, not
    // in the headers below.
    Lista destinos;
    for (const QString &e : para + copia + oculta)
        destinos.add('<' + e.toUtf8() + '>');

    Lista cabecalhos;
    // The C locale gives the English day and month names that mail requires, whatever the user's
    // language. The time is UTC, hence the fixed +0000.
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    cabecalhos.add(
        "Date: " + QLocale::c().toString(agora, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
        " +0000");
    cabecalhos.add("From: " + nomeExibicao(sFantasia) + " <" + cfg.sFrom.toUtf8() + '>');
    cabecalhos.add("To: " + para.join(QStringLiteral(", ")).toUtf8());
    if (!copia.isEmpty()) cabecalhos.add("Cc: " + copia.join(QStringLiteral(", ")).toUtf8());
    cabecalhos.add("Subject: " + textoCabecalho(Titulo));
    // Servers and readers use it to tell messages apart; some count a message without it as spam.
    cabecalhos.add("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
                   cfg.sFrom.section(u'@', -1).toUtf8() + '>');

    Mime mime(h);
    curl_mimepart *parteTexto = curl_mime_addpart(mime.m);
    const QByteArray corpo = Corpo.toUtf8();
    curl_mime_data(parteTexto, corpo.constData(), size_t(corpo.size()));
    curl_mime_type(parteTexto, "text/plain; charset=utf-8");
    curl_mime_encoder(parteTexto, "quoted-printable");
    for (const QString &anexo : Anexos) {
        // An empty name, as SendEmailx passes for an unused attachment, or a path that is no file
        // is skipped, and the message goes without it.
        if (anexo.isEmpty() || !QFileInfo(anexo).isFile()) continue;
        curl_mimepart *parte = curl_mime_addpart(mime.m);
        // The file is read only during the transfer, so it has to stay in place until then; if it
        // can't be read, the result is CURLE_READ_ERROR.
        curl_mime_filedata(parte, QFile::encodeName(anexo).constData());
        curl_mime_type(parte, tipoAnexo(anexo).toLatin1().constData());
        curl_mime_encoder(parte, "base64");
    }

    const QByteArray url = (cfg.bStartTls ? "smtp://" : "smtps://") + cfg.sHost.toUtf8() + ':' +
                           QByteArray::number(cfg.iPort);
    const QByteArray de = '<' + cfg.sFrom.toUtf8() + '>';
    const QByteArray usuario = cfg.sUserName.toUtf8();
    const QByteArray senha = cfg.sPassword.toUtf8();
    const QByteArray ca = QFile::encodeName(cfg.sCertificadoCA);
    char detalhe[CURL_ERROR_SIZE] = {};
    Andamento andamento;

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // With STARTTLS too, nothing goes in the clear: a server that does not offer it gets no login.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    // Without a user name no login is set up, even if a password was read.
    if (!usuario.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, senha.constData());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, de.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, destinos.l);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos.l);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.m);
    // Keeps libcurl from using signals for its timeouts, which would disturb the rest of the
    // program.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(iTempoConexao));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(iTempoConexao));
    // Bounds the whole transfer, attachments included; the two limits above bound the connection
    // and each wait for an answer. All are in seconds.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, long(iTempoMensagem));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detalhe);
    // The debug function is called only in verbose mode, so without this line `andamento` would
    // stay at its start and every failure would count as one of connection.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, acompanhaConversa);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &andamento);

    CURLcode codigo = CURLE_OK;
    {
        // The conversation runs in small steps on this thread: between them the till repaints and its timers
        // run, while what the user types waits for the answer.
        const CursorEspera cursor;
        Multi multi(h);
        int ativos = 1;
        CURLMcode m = curl_multi_perform(multi.m, &ativos);
        while (m == CURLM_OK && ativos > 0) {
            // Waits at most 50 ms for the network, so the screen is served about twenty times a
            // second even when the server is silent.
            m = curl_multi_poll(multi.m, nullptr, 0, 50, nullptr);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (m == CURLM_OK) m = curl_multi_perform(multi.m, &ativos);
        }
        int restam = 0;
        // The outcome of the transfer comes only through this message; the loop's end says just
        // that it is over.
        while (CURLMsg *msg = curl_multi_info_read(multi.m, &restam))
            if (msg->msg == CURLMSG_DONE) codigo = msg->data.result;
        if (m != CURLM_OK) {
            // The multi interface itself failed, so there may be no result to read. descreveErro
            // has no case for this code and gives its general text, with error 2.
            codigo = CURLE_FAILED_INIT;
            qstrncpy(detalhe, curl_multi_strerror(m), sizeof detalhe);
        }
    }
    if (codigo == CURLE_OK) return true;
    const QString texto = descreveErro(codigo, detalhe, cfg, andamento);
    // Once MAIL FROM has gone out, connection and login had worked, so the fault is told as one of
    // sending, with a dialog; before that it is one of connection.
    return andamento.bEnviando ? falhaEnvio(texto) : falhaConexao(texto);
}
