/*
 * Keeps the records and files around electronic invoices: it logs results, stores error texts and
 * access keys, finds the XML and PDF of a note or its event, and uploads a file. File lookups
 * start from the 44-digit key, whose digits give the folder, and answer an empty string when
 * nothing is on disk. Log rows go through a connection of their own, while the other database
 * methods share the data module's connection. The PDF lookup can create a missing PDF, but only
 * after a generator has been registered.
 */
#include "Lib.h"
#include "clock.h"
#include "diario.h"
#include "dbquery.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <curl/curl.h>

namespace {

// The one slot shared by setGeradorPdf, which fills it, and RetornaArquivoNFE, which tests it
// before calling. As a static inside the function it is built on first use, so it can be set at
// any point of the start-up.
TValidNf::GeradorPdf &geradorPdf()
{
    static TValidNf::GeradorPdf gerador;
    return gerador;
}

// A folder with the searched name does not count as a find.
bool existe(const QString &arquivo)
{
    return !arquivo.isEmpty() && QFileInfo(arquivo).isFile();
}

// Of the stored key: the model folder and the year and month of issue, as the component saves its files.
struct PartesChave
{
    QString digitos;
    QString pastaModelo;
    QString aamm;
};

// Splits a key by fixed positions counted from 0: digits 2 to 5 are year and month, digits 20 and
// 21 the model. With "2403" at position 2, the callers build the folder "202403". A short key
// yields cut or empty parts without an error, so callers check for 44 digits before using them.
PartesChave partes(const QString &ChaveNfe)
{
    PartesChave p;
    p.digitos = TValidStr::SoNumero(ChaveNfe);
    // Only model 65 has its own folder; any other model falls into "NFe/".
    p.pastaModelo = p.digitos.mid(20, 2) == u"65" ? QStringLiteral("NFCe/") : QStringLiteral("NFe/");
    p.aamm = p.digitos.mid(2, 4);
    return p;
}

} // namespace

// ---- Logs

void TValidNf::GravaLogNFE(int iCodNFE, const QString &sTipoNFE, const QString &sSerie,
                           const QString &sChaveNFE, int iErroNFE, const QString &sMsgNFE,
                           const QString &sTipoRegistro, int iCodRegistro, const QString &sArqXML)
{
    // The journal line comes before the database work, so it is there even if the insert throws.
    // The message is the last argument filled in, so a "%1" inside it stays plain text.
    Diario::fiscal(QStringLiteral("%1 série %2 nº %3 chave %4: %5 %6")
                       .arg(sTipoNFE == u"65" ? QStringLiteral("NFC-e") : QStringLiteral("NF-e"), sSerie)
                       .arg(iCodNFE)
                       .arg(sChaveNFE)
                       .arg(iErroNFE)
                       .arg(sMsgNFE));
    // A connection of its own: the row must stay even when the caller's transaction is rolled back.
    static QAtomicInteger<int> seq;
    // The counter gives each call a new connection name (LogNFE0, LogNFE1 and so on), so calls
    // that overlap do not meet on one name.
    TConnection conn(QStringLiteral("LogNFE%1").arg(seq.fetchAndAddRelaxed(1)));
    conn.configure(dtmBrelvin().ConnBrelvin.params());
    conn.open();
    TTransaction tr(conn);
    TQuery q(conn);
    q.add(QStringLiteral("Insert Into LOGNFE"))
        .add(QStringLiteral(
            "(CODIGO_NF,TIPO_NFE,SER_NOTA,CHAVE_NFE,ERRO_NFE,MSGNFE,TIPO_REGISTRO,COD_REGISTRO,ARQXML)"))
        .add(QStringLiteral("Values"))
        .add(QStringLiteral(
            "(:CODIGO_N,:TIPO_NF,:SER_NOT,:CHAVE_NF,:ERRO_NF,:MSGNF,:TIPO_REGISTR,:COD_REGISTR,:ARQXM)"));
    q.setParam(QStringLiteral("CODIGO_N"), iCodNFE);
    q.setParam(QStringLiteral("TIPO_NF"), sTipoNFE);
    q.setParam(QStringLiteral("SER_NOT"), sSerie);
    q.setParam(QStringLiteral("CHAVE_NF"), sChaveNFE);
    q.setParam(QStringLiteral("ERRO_NF"), iErroNFE);
    // The row holds at most the first 300 characters; the journal line above gets the message
    // uncut.
    q.setParam(QStringLiteral("MSGNF"), sMsgNFE.left(300));
    q.setParam(QStringLiteral("TIPO_REGISTR"), sTipoRegistro);
    q.setParam(QStringLiteral("COD_REGISTR"), iCodRegistro);
    q.setParam(QStringLiteral("ARQXM"), sArqXML);
    q.execSql();
    tr.commit();
    conn.close();
}

