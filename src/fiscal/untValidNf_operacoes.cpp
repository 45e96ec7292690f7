/*
 * Runs the dealings a fiscal note has with the authority after it was issued: cancelling it,
 * voiding its number, asking its status, resending one issued offline, and mailing its files. The
 * operations that start from a key share one path: clean the key, find the saved XML, open the
 * NOTA_FISCAL row, load the web service for the model, send, log the answer, then write the note
 * and its operation's row in one transaction. Voiding starts from a number instead. The rows
 * change only after the authority's answer was judged, and cancelling can go on to print the event
 * and mail it.
 */
#include "Lib.h"
#include "clock.h"
#include "dbquery.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "printers.h"
#include "report.h"
#include "untEmail.h"
#include "untRelNfce.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"
#include "webservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <exception>
#include <optional>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The exception text is read as UTF-8, so accented messages reach the dialogs, the log rows and
// the comparison in semAcento intact.
QString textoErro(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// In the 44-digit key the state (2), year and month (4) and CNPJ (14) fill positions 0 to 19, so
// the model starts at 20: "65" is the consumer note, "55" the NF-e. A key too short for it gives
// an empty text, which the callers treat as not being "65".
QString modeloDaChave(const QString &chave)
{
    return chave.mid(20, 2);
}

// The series is in the key itself (characters 23 to 25): the logs carry it without another read.
QString serieDaChave(const QString &chave)
{
    bool ok = false;
    // Going through a number drops the leading zeros, so "001" becomes "1". A key cut short or
    // with other characters there gives an empty series instead of a false 0.
    const int serie = chave.mid(22, 3).toInt(&ok);
    return ok ? QString::number(serie) : QString();
}

// Throws when the file can't be opened. The operations call this outside their try blocks and
// before sending, so an unreadable file ends them with nothing sent and no row changed.
QByteArray lerArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EAValidacException(QStringLiteral("Não foi possível ler o arquivo \"") + arquivo + u'"');
    return f.readAll();
}