// Keeps one text per error code: Matching (CODIGO) makes a known code overwrite its row and a new
// one insert it. It joins a transaction already open on the shared connection and then commits it,
// so call it only where the caller's pending work may be committed too.
void TValidNf::Grava_Erro_Nfe(int CodErro, const QString &TxtErro)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    conn.startTransactionIfNone();
    TQuery q(conn);
    q.add(QStringLiteral("Update Or Insert Into ERRO_NFE"))
        .add(QStringLiteral("(CODIGO,TEXTO)"))
        .add(QStringLiteral("Values"))
        .add(QStringLiteral("(:CODIG,:TEXT)"))
        .add(QStringLiteral("Matching (CODIGO)"));
    q.setParam(QStringLiteral("CODIG"), CodErro);
    q.setParam(QStringLiteral("TEXT"), TxtErro.left(300));
    q.execSql();
    conn.commit();
}

// Appends a dated entry to a text file in the error folder. A blank name becomes the current
// minute, so unnamed errors of the same minute share one file.
void TValidNf::SalvaLogErro(const QString &Arquivo, const QString &MsgErro)
{
    const QDateTime agora = appClock().now();
    QString nome = Arquivo.trimmed();
    if (nome.isEmpty()) nome = agora.toString(QStringLiteral("yyyy-MM-dd-hh-mm"));
    const QFileInfo info(nome);
    // Swaps the last extension for .txt: "nota.xml" has 8 characters and a suffix of 3, so 8 - 3 -
    // 1 = 4 keeps "nota" and gives "nota.txt".
    nome = (info.suffix().isEmpty() ? nome : nome.left(nome.size() - info.suffix().size() - 1)) +
           QStringLiteral(".txt");

    const QString pasta = PastaErroNFe();
    if (!QDir().mkpath(pasta))
        throw EAValidacException(QStringLiteral("Não foi possível criar a pasta dos erros da NF-e: \"") +
                                 pasta + u'"');
    const QString caminho = pasta + nome;
    QByteArray conteudo;
    QFile antigo(caminho);
    if (antigo.exists()) {
        if (!antigo.open(QIODevice::ReadOnly))
            throw EAValidacException(QStringLiteral("Não foi possível ler o arquivo de erros \"") + caminho +
                                     u'"');
        conteudo = antigo.readAll();
        antigo.close();
        // Closes an unfinished last line, so that the blank line added next really separates the
        // entries.
        if (!conteudo.isEmpty() && !conteudo.endsWith('\n')) conteudo += '\n';
    }
    conteudo += '\n';
    conteudo += agora.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toUtf8() + '\n';
    conteudo += MsgErro.toUtf8() + '\n';
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the earlier entries intact. That is why the old content is read first and
    // written again in full.
    QSaveFile novo(caminho);
    if (!novo.open(QIODevice::WriteOnly) || novo.write(conteudo) != conteudo.size() || !novo.commit())
        throw EAValidacException(QStringLiteral("Não foi possível gravar o arquivo de erros \"") + caminho +
                                 u'"');
}

// ---- Files

void TValidNf::setGeradorPdf(GeradorPdf gerador)
{
    geradorPdf() = std::move(gerador);
}