// The authority takes the NFe element alone; a saved note may be the processed one (nfeProc) that wraps it.
QByteArray elementoNFe(const QByteArray &xml)
{
    // A note saved without the wrapper is already the element to send and goes through byte for
    // byte.
    if (!xml.contains("<nfeProc")) return xml;
    qsizetype inicio = -1;
    // "<NFe" can also begin a longer element name, so a match counts only when the next character
    // closes the tag or is white space. The '\0' stands in when the text ends right after the
    // match and keeps the read inside the array.
    for (qsizetype i = xml.indexOf("<NFe"); i >= 0; i = xml.indexOf("<NFe", i + 1)) {
        const char depois = i + 4 < xml.size() ? xml.at(i + 4) : '\0';
        if (depois == '>' || depois == ' ' || depois == '\t' || depois == '\r' || depois == '\n') {
            inicio = i;
            break;
        }
    }
    const qsizetype fim = xml.indexOf("</NFe>", inicio);
    // With either tag missing there is nothing to cut out, and the caller gets the whole input
    // back.
    if (inicio < 0 || fim < 0) return xml;
    // The 6 is the length of "</NFe>", so the closing tag is kept in the cut.
    QByteArray nfe = xml.mid(inicio, fim + 6 - inicio);
    const qsizetype fimTag = nfe.indexOf('>');
    // The namespace may be declared on the nfeProc wrapper that was just cut away, so it is put
    // back on the element. Position 4 is right after "<NFe", and only the opening tag is searched,
    // since an xmlns on an inner element, such as the signature's, would not serve the note.
    if (!nfe.left(fimTag).contains("xmlns")) nfe.insert(4, " xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
    return nfe;
}

// The authorisation protocol a processed note carries (protNFe/infProt/nProt).
QString protocoloDoXml(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    bool emProt = false;
    // Malformed XML also makes atEnd() true, so a damaged file ends the loop and gives an empty
    // protocol instead of an endless read.
    while (!r.atEnd()) {
        r.readNext();
        // Once protNFe has begun the flag stays set, and an nProt that comes before it is passed
        // over. The first one found after that is the result.
        if (r.isStartElement() && r.name() == u"protNFe") emProt = true;
        if (emProt && r.isStartElement() && r.name() == u"nProt") return r.readElementText().trimmed();
    }
    return QString();
}

// The upper-cased text without its accents: the authority writes "JÁ ESTÁ" where the library wrote "JA ESTA".
QString semAcento(const QString &texto)
{
    // Form D splits "Á" into "A" and a separate combining accent. Dropping the non-spacing marks
    // then leaves the bare letter, so "Já está" ends as "JA ESTA".
    QString s = texto.normalized(QString::NormalizationForm_D);
    s.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return s.toUpper();
}

// Who an operation acts for, as the log rows name it.
struct TOperacao
{
    int codigoNF = 0;
    QString tipoNFE;
    QString serie;
    // Stays empty when a number is voided, since that operation works from a number and not from a
    // key.
    QString chave;
    // Together with codigoRegistro this points to the operation's row: the type picks the table
    // through RetornaNomeTabela, and the code, read from CODIGO_VENDA, is the CODIGO in it.
    QString tipoRegistro;
    int codigoRegistro = 0;
};

// Writes one log row. The quoted tag goes in front of the text and tells the operations apart;
// code 0 marks an exception, where the callers pass the XML they hold, while a real status code
// comes with the authority's returned XML.
void loga(const TOperacao &op, const QString &tag, int codigo, const QString &texto, const QByteArray &xml)
{
    TValidNf::GravaLogNFE(op.codigoNF, op.tipoNFE, op.serie, op.chave, codigo, tag + texto, op.tipoRegistro,
                          op.codigoRegistro, QString::fromUtf8(xml));
}

// First two steps shared by the operations that start from a key: the key's digits and the note's XML.
struct TInicio
{
    QString chave;
    QString arquivoXml;
};

// An empty result means the user was already told why, so the callers return without another
// message. The reenvio flag changes only the wording and the kind of dialog, not the checks.
std::optional<TInicio> inicioComum(const QString &ChaveNfe, bool reenvio)
{
    TInicio i;
    // Only the digits are kept, so a key typed or stored in spaced groups still matches CHAVE_NFE
    // and the file lookup.
    i.chave = TValidStr::SoNumero(ChaveNfe);
    if (i.chave.isEmpty()) {
        dialogs().error(reenvio ? QStringLiteral("CHAVE NF-e / NFC-e Inválida")
                                : QStringLiteral("Chave NF-e / NFC-e Invalida"));
        return std::nullopt;
    }
    i.arquivoXml = TValidNf::RetornaArquivoNFE(i.chave, taXml);
    if (i.arquivoXml.isEmpty()) {
        if (reenvio)
            dialogs().warning(QStringLiteral("Não Foi Possivel Localizar o Arquivo"));
        else
            dialogs().error(QStringLiteral("Não Foi Possivel Localizar o Arquivo com a Chave: \r\n") +
                            i.chave);
        return std::nullopt;
    }
    return i;
}

QString naoEncontrada(const QString &chave)
{
    return QStringLiteral("Nota Fiscal com a Chave: ") + chave + kCRLF +
           QStringLiteral("Não Encontrada na Tabela de Nota Fiscal");
}

// Reads the note of the key with the operation's own columns; tells the user when there is none.
bool abreNota(TQuery &q, const QString &colunas, const QString &chave, bool espacos = true)
{
    // The query is left open on the row when this returns true, and the caller reads its fields
    // from the same object. The espacos flag changes only the spacing in the SQL text; the
    // condition is the same.
    q.add(QStringLiteral("Select"))
        .add(colunas)
        .add(QStringLiteral("From NOTA_FISCAL"))
        .add(espacos ? QStringLiteral("Where CHAVE_NFE = :CHAVE_NF")
                     : QStringLiteral("Where CHAVE_NFE=:CHAVE_NF"));
    q.setParam(QStringLiteral("CHAVE_NF"), chave);
    q.open();
    if (!q.isEmpty()) return true;
    dialogs().error(naoEncontrada(chave));
    return false;
}

// The operation's own row (a sale) takes the note's code and situation, but only while this note is its
// current one: a sale may have older notes (rejected, voided, or issued twice by mistake), and their answers
// must not overwrite the situation of the note that stands. The table comes from the fixed list of
// RetornaNomeTabela, never from the caller's text.
void atualizaOperacao(const QString &tabela, const QStringList &linhas, const QVariantMap &valores,
                      int codigoRegistro, int codigoNF)
{
    // A register type without a table of its own is not an error: the step is skipped and the
    // note's row is still updated by the caller.
    if (tabela.isEmpty()) return;
    // Uses the same connection on which the callers opened their transaction, so call it while
    // that transaction is open and before its commit.
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Update ") + tabela + QStringLiteral(" Set"));
    for (const QString &l : linhas)
        q.add(l);
    // The second condition keeps older notes away from the sale. If sale 50 has NOTAFISCAL_EMITIDA
    // 120, an answer about note 119 matches no row and changes nothing; that is a normal outcome,
    // so the row count is not checked.
    q.add(QStringLiteral("Where CODIGO=:CODIG And NOTAFISCAL_EMITIDA=:NOTAFISCAL_EMITID"));
    for (auto it = valores.cbegin(); it != valores.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.setParam(QStringLiteral("CODIG"), codigoRegistro);
    q.setParam(QStringLiteral("NOTAFISCAL_EMITID"), codigoNF);
    q.execSql();
}

// The note's XML as it stands after the authority answered: the processed note the answer brought, or the
// saved file, which the client may have written again.
QByteArray xmlAtual(const QString &chave, const QByteArray &processado, const QByteArray &carregado)
{
    // The order runs from the freshest source to the oldest: the answer's own document, the file
    // as it is on disk now, and last the bytes read before sending, so ARQXML still gets the
    // loaded text when the file has gone or can't be opened.
    if (!processado.isEmpty()) return processado;
    const QString arquivo = TValidNf::RetornaArquivoNFE(chave, taXml);
    if (!arquivo.isEmpty()) {
        QFile f(arquivo);
        if (f.open(QIODevice::ReadOnly)) return f.readAll();
    }
    return carregado;
}

// ---- The printed cancellation event

struct TDadosEvento
{
    QString chave;
    QString justificativa;
    int cStat = 0;
    QString xMotivo;
    QString protocolo;
    // Already in the company's time zone when CancelaNFe fills it; the report prints it without
    // converting.
    QDateTime registro;
    int sequencia = 0;
    QString tpEvento;
};

// Lays the whole slip out in the title band, from top to bottom, with y as the running position.
// Company name and CNPJ come from PARAMETR, the note's number and series from the key, and the
// rest from the event data.
Report relatorioEvento(const TDadosEvento &ev)
{
    QString empresa;
    QString cnpj;
    {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("RAZAO_SOCIAL,CGC"))
            .add(QStringLiteral("FROM PARAMETR"));
        q.add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        empresa = q.field(QStringLiteral("RAZAO_SOCIAL")).asString().trimmed();
        cnpj = TValidStr::FormataCNPJCPF(TValidStr::SoNumero(q.field(QStringLiteral("CGC")).asString()));
    }
    const bool nfce = modeloDaChave(ev.chave) == u"65";
    const QString palavra = nfce ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");

    Report r;
    r.page.widthMm = 80;
    r.page.heightMm = 150;
    r.page.continuous = true;
    r.page.marginLeftPx = 8;
    r.page.marginRightPx = 8;
    r.page.marginTopPx = 8;
    r.title = QStringLiteral("Evento ") + ev.chave;
    constexpr double w = 285;
    double y = 0;
    // Each call places one field at y and then moves y down. With px 11 the field is 16 high and y
    // advances 17, so one unit stays free between lines. Calls must therefore stand in the order
    // in which the lines are printed.
    auto linha = [&](const QString &texto, double px = 11, bool negrito = false,
                     Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop) {
        // The text is captured by value because the report calls this function after linha has
        // returned, when a reference to its parameter would no longer be valid.
        ReportElement e = ReportElement::field(
            QRectF(0, y, w, px + 5), [texto] { return texto; }, px, negrito, a);
        e.overflow = ReportElement::WordWrap;
        r.titleBand.elements << e;
        y += px + 6;
    };
    linha(empresa, 12, true, Qt::AlignHCenter | Qt::AlignTop);
    linha(QStringLiteral("CNPJ: ") + cnpj, 11, false, Qt::AlignHCenter | Qt::AlignTop);
    r.titleBand.elements << ReportElement::line(QRectF(0, y, w, 0));
    y += 6;
    linha(QStringLiteral("EVENTO DE CANCELAMENTO DA ") + palavra, 12, true, Qt::AlignHCenter | Qt::AlignTop);
    // Positions 25 to 33 of the key hold the note's number, nine digits with its leading zeros, as
    // it is printed here.
    linha(QStringLiteral("Nº ") + ev.chave.mid(25, 9) + QStringLiteral("  Série ") + serieDaChave(ev.chave));
    linha(QStringLiteral("Chave de Acesso:"), 11, true);
    linha(TValidStr::FormataChaveNfe(ev.chave), 10);
    linha(QStringLiteral("Tipo do Evento: ") + ev.tpEvento + QStringLiteral("  Sequência: ") +
          QString::number(ev.sequencia));
    linha(QStringLiteral("Protocolo: ") + ev.protocolo);
    linha(QStringLiteral("Registrado em: ") + ev.registro.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    linha(QStringLiteral("Retorno: ") + QString::number(ev.cStat) + QStringLiteral(" - ") + ev.xMotivo);
    r.titleBand.elements << ReportElement::line(QRectF(0, y, w, 0));
    y += 6;
    linha(QStringLiteral("Justificativa:"), 11, true);
    // The justification may take several lines: the band grows with it.
    ReportElement just = ReportElement::field(
        QRectF(0, y, w, 16), [t = ev.justificativa] { return t; }, 11);
    just.overflow = ReportElement::WordWrap;
    r.titleBand.elements << just;
    y += 22;
    // The height can be set only now, when y has passed every element. The 22 just added covers
    // the justification's first 16 units and a margin of 6.
    r.titleBand.height = y;
    return r;
}

// Prints the event on the workstation's NFC-e printer and keeps it as PDF beside the notes' PDFs, named as
// the event's file, so that the mail finds it.
void imprimeEvento(const TDadosEvento &ev, const QString &nomeArquivo)
{
    // Printing and the PDF are independent: a printer error is shown and the PDF is still written,
    // because the mail needs the file even when no paper came out.
    Report rel = relatorioEvento(ev);
    QString erro;
    const QString impressora = TRelNfceBase::impressoraNfce();
    // With no NFC-e printer set for the workstation the paper copy is skipped without a message.
    if (!impressora.isEmpty() && !printReportOn(rel, impressora, &erro))
        dialogs().error(QStringLiteral("Não foi possível imprimir o evento:\r\n") + erro);
    // completeBaseName drops only the last extension, so a name ending in "-procEventoNFe.xml"
    // gives the same name ending in "-procEventoNFe.pdf".
    const QString pdf =
        TValidNf::PathNfePDF() + QFileInfo(nomeArquivo).completeBaseName() + QStringLiteral(".pdf");
    // The folder may not exist yet on this workstation, and the export needs it in place.
    QDir().mkpath(QFileInfo(pdf).absolutePath());
    if (!exportReportPdf(rel, pdf, &erro))
        dialogs().error(QStringLiteral("Não foi possível gerar o arquivo PDF:\r\n") + pdf + kCRLF + erro);
}

} // namespace

// ---- Cancellation

void TValidNf::CancelaNFe(const QString &ChaveNfe, bool Imprimir)
{
    // The cancellation goes in two stages: the event is sent first, then the note is queried, and
    // it is the query's answer that decides whether the rows are marked as cancelled. Printing and
    // mailing follow only after the commit.
    const std::optional<TInicio> inicio = inicioComum(ChaveNfe, false);
    if (!inicio) return;
    const QString chave = inicio->chave;
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    TQuery nota(conn);
    if (!abreNota(nota,
                  QStringLiteral("CODIGO_NF,CODIGO_VENDA,TIPO_REGISTRO,EVE_SEQUENCIA,COD_CLIENTE,TIPO_NFE"),
                  chave))
        return;
    TOperacao op;
    op.codigoNF = nota.field(QStringLiteral("CODIGO_NF")).asInteger();
    op.tipoNFE = nota.field(QStringLiteral("TIPO_NFE")).asString();
    op.serie = serieDaChave(chave);
    op.chave = chave;
    // Trimmed because the type is compared with exact codes such as "V" and "TS" further down,
    // where a padded value would match none.
    op.tipoRegistro = nota.field(QStringLiteral("TIPO_REGISTRO")).asString().trimmed();
    op.codigoRegistro = nota.field(QStringLiteral("CODIGO_VENDA")).asInteger();
    const int codCliente = nota.field(QStringLiteral("COD_CLIENTE")).asInteger();

    QString justificativa;
    // Leaving this dialog ends the operation before anything has been sent or logged.
    if (!TValidBol::InputTexto(QStringLiteral("Digite a Justificativa para o CANCELAMENTO"), justificativa))
        return;

    // Each operation makes this call before it asks for webServiceDoComponente, and the argument
    // is the note's model, so keep the two in this order.
    Carregar_WebService(modeloDaChave(chave));
    componenteNFe().NotasFiscais.clear();
    const QByteArray xml = lerArquivo(inicio->arquivoXml);
    QString protocolo = protocoloDoXml(xml);
    if (protocolo.isEmpty()) {
        // A note saved before its protocol came: the one the issue stored with the sale's note.
        TQuery p(conn);
        p.add(QStringLiteral("Select PROTOCOLO_ENVIO_NFE From NOTA_FISCAL Where CHAVE_NFE=:CHAVE_NF"));
        p.setParam(QStringLiteral("CHAVE_NF"), chave);
        p.open();
        protocolo = p.field(QStringLiteral("PROTOCOLO_ENVIO_NFE")).asString().trimmed();
    }
    TWebServiceNFe ws = webServiceDoComponente();

    // The authority compares the event's time with its own clock and with the note's issue: a workstation
    // clock an hour off is put right by one more attempt.
    QDateTime momento = AgoraFiscal();
    TRetornoEvento evento;
    int cStatEvento = 0;
    QString motivoEvento;
    // Only 578 and 579 lead to a second attempt; any other answer leaves the loop at once. With
    // the clock at 15:00, a 578 sends the event again dated about 14:00 and a 579 dated about
    // 16:00. After the second attempt its answer stands, whatever it is.
    for (int tentativa = 1; tentativa <= 2; ++tentativa) {
        try {
            evento = ws.cancela(chave, protocolo, justificativa, momento, 1, op.codigoNF);
        } catch (const std::exception &e) {
            // The failure is logged before it is raised again with a readable prefix. The
            // exception leaves the method, so neither the query nor the updates run.
            loga(op, QStringLiteral("\"CAN\" "), 0, textoErro(e), xml);
            throw EAValidacException(QStringLiteral("Falha ao enviar pedido de cancelamento\r\n") +
                                     textoErro(e));
        }
        // The event's own status comes before that of the lot that carried it: with 128 for the
        // lot and 135 for the event, 135 is used. The lot's status and reason serve only when the
        // event has none, for instance when the whole request was refused.
        cStatEvento = evento.evento.cStat > 0 ? evento.evento.cStat : evento.cStat;
        motivoEvento = evento.evento.cStat > 0 ? evento.evento.xMotivo : evento.xMotivo;
        if (cStatEvento > 0)
            loga(op, QStringLiteral("\"CAN\" "), cStatEvento, motivoEvento, evento.xmlRetorno);
        if (cStatEvento == 578)
            momento = AgoraFiscal().addSecs(-3600);
        else if (cStatEvento == 579)
            momento = AgoraFiscal().addSecs(3600);
        else
            break;
    }
    // The event's identifier carries letters in front of its digits, and the file name uses the
    // digits alone. Without one in the answer, the same number is built by hand: type 110111, the
    // 44 digits of the key and sequence 01, 52 digits in all.
    QString idEvento = TValidStr::SoNumero(evento.idEvento);
    if (idEvento.isEmpty()) idEvento = QStringLiteral("110111") + chave + QStringLiteral("01");
    const QString nomeArquivo = idEvento + QStringLiteral("-procEventoNFe.xml");
    Grava_Erro_Nfe(cStatEvento, motivoEvento);

    TRetornoConsulta consulta;
    try {
        // The query runs even when the event was refused, since the note may already be cancelled
        // at the authority, for example by an earlier attempt whose answer was lost. In that case
        // the rows are brought up to date here.
        consulta = ws.consulta(chave, elementoNFe(xml));
    } catch (const std::exception &e) {
        loga(op, QStringLiteral("\"CAN-CON\" "), 0, textoErro(e), xml);
        throw EAValidacException(QStringLiteral("Falha ao consultar cancelamento\r\n") + textoErro(e));
    }
    if (consulta.cStat > 0)
        loga(op, QStringLiteral("\"CAN-CON\" "), consulta.cStat, consulta.xMotivo, consulta.xmlRetorno);
    Grava_Erro_Nfe(consulta.cStat, consulta.xMotivo);

    // Nothing is written unless the query confirms the cancellation. The user sees both answers,
    // because the event's refusal usually explains why the note still stands.
    if (!HeCodCancelada(consulta.cStat)) {
        dialogs().error(QStringLiteral("*RETORNO SEFAZ*\r\n\r\nEVENTO: ") + QString::number(cStatEvento) +
                        u'-' + motivoEvento + kCRLF + kCRLF + QStringLiteral("NF-e / NFC-e: ") +
                        QString::number(consulta.cStat) + u'-' + consulta.xMotivo);
        return;
    }

    const QString tpEvento = evento.tpEvento.isEmpty() ? QStringLiteral("110111") : evento.tpEvento;
    {
        // Both updates belong to this transaction, and commit is reached only after the note's
        // update found its row.
        TTransaction tr(conn);
        atualizaOperacao(
            RetornaNomeTabela(op.tipoRegistro),
            {QStringLiteral("ERRO_NFE=:ERRO_NF,SITUACAO_NFE=:SITUACAO_NF")},
            {{QStringLiteral("ERRO_NF"), 101}, {QStringLiteral("SITUACAO_NF"), QStringLiteral("C")}},
            op.codigoRegistro, op.codigoNF);
        TQuery q(conn);
        q.add(QStringLiteral("Update NOTA_FISCAL Set"))
            .add(QStringLiteral("ERRO_NFE=:ERRO_NF,SITUACAO_NFE=:SITUACAO_NF,"))
            .add(QStringLiteral("ARQXML=:ARQXM,COD_SIT_SPED=:COD_SIT_SPE,"))
            .add(QStringLiteral("RETORNO_CONSULTA=:RETORNO_CONSULT,"))
            .add(QStringLiteral("EVE_DATA=:EVE_DAT,EVE_PROTOCOLO=:EVE_PROTOCOL,"))
            .add(QStringLiteral("EVE_ERRO_NFE=:EVE_ERRO_NF,EVE_TP_EVENTO=:EVE_TP_EVENT,"))
            .add(QStringLiteral("EVE_SEQUENCIA=:EVE_SEQUENCI,EVE_NOME_ARQ=:EVE_NOME_ARQ"))
            .add(QStringLiteral("Where CHAVE_NFE=:CHAVE_NF"));
        // Stored as 101 whichever code HeCodCancelada accepted, so a cancelled note has a single
        // value in this column. The event's own status goes to EVE_ERRO_NFE.
        q.setParam(QStringLiteral("ERRO_NF"), 101);
        q.setParam(QStringLiteral("SITUACAO_NF"), QStringLiteral("C"));
        q.setParam(QStringLiteral("ARQXM"), QString::fromUtf8(xmlAtual(chave, consulta.procNFe, xml)));
        q.setParam(QStringLiteral("COD_SIT_SPE"), QStringLiteral("02"));
        // Cut to 100 characters here, as in the other operations, so a longer reason is stored
        // shortened; the log row gets the full text.
        q.setParam(QStringLiteral("RETORNO_CONSULT"), consulta.xMotivo.left(100));
        // Kept as the company's state tells the time, as the note's own moments are.
        q.setParam(QStringLiteral("EVE_DAT"),
                   evento.evento.dhRecbto.isValid()
                       ? QVariant(evento.evento.dhRecbto.toTimeZone(FusoHorarioEmpresa()))
                       : QVariant());
        q.setParam(QStringLiteral("EVE_PROTOCOL"), evento.evento.nProt);
        q.setParam(QStringLiteral("EVE_ERRO_NF"), cStatEvento);
        q.setParam(QStringLiteral("EVE_TP_EVENT"), tpEvento);
        // An answer without a sequence counts as the first event, in line with the "01" that
        // closes the fallback file name.
        q.setParam(QStringLiteral("EVE_SEQUENCI"), evento.nSeqEvento > 0 ? evento.nSeqEvento : 1);
        q.setParam(QStringLiteral("EVE_NOME_ARQ"), nomeArquivo);
        q.setParam(QStringLiteral("CHAVE_NF"), chave);
        // Another workstation may have removed the note while the authority answered: nothing is written.
        if (q.execSql() == 0) {
            dialogs().error(naoEncontrada(chave));
            return;
        }
        tr.commit();
    }

    // The cancellation is already committed here. Without printing there is no PDF of the event
    // either, so the offer to mail it is left out as well.
    if (!Imprimir) return;
    TDadosEvento dados;
    dados.chave = chave;
    dados.justificativa = justificativa;
    dados.cStat = cStatEvento;
    dados.xMotivo = motivoEvento;
    dados.protocolo = evento.evento.nProt;
    dados.registro = evento.evento.dhRecbto.toTimeZone(FusoHorarioEmpresa());
    dados.sequencia = evento.nSeqEvento > 0 ? evento.nSeqEvento : 1;
    dados.tpEvento = tpEvento;
    imprimeEvento(dados, nomeArquivo);
    if (!dialogs().confirm(QStringLiteral("Deseja Enviar este Cancelamento Por E-Mail?"),
                           QStringLiteral("Enviar E-Mail")))
        return;
    const QString tipo = op.tipoRegistro;
    // The type also decides in which table codCliente is looked up: code 7 is a customer for "V"
    // or "DV", a supplier for "C" or "DC" and a branch for "TS". A type outside these stops the
    // mail, because the same code in the wrong table would give someone else's address.
    TTipoDest destinatario;
    if (tipo == u"V" || tipo == u"DV")
        destinatario = tdCliente;
    else if (tipo == u"C" || tipo == u"DC")
        destinatario = tdFornecedor;
    else if (tipo == u"TS")
        destinatario = tdFilial;
    else {
        dialogs().warning(QStringLiteral("\"TIPO_REGISTRO\" Invalido"));
        return;
    }
    EnviarEmailNFe(chave, destinatario, codCliente, tnEvento);
}

// ---- Number voiding

void TValidNf::InutilizaNFe(int NrNota, const QString &TpNota, int NrOpr, const QString &Opr)
{
    const bool nfce = TpNota == u"65";
    const QString tipoNFE = nfce ? QStringLiteral("5") : QStringLiteral("1");
    // An NF-e and an NFC-e can have the same number, so this condition goes into both the Select
    // and the Update. Voiding NFC-e 120 then leaves NF-e 120 alone.
    const QString filtro =
        nfce ? QStringLiteral(" And TIPO_NFE = '5'") : QStringLiteral(" And TIPO_NFE = '1'");
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    const QString numero = QString::number(NrNota);

    // What the caller passes comes first. A blank type or a code of 0 is filled from the note's
    // row below, each on its own.
    QString tipoRegistro = Opr;
    int codigoRegistro = NrOpr;
    {
        TQuery q(conn);
        q.add(QStringLiteral("Select"))
            .add(QStringLiteral("SITUACAO_NFE,CODIGO_VENDA,TIPO_REGISTRO"))
            .add(QStringLiteral("From NOTA_FISCAL"))
            .add(QStringLiteral("Where CODIGO_NF = :CODIGO_N") + filtro);
        q.setParam(QStringLiteral("CODIGO_N"), NrNota);
        q.open();
        if (q.isEmpty()) {
            dialogs().error(QStringLiteral("Nota Fiscal Nº: ") + numero + kCRLF +
                            QStringLiteral("Não Encontrado na Tabela de Nota Fiscal"));
            return;
        }
        if (tipoRegistro.trimmed().isEmpty())
            tipoRegistro = q.field(QStringLiteral("TIPO_REGISTRO")).asString().trimmed();
        if (codigoRegistro == 0) codigoRegistro = q.field(QStringLiteral("CODIGO_VENDA")).asInteger();
        const QString situacao = q.field(QStringLiteral("SITUACAO_NFE")).asString().trimmed();
        // These notes are in use or already settled: "T" is what a resend writes after status 100,
        // "C" what a cancellation writes, and "X" a note issued offline that still has to be sent.
        // Their numbers are not free to be voided.
        if (situacao == u"T" || situacao == u"C" || situacao == u"X") {
            dialogs().warning(
                QStringLiteral("A NFE não pode ser INUTILIZADA\r\nConsulte a NFe Antes de INUTILIZAR"));
            return;
        }
    }

    int serie = 0;
    {
        TQuery q(conn);
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("NFCE_SERIE"))
            .add(QStringLiteral("FROM CONFIG_DFE"));
        q.add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        serie = q.field(QStringLiteral("NFCE_SERIE")).asInteger();
    }
    QString cnpj;
    {
        TQuery q(conn);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("CGC")).add(QStringLiteral("FROM PARAMETR"));
        q.add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        cnpj = TValidStr::SoNumero(q.field(QStringLiteral("CGC")).asString());
    }
    // The request takes the year in two digits: 2031 gives 31.
    const int ano = AgoraFiscal().date().year() % 100;
    const QString justificativa =
        QStringLiteral("NF-e / NFC-e INUTILIZADA PELO USUARIO ( teste ) ATRAVES DO SISTEMA VORN");

    TOperacao op;
    op.codigoNF = NrNota;
    op.tipoNFE = tipoNFE;
    op.serie = QString::number(serie);
    op.tipoRegistro = tipoRegistro;
    op.codigoRegistro = codigoRegistro;

    Carregar_WebService(TpNota);
    TWebServiceNFe ws = webServiceDoComponente();
    TRetornoInutilizacao retorno;
    bool jaInutilizada = false;
    QString erro;
    // Unlike the cancellation, an exception does not end the method here, because one of the
    // possible messages means that the number is already voided. Any other failure goes on to the
    // check of HeCodInutilizada and ends there with the warning.
    try {
        // The number is given twice, as the first and the last of the range, so exactly one number
        // is voided.
        retorno = ws.inutiliza(cnpj, ano, nfce ? TModeloDF::moNFCe : TModeloDF::moNFe, serie, NrNota, NrNota,
                               justificativa);
    } catch (const std::exception &e) {
        erro = textoErro(e);
        loga(op, QStringLiteral("\"INU\" "), 0, erro, QByteArray());
        // Compared without accents and in upper case, so "já está inutilizada" is recognised
        // however it was written.
        jaInutilizada = semAcento(erro).contains(QStringLiteral("JA ESTA INUTILIZADA"));
    }
    // The library raised on that refusal; this client answers it, with the same words in the reason.
    if (!jaInutilizada && semAcento(retorno.xMotivo).contains(QStringLiteral("JA ESTA INUTILIZADA"))) {
        jaInutilizada = true;
        erro = retorno.xMotivo;
    }
    Grava_Erro_Nfe(retorno.cStat, retorno.xMotivo);
    if (retorno.cStat > 0)
        loga(op, QStringLiteral("\"INU\" "), retorno.cStat, retorno.xMotivo, retorno.xmlRetorno);

    // A number that the authority had already voided counts as success, so the local rows catch up
    // with it.
    if (!HeCodInutilizada(retorno.cStat) && !jaInutilizada) {
        dialogs().warning(QStringLiteral("Não Foi Possivel INUTILIZAR a Nota Nº: ") + numero + kCRLF +
                          QString::number(retorno.cStat) + u'-' + retorno.xMotivo);
        return;
    }

    {
        TTransaction tr(conn);
        TQuery q(conn);
        q.add(QStringLiteral("Update NOTA_FISCAL Set"))
            .add(QStringLiteral("ERRO_NFE=:ERRO_NF,SITUACAO_NFE=:SITUACAO_NF,"))
            .add(QStringLiteral("COD_SIT_SPED=:COD_SIT_SPE,RETORNO_CONSULTA=:RETORNO_CONSULT"))
            .add(QStringLiteral("Where CODIGO_NF=:CODIGO_N") + filtro);
        q.setParam(QStringLiteral("ERRO_NF"), 102);
        q.setParam(QStringLiteral("SITUACAO_NF"), QStringLiteral("I"));
        q.setParam(QStringLiteral("COD_SIT_SPE"), QStringLiteral("05"));
        // After an exception the reason is in erro and not in retorno, so the text is taken from
        // wherever the refusal was found.
        q.setParam(QStringLiteral("RETORNO_CONSULT"), (jaInutilizada ? erro : retorno.xMotivo).left(100));
        q.setParam(QStringLiteral("CODIGO_N"), NrNota);
        // The note is updated before the operation's row, so when it is no longer there the method
        // leaves without touching the sale and without a commit.
        if (q.execSql() == 0) {
            dialogs().error(QStringLiteral("Nota Fiscal Nº: ") + numero + kCRLF +
                            QStringLiteral("Não Encontrado na Tabela de Nota Fiscal"));
            return;
        }
        atualizaOperacao(
            RetornaNomeTabela(tipoRegistro), {QStringLiteral("ERRO_NFE=:ERRO_NF,SITUACAO_NFE=:SITUACAO_NF")},
            {{QStringLiteral("ERRO_NF"), 102}, {QStringLiteral("SITUACAO_NF"), QStringLiteral("I")}},
            codigoRegistro, NrNota);
        tr.commit();
    }
    dialogs().information(QStringLiteral("Nota Nº: ") + numero + kCRLF +
                          QStringLiteral("INUTILIZADA Com Sucesso!"));
}