// Looks for the XML in the month's folder and then in the response root. For a PDF the order is
// the PDF root, the month's folder, and last the generator, which is told to write to the root
// path.
QString TValidNf::RetornaArquivoNFE(const QString &ChaveNfe, TTipoArq TipoArquivo)
{
    const PartesChave k = partes(ChaveNfe);
    if (k.digitos.size() != 44) return QString();
    if (TipoArquivo == taXml) {
        const QString resposta = PathNfeResposta();
        QString arquivo = resposta + k.pastaModelo + QStringLiteral("20") + k.aamm + u'/' + k.digitos +
                          QStringLiteral("-nfe.xml");
        if (!existe(arquivo)) arquivo = resposta + k.digitos + QStringLiteral("-nfe.xml");
        return existe(arquivo) ? arquivo : QString();
    }
    const QString pdf = PathNfePDF();
    const QString primeiro = pdf + k.digitos + QStringLiteral("-nfe.pdf");
    QString arquivo = primeiro;
    if (!existe(arquivo))
        arquivo = pdf + QStringLiteral("NFe/20") + k.aamm + u'/' + k.digitos + QStringLiteral("-nfe.pdf");
    if (!existe(arquivo) && geradorPdf()) {
        // This call takes the XML branch, which returns before reaching the generator, so the
        // recursion is one level deep. The path may be empty when no XML is found, and the
        // generator must cope with that.
        const QString xml = RetornaArquivoNFE(ChaveNfe, taXml);
        // The component's note list is shared, so it is emptied before the generator runs and
        // again afterwards, keeping notes of one document out of the next.
        componenteNFe().NotasFiscais.clear();
        geradorPdf()(k.digitos, xml, primeiro);
        componenteNFe().NotasFiscais.clear();
        arquivo = primeiro;
    }
    // Checked again because the generator may have written nothing.
    return existe(arquivo) ? arquivo : QString();
}

// Finds an event's file by the name and date stored on the note. The query compares with the bare
// digits, so a key passed with separators still matches a column that holds digits only.
QString TValidNf::RetornaArquivoEVE(const QString &ChaveNfe, TTipoArq TipoArquivo)
{
    const PartesChave k = partes(ChaveNfe);
    if (k.digitos.size() != 44) return QString();
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Select"))
        .add(QStringLiteral("EVE_NOME_ARQ,EVE_DATA From NOTA_FISCAL"))
        .add(QStringLiteral("Where CHAVE_NFE = :CHAVE_NF"));
    q.setParam(QStringLiteral("CHAVE_NF"), k.digitos);
    q.open();
    if (q.isEmpty()) return QString();
    const QString n = q.field(QStringLiteral("EVE_NOME_ARQ")).asString().trimmed();
    if (n.isEmpty()) return QString();
    const QString d = q.field(QStringLiteral("EVE_DATA")).asDateTime().toString(QStringLiteral("yyyyMM"));
    const QString resposta = PathNfeResposta();
    QStringList candidatos;
    if (TipoArquivo == taPdf) {
        const QFileInfo info(n);
        const QString p = (info.suffix().isEmpty() ? n : n.left(n.size() - info.suffix().size() - 1)) +
                          QStringLiteral(".pdf");
        // An event can fall in a later month than the issue: for a note of April 2024 with an
        // event in May, both 202404 and 202405 are tried. The PDF search tries the issue month
        // before the event month, the XML search the reverse, and the first existing file wins.
        candidatos << PathNfePDF() + p << resposta + k.pastaModelo + QStringLiteral("20") + k.aamm + u'/' + p
                   << resposta + k.pastaModelo + d + u'/' + p;
    } else {
        candidatos << resposta + k.pastaModelo + d + u'/' + n
                   << resposta + k.pastaModelo + QStringLiteral("20") + k.aamm + u'/' + n << resposta + n;
    }
    for (const QString &c : candidatos)
        if (existe(c)) return c;
    return QString();
}