// ---- Status query

void TValidNf::ConsultarNFe(const QString &ChaveNfe)
{
    // Asks the authority for the note's status and copies the answer to the note and its
    // operation. Unlike the other operations it expects no particular result: any status except
    // 105 and 0 is written, after RetornaSituacaTxt has turned it into a situation and a SPED
    // code.
    const std::optional<TInicio> inicio = inicioComum(ChaveNfe, false);
    if (!inicio) return;
    const QString chave = inicio->chave;
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    int tempoLote = 0;
    {
        TQuery q(conn);
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("TEMPO_CONSULTA_LOTE"))
            .add(QStringLiteral("FROM CONFIG_DFE"));
        q.add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        tempoLote = q.field(QStringLiteral("TEMPO_CONSULTA_LOTE")).asInteger();
    }
    TQuery nota(conn);
    if (!abreNota(nota,
                  QStringLiteral("CODIGO_NF,CODIGO_VENDA,TIPO_REGISTRO,SITUACAO_NFE,DATA_STATUS,TIPO_NFE"),
                  chave))
        return;
    TOperacao op;
    op.codigoNF = nota.field(QStringLiteral("CODIGO_NF")).asInteger();
    op.tipoNFE = nota.field(QStringLiteral("TIPO_NFE")).asString();
    op.serie = serieDaChave(chave);
    op.chave = chave;
    op.tipoRegistro = nota.field(QStringLiteral("TIPO_REGISTRO")).asString().trimmed();
    op.codigoRegistro = nota.field(QStringLiteral("CODIGO_VENDA")).asInteger();
    // Kept from before the query, because it decides both the waiting time and whether an offline
    // note keeps its contingency state after the answer.
    const QString situacaoAntes = nota.field(QStringLiteral("SITUACAO_NFE")).asString().trimmed();

    // A note whose lot is being processed must wait TEMPO_CONSULTA_LOTE minutes from DATA_STATUS.
    // With 10:00 and 5 minutes, a query at 10:03 is refused and one at 10:05 goes through. Without
    // a date there is nothing to count from and the query is allowed.
    if (situacaoAntes == u"L" && !nota.field(QStringLiteral("DATA_STATUS")).isNull()) {
        const QDateTime liberada =
            nota.field(QStringLiteral("DATA_STATUS")).asDateTime().addSecs(tempoLote * 60LL);
        if (appClock().now() < liberada) {
            dialogs().error(
                QStringLiteral("NOTA BLOQUEADA PARA CONSULTA\r\n\r\nMotivo: LOTE EM PROCESSAMENTO\r\n\r\n"
                               "Aguardar até: ") +
                liberada.toString(QStringLiteral("dd/MM/yy HH:mm:ss")));
            return;
        }
    }

    Carregar_WebService(modeloDaChave(chave));
    componenteNFe().NotasFiscais.clear();
    const QByteArray xml = lerArquivo(inicio->arquivoXml);
    TRetornoConsulta retorno;
    try {
        TWebServiceNFe ws = webServiceDoComponente();
        retorno = ws.consulta(chave, elementoNFe(xml));
    } catch (const std::exception &e) {
        // The failure is logged and shown but not raised again; with no status received, the check
        // for 0 further down leaves before anything is written.
        loga(op, QStringLiteral("\"CON\" "), 0, textoErro(e), xml);
        const QString mensagem = QStringLiteral("Falha ao Consultar NF-e / NFC-e:\r\n") + textoErro(e);
        SalvaLogErro(chave, mensagem);
        dialogs().error(mensagem);
    }
    if (retorno.cStat > 0)
        loga(op, QStringLiteral("\"CON\" "), retorno.cStat, retorno.xMotivo, retorno.xmlRetorno);
    Grava_Erro_Nfe(retorno.cStat, retorno.xMotivo);
    QString situacao;
    QString codSped;
    RetornaSituacaTxt(retorno.cStat, situacao, codSped);

    // The lot has no result yet, so the method returns before the updates and the stored situation
    // remains.
    if (retorno.cStat == 105) {
        dialogs().warning(QStringLiteral("Lote em Processamento\r\nFavor aguardar o retorno da sefaz"));
        return;
    }
    // Issued offline and not yet known to the authority: it must still be sent, so it stays a contingency
    // note.
    if (situacaoAntes == u"X" && situacao != u"T") situacao = QStringLiteral("X");
    // Follows the situation just settled: a note that was "X" and did not come back as "T" stays
    // "X" with transmission "C"; every other outcome is recorded as "N".
    const QString tipoTransmissao = situacao == u"X" ? QStringLiteral("C") : QStringLiteral("N");
    // No status means there was no answer to record, and writing one would replace the note's last
    // known situation with an empty result.
    if (retorno.cStat == 0) return;

    {
        TTransaction tr(conn);
        TQuery q(conn);
        q.add(QStringLiteral("Update NOTA_FISCAL Set"))
            .add(QStringLiteral("ERRO_NFE=:ERRO_NF,SITUACAO_NFE=:SITUACAO_NF,"))
            .add(QStringLiteral("TIPO_TRANSMISSAO=:TIPO_TRANSMISSA,COD_SIT_SPED=:COD_SIT_SPE,"))
            .add(QStringLiteral("ARQXML=:ARQXM,RETORNO_CONSULTA=:RETORNO_CONSULT"))
            .add(QStringLiteral("Where CHAVE_NFE=:CHAVE_NF"));
        q.setParam(QStringLiteral("ERRO_NF"), retorno.cStat);
        q.setParam(QStringLiteral("SITUACAO_NF"), situacao);
        q.setParam(QStringLiteral("TIPO_TRANSMISSA"), tipoTransmissao);
        q.setParam(QStringLiteral("COD_SIT_SPE"), codSped);
        q.setParam(QStringLiteral("ARQXM"), QString::fromUtf8(xmlAtual(chave, retorno.procNFe, xml)));
        q.setParam(QStringLiteral("RETORNO_CONSULT"), retorno.xMotivo.left(100));
        q.setParam(QStringLiteral("CHAVE_NF"), chave);
        // No row changed means the note disappeared while the query ran. The method leaves before
        // the operation's row is updated and before the commit.
        if (q.execSql() == 0) {
            dialogs().error(naoEncontrada(chave));
            return;
        }
        atualizaOperacao(
            RetornaNomeTabela(op.tipoRegistro),
            {QStringLiteral("ERRO_NFE=:ERRO_NF,SITUACAO_NFE=:SITUACAO_NF")},
            {{QStringLiteral("ERRO_NF"), retorno.cStat}, {QStringLiteral("SITUACAO_NF"), situacao}},
            op.codigoRegistro, op.codigoNF);
        tr.commit();
    }
    dialogs().information(QStringLiteral("Retorno da NF-e / NFC-e Nº: ") + QString::number(op.codigoNF) +
                          kCRLF + QString::number(retorno.cStat) + QStringLiteral(" - ") + retorno.xMotivo);
}