void TValidNf::GravaChaveNFeNFCe(int codigoUF, int codigoNumerico, int modelo, int serie, int numero,
                                 int tpemi, const QDateTime &emissao, const QString &CNPJ,
                                 const QString &TipoOpr, int CodigoOpr)
{
    // The key is built before any transaction is started, so an exception here leaves the database
    // untouched.
    const QString chave =
        MontaChave(codigoUF, emissao.date(), CNPJ, modelo, serie, numero, tpemi, codigoNumerico);
    // Both updates run in one transaction, so the note and its source record get the key together
    // or not at all. A transaction the caller already had open is joined, and is committed or
    // rolled back here along with them.
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    conn.startTransactionIfNone();
    try {
        TQuery q(conn);
        q.add(QStringLiteral("Update NOTA_FISCAL Set"))
            .add(QStringLiteral("CHAVE_NFE=:CHAVE_NF"))
            .add(QStringLiteral("Where TIPO_NFE=:TIPO_NF And CODIGO_NF=:CODIGO_N"));
        q.setParam(QStringLiteral("CHAVE_NF"), chave);
        q.setParam(QStringLiteral("TIPO_NF"), modelo == 55   ? QStringLiteral("1")
                                              : modelo == 65 ? QStringLiteral("5")
                                                             : QStringLiteral("99"));
        q.setParam(QStringLiteral("CODIGO_N"), numero);
        q.execSql();
        const QString tabela = RetornaNomeTabela(TipoOpr);
        // An operation type without a table is no error: only NOTA_FISCAL receives the key.
        if (!tabela.isEmpty()) {
            // The table name comes from the fixed list of RetornaNomeTabela, never from the caller's text.
            q.clearSql();
            // The query object is reused and add() appends, so the first statement and its
            // parameters must go before the second is built.
            q.clearParams();
            q.add(QStringLiteral("Update ") + tabela + QStringLiteral(" Set"))
                .add(QStringLiteral("CHAVE_NFE=:CHAVE_NF"))
                .add(QStringLiteral("Where CODIGO=:CODIG"));
            q.setParam(QStringLiteral("CHAVE_NF"), chave);
            q.setParam(QStringLiteral("CODIG"), CodigoOpr);
            q.execSql();
        }
        conn.commit();
    } catch (...) {
        conn.rollbackIfOpen();
        throw;
    }
}

// Any type other than "65" is judged by the NF-e setting. Only the first character of the stored
// text is compared, so a description after the code does not matter, and a missing configuration
// row means false.
bool TValidNf::Flag_Contigencia(const QString &TipoNota)
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("NFE_FORMA_EMISSAO,NFCE_FORMA_EMISSAO,NFCE_USA_MONITOR"))
        .add(QStringLiteral("FROM CONFIG_DFE"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    if (q.isEmpty()) return false;
    if (TipoNota == u"65") return q.field(QStringLiteral("NFCE_FORMA_EMISSAO")).asString().left(1) == u"2";
    return q.field(QStringLiteral("NFE_FORMA_EMISSAO")).asString().left(1) == u"3";
}

// ---- Upload

bool TValidNf::UpNfe(const QString &NomeArquivo)
{
    const QString url = UpNfeUrl();
    if (url.isEmpty() || !existe(NomeArquivo)) return false;
    // libcurl's global set-up runs once per process; its result is kept, so after a failure every
    // later upload answers false at once.
    static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!iniciado) return false;
    CURL *curl = curl_easy_init();
    if (!curl) return false;
    curl_mime *form = curl_mime_init(curl);
    curl_mimepart *parte = curl_mime_addpart(form);
    const QByteArray caminho = QFile::encodeName(NomeArquivo);
    const QByteArray nome = QFileInfo(NomeArquivo).fileName().toUtf8();
    curl_mime_name(parte, "arquivo");
    curl_mime_filedata(parte, caminho.constData());
    // Must follow curl_mime_filedata, which sets a remote name of its own; this replaces it with
    // the bare file name in UTF-8.
    curl_mime_filename(parte, nome.constData());
    curl_mime_type(parte, "application/octet-stream");
    const QByteArray endereco = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, endereco.constData());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    // Makes an HTTP status of 400 or above count as a failure; without it a refused upload would
    // still return CURLE_OK.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // Limits the whole transfer to 120 seconds, connecting included; the call blocks its thread
    // until then at worst.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    // The answer's body is not read.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char *, size_t size, size_t n, void *) { return size * n; });
    // The file is read during this call, so the form must live until it returns. The handle does
    // not own the form, hence the separate free.
    const CURLcode r = curl_easy_perform(curl);
    curl_mime_free(form);
    curl_easy_cleanup(curl);
    return r == CURLE_OK;
}