// ---- Resend of a note issued offline

void TValidNf::TransmitirContigencia(const QString &ChaveNFE)
{
    // Sends the saved XML again for authorisation. Only status 100 changes the rows, to situation
    // "T" and transmission "N"; with any other answer the note stays as it was and can be sent
    // again.
    const std::optional<TInicio> inicio = inicioComum(ChaveNFE, true);
    if (!inicio) return;
    const QString chave = inicio->chave;
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    TQuery nota(conn);
    if (!abreNota(nota, QStringLiteral("CODIGO_NF,TIPO_REGISTRO,CODIGO_VENDA"), chave, false)) return;
    const bool nfce = modeloDaChave(chave) == u"65";
    TOperacao op;
    op.codigoNF = nota.field(QStringLiteral("CODIGO_NF")).asInteger();
    // The type comes from the key's model, since TIPO_NFE is not among the columns read here: "65"
    // gives "5", anything else "1".
    op.tipoNFE = nfce ? QStringLiteral("5") : QStringLiteral("1");
    op.serie = serieDaChave(chave);
    op.chave = chave;
    op.tipoRegistro = nota.field(QStringLiteral("TIPO_REGISTRO")).asString().trimmed();
    op.codigoRegistro = nota.field(QStringLiteral("CODIGO_VENDA")).asInteger();

    Carregar_WebService(modeloDaChave(chave));
    // This list belongs to the shared component, so it is emptied before the work and again on the
    // ways out after sending, and no note is left in it for the next operation.
    componenteNFe().NotasFiscais.clear();
    const QByteArray xml = lerArquivo(inicio->arquivoXml);

    TRetornoAutorizacao retorno;
    int cStat = 0;
    QString motivo;
    try {
        TWebServiceNFe ws = webServiceDoComponente();
        retorno = ws.autoriza(elementoNFe(xml), nfce ? 10 : 0);
        // A processed lot answers for the lot; the note's own answer is in its protocol.
        const bool daNota = retorno.protocolo.cStat > 0;
        // With 104 for the lot and 100 in the protocol, cStat becomes 100 and the note counts as
        // authorised. Testing the lot's code alone would never reach the branch for 100 in that
        // case.
        cStat = daNota ? retorno.protocolo.cStat : retorno.cStat;
        motivo = daNota ? retorno.protocolo.xMotivo : retorno.xMotivo;
    } catch (const std::exception &e) {
        loga(op, QStringLiteral("\"CONTI\" "), 0, textoErro(e), xml);
        const QString mensagem = (nfce ? QStringLiteral("Falha ao Enviar NFC-e em Contigencia:\r\n")
                                       : QStringLiteral("Falha ao Enviar NF-e em Contigencia\r\n")) +
                                 textoErro(e);
        SalvaLogErro(chave, mensagem);
        dialogs().error(mensagem);
    }
    Grava_Erro_Nfe(cStat, motivo);
    if (cStat > 0) loga(op, QStringLiteral("\"CONTI\" "), cStat, motivo, retorno.xmlRetorno);

    if (cStat == 100) {
        TTransaction tr(conn);
        // Here the operation's row is updated first. If the note's own update then finds no row,
        // the method returns without the commit, so this change must stay inside the same
        // transaction.
        atualizaOperacao(RetornaNomeTabela(op.tipoRegistro),
                         {QStringLiteral("ERRO_NFE=:ERRO_NF,SITUACAO_NFE=:SITUACAO_NF,"),
                          QStringLiteral("TIPO_TRANSMISSAO=:TIPO_TRANSMISSA")},
                         {{QStringLiteral("ERRO_NF"), 100},
                          {QStringLiteral("SITUACAO_NF"), QStringLiteral("T")},
                          {QStringLiteral("TIPO_TRANSMISSA"), QStringLiteral("N")}},
                         op.codigoRegistro, op.codigoNF);
        TQuery q(conn);
        q.add(QStringLiteral("Update NOTA_FISCAL Set"))
            .add(QStringLiteral("ERRO_NFE=:ERRO_NF,SITUACAO_NFE=:SITUACAO_NF,"))
            .add(QStringLiteral("TIPO_TRANSMISSAO=:TIPO_TRANSMISSA,ARQXML=:ARQXM,"))
            .add(QStringLiteral("RETORNO_ENVIO=:RETORNO_ENVI,RETORNO_CONSULTA=:RETORNO_CONSULT,"))
            .add(QStringLiteral("COD_SIT_SPED='00'"))
            .add(QStringLiteral("Where CHAVE_NFE=:CHAVE_NF"));
        q.setParam(QStringLiteral("ERRO_NF"), 100);
        q.setParam(QStringLiteral("SITUACAO_NF"), QStringLiteral("T"));
        q.setParam(QStringLiteral("TIPO_TRANSMISSA"), QStringLiteral("N"));
        // The processed note from the answer is preferred, because it carries the protocol that
        // protocoloDoXml looks for when the note is cancelled later.
        q.setParam(QStringLiteral("ARQXM"), QString::fromUtf8(xmlAtual(chave, retorno.procNFe, xml)));
        q.setParam(QStringLiteral("RETORNO_ENVI"), motivo.left(100));
        q.setParam(QStringLiteral("RETORNO_CONSULT"), motivo.left(100));
        q.setParam(QStringLiteral("CHAVE_NF"), chave);
        if (q.execSql() == 0) {
            dialogs().error(naoEncontrada(chave));
            componenteNFe().NotasFiscais.clear();
            return;
        }
        tr.commit();
        // An NF-e has a printed document of its own, which this program does not make; a consumer note is
        // printed by the screen that issued it.
        if (nfce)
            dialogs().information(QStringLiteral("*RETORNO SEFAZ*\r\n") + QString::number(cStat) + u'-' +
                                  motivo);
    } else {
        dialogs().error(QStringLiteral("*RETORNO SEFAZ*\r\n") + QString::number(cStat) + u'-' + motivo);
    }
    componenteNFe().NotasFiscais.clear();
}

// ---- Mail of a note or of its last event

void TValidNf::EnviarEmailNFe(const QString &ChaveNfe, TTipoDest TipoDestinatario, int CodigoDestinario,
                              TTipoNota TipoDocto)
{
    // Finds the recipient's address, asking for it when needed, then the XML and PDF of the note
    // or of its event, and sends them. CancelaNFe ends here with tnEvento.
    const QString chave = TValidStr::SoNumero(ChaveNfe);
    const QString palavra = modeloDaChave(chave) == u"65" ? QStringLiteral("NFC-e") : QStringLiteral("NF-e");
    const QString numero = chave.mid(25, 9);
    TConnection &conn = dtmBrelvin().ConnBrelvin;

    static const char *const tabelas[] = {"ACADCLIE", "ACADFORN", "ACADFILIAL"};
    // The recipient type is used directly as the index, so the array must keep the order and the
    // number of the TTipoDest values; a new type needs its table here. The name joined into the
    // SQL below can only be one of these three.
    const QString tabela = QString::fromLatin1(tabelas[TipoDestinatario]);
    QString email;
    {
        TQuery q(conn);
        q.add(QStringLiteral("Select")).add(QStringLiteral("E_MAIL From")).add(tabela);
        q.add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), CodigoDestinario);
        q.open();
        email = q.field(QStringLiteral("E_MAIL")).asString().trimmed();
    }
    // The consumer stands for every walk-in customer: an address typed for one of them is not kept.
    const bool consumidor = TipoDestinatario == tdCliente && CodigoDestinario < 2;
    // Customer codes below 2 are the consumer, who is asked for an address each time, even if the
    // row has one. Everyone else is asked only when the stored address is blank.
    if (email.isEmpty() || consumidor) {
        const std::optional<QString> resposta =
            dialogs().inputText(QStringLiteral("E-mail"), QStringLiteral("Favor informar o E-mail agora"));
        // Cancelling the dialog and confirming a blank text both end here, with nothing saved and
        // nothing sent.
        if (!resposta || resposta->trimmed().isEmpty()) return;
        email = resposta->trimmed();
        if (!consumidor) {
            // The address is committed before the mail goes out, so it is kept even if the sending
            // fails and need not be typed again.
            TTransaction tr(conn);
            TQuery q(conn);
            q.add(QStringLiteral("Update ") + tabela + QStringLiteral(" Set"))
                .add(QStringLiteral("E_MAIL=:E_MAI"))
                .add(QStringLiteral("Where CODIGO=:CODIG"));
            q.setParam(QStringLiteral("E_MAI"), email);
            q.setParam(QStringLiteral("CODIG"), CodigoDestinario);
            // The count is kept so that the warning can wait until the transaction is over. A
            // missing record does not stop the mail, which goes to the typed address all the same.
            const int linhas = q.execSql();
            tr.commit();
            if (linhas == 0)
                dialogs().warning(
                    QStringLiteral("O cadastro %1 não foi encontrado; o e-mail não foi gravado.")
                        .arg(CodigoDestinario));
        }
    }

    const bool evento = TipoDocto == tnEvento;
    const QString xml = evento ? RetornaArquivoEVE(chave, taXml) : RetornaArquivoNFE(chave, taXml);
    const QString pdf = evento ? RetornaArquivoEVE(chave, taPdf) : RetornaArquivoNFE(chave, taPdf);
    // The XML is the fiscal document itself, so without it nothing is sent. This check comes after
    // the address was settled, and an address typed above remains saved.
    if (xml.isEmpty()) {
        dialogs().error(QStringLiteral("Arquivo XML Não Encontrado\r\n") + u'"' + chave + u'"');
        return;
    }

    QString fantasia;
    {
        TQuery q(conn);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("FANTASIA")).add(QStringLiteral("FROM PARAMETR"));
        q.add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        fantasia = q.field(QStringLiteral("FANTASIA")).asString();
    }
    // Built once and passed twice to SendEmailx. For an event of an NFC-e it reads "2 arquivos em
    // anexo ref. ao EVENTO da NFC-e de Nr. (", then the nine-digit number and the company's trade
    // name.
    const QString assunto = (evento ? QStringLiteral("2 arquivos em anexo ref. ao EVENTO da") + u' ' + palavra
                                    : QStringLiteral("2 arquivos em anexo ref. ") + palavra) +
                            QStringLiteral(" de Nr. (") + numero +
                            QStringLiteral(") em XML e PDF da Empresa ") + fantasia;

    TEmail mail;
    // The reason for a failure is not returned but left in sErroEmail, so it has to be read right
    // after this call.
    if (mail.SendEmailx(email, assunto, assunto, pdf, xml))
        dialogs().information(QStringLiteral("E-mail enviado - OK"));
    else
        dialogs().error(QStringLiteral("E-mail NÃO enviado:\r\n") + sErroEmail);
}
