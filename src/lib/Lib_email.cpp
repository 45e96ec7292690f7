/*
 * Sends a sale, an order or a quote to its customer by e-mail, with the printed report attached as
 * a PDF. EnviaEmailVenda reads the company's name and address, then the customer's, asks the user
 * for an address when the stored one is blank or unusable, exports the report into the folder
 * given by PastaPdf and passes everything to TEmail. The document type only selects SQL pieces and
 * wording, so the same steps serve the three kinds. The address is settled before the PDF is made,
 * so a user who cancels leaves no export behind.
 */
#include "Lib.h"

#include "dialogs.h"
#include "formatfloat.h"
#include "inifile.h"
#include "report.h"
#include "untEmail.h"
#include "untGlobais.h"
#include "untdtmBrelvin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// The pointers refer to string literals, which live as long as the program, so the struct can be
// copied and returned freely.
struct TDocumentoEmail
{
    const char *de;
    const char *juncao;
    const char *prefixo;
    const char *palavra;
};

// The pieces must keep the aliases v for the document and c for the customer, because the query in
// EnviaEmailVenda names its columns through them. The join differs by table: VENDAS links by
// COD_CLIENTE, the other two by CLIENTE.
TDocumentoEmail documento(TTipoEmail tipo)
{
    switch (tipo) {
    case teOrcamento:
        return {"From ORCAMENT v", "Inner Join ACADCLIE c On c.CODIGO=v.CLIENTE", "Orcamento_",
                " Orçamento "};
    case tePedOs:
        return {"From OSPEDIDO v", "Inner Join ACADCLIE c On c.CODIGO=v.CLIENTE", "Pedido_", " Pedido / OS "};
    case teVenda:
    default:
        return {"From VENDAS v", "Inner Join ACADCLIE c On c.CODIGO=v.COD_CLIENTE", "Venda_", " Venda "};
    }
}

// The first address of a list that no server would take; empty when every one can be used.
QString enderecoInvalido(const QString &lista)
{
    const QStringList enderecos = TEmail::Enderecos(lista);
    // Text that yields no address is returned whole, to be reported as the invalid one. Blank text
    // therefore comes back blank, which reads as "nothing wrong", so callers test for blank
    // themselves.
    if (enderecos.isEmpty()) return lista;
    for (const QString &e : enderecos)
        if (!TEmail::EnderecoValido(e)) return e;
    return QString();
}

// Asks until the answer can be used, or the user cancels or leaves it blank: an address typed wrong is said so
// and offered again to be corrected, never kept. `inicial` is a stored address that cannot be used.
std::optional<QString> perguntaEmail(const QString &inicial = QString())
{
    QString texto = inicial;
    for (;;) {
        const std::optional<QString> resposta = dialogs().inputText(
            QStringLiteral("E-mail"), QStringLiteral("Favor informar o E-mail do Cliente"), texto);
        if (!resposta || resposta->trimmed().isEmpty()) return std::nullopt;
        // Kept outside the loop's scope so that the next prompt shows what was typed, ready to be
        // corrected.
        texto = resposta->trimmed();
        const QString invalido = enderecoInvalido(texto);
        if (invalido.isEmpty()) return texto;
        dialogs().warning(QStringLiteral("Endereço de e-mail inválido: ") + invalido);
    }
}

} // namespace

QString TauxOtr::PastaPdf()
{
    const QString programa = Globais::sPathAplicacao.isEmpty() ? QCoreApplication::applicationDirPath() + u'/'
                                                               : Globais::sPathAplicacao;
    const TIniFile ini(Globais::ArquivoIni());
    // With no setting the folder is "PDF" beside the program. A relative setting counts from the
    // ini file's folder, not from the working directory: "saida" becomes the folder saida next to
    // the ini file.
    QString pasta = ini.readString(QStringLiteral("Pastas"), QStringLiteral("PDF")).trimmed();
    if (pasta.isEmpty())
        pasta = programa + QStringLiteral("PDF");
    else if (QDir::isRelativePath(pasta))
        pasta = QFileInfo(ini.fileName()).absoluteDir().filePath(pasta);
    QDir().mkpath(pasta);
    // cleanPath drops a trailing slash, so one is put back: the caller joins the file name
    // directly.
    return QDir::cleanPath(pasta) + u'/';
}

bool TauxOtr::EnviaEmailVenda(int iCodVenda, Report &Relatorio, TTipoEmail tpEmail)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    const TDocumentoEmail doc = documento(tpEmail);

    QString sFantasia;
    QString sEmailEmpresa;
    {
        TQuery q(conn);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("FANTASIA,E_MAIL"));
        q.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        sFantasia = q.field(QStringLiteral("FANTASIA")).asString();
        sEmailEmpresa = q.field(QStringLiteral("E_MAIL")).asString();
    }

    int iCodClie = 0;
    QString sEmail;
    {
        TQuery q(conn);
        q.add(QStringLiteral("Select")).add(QStringLiteral("c.CODIGO,c.E_MAIL"));
        q.add(QLatin1String(doc.de)).add(QLatin1String(doc.juncao));
        q.add(QStringLiteral("Where v.CODIGO=:CODVENDA"));
        q.setParam(QStringLiteral("CODVENDA"), iCodVenda);
        q.open();
        iCodClie = q.field(QStringLiteral("CODIGO")).asInteger();
        sEmail = q.field(QStringLiteral("E_MAIL")).asString().trimmed();
    }

    if (iCodClie < 2) {
        // The consumer stands for every walk-in customer: the address is for this message only.
        const std::optional<QString> resposta = perguntaEmail();
        if (!resposta) return false;
        sEmail = *resposta;
    } else if (sEmail.isEmpty() || !enderecoInvalido(sEmail).isEmpty()) {
        // A stored address no server takes is asked again, to be corrected, instead of failing every time.
        const std::optional<QString> resposta = perguntaEmail(sEmail);
        if (!resposta) return false;
        sEmail = *resposta;
        // This commits before the PDF is made, so a corrected address stays stored even if the
        // export or the sending fails. When no row is updated the user is only warned, and the
        // message still goes to the address given.
        TTransaction tr(conn);
        TQuery q(conn);
        q.add(QStringLiteral("Update ACADCLIE Set")).add(QStringLiteral("E_MAIL=:EMAIL"));
        q.add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("EMAIL"), sEmail);
        q.setParam(QStringLiteral("CODIG"), iCodClie);
        const int linhas = q.execSql();
        tr.commit();
        if (linhas == 0)
            dialogs().warning(
                QStringLiteral("O cadastro do cliente %1 não foi encontrado; o e-mail não foi gravado.")
                    .arg(iCodClie));
    }

    // The number is padded to six digits: sale 123 gives Venda_000123.Pdf.
    const QString arquivo = PastaPdf() + QLatin1String(doc.prefixo) +
                            FormatFloat(QStringLiteral("000000"), iCodVenda) + QStringLiteral(".Pdf");
    QString erro;
    if (!exportReportPdf(Relatorio, arquivo, &erro)) {
        dialogs().error(QStringLiteral("Não foi possível gerar o arquivo PDF:\r\n") + arquivo +
                        QStringLiteral("\r\n") + erro);
        return false;
    }

    // palavra brings its own spaces on both sides, giving "Arquivo de Venda da Empresa: ". It goes
    // through fromUtf8 because one of the words has an accented letter, unlike the ASCII pieces
    // read as Latin-1.
    const QString texto = QStringLiteral("Segue em anexo Arquivo de") + QString::fromUtf8(doc.palavra) +
                          QStringLiteral("da Empresa: ") + sFantasia;
    TEmail email;
    const bool enviado = email.SendEmailMeu(sFantasia, sEmailEmpresa, sEmail, sEmailEmpresa,
                                            QStringLiteral(" "), texto, texto, arquivo);
    if (enviado)
        dialogs().information(QStringLiteral("E-mail enviado - OK"));
    else
        dialogs().error(QStringLiteral("E-mail NÃO enviado:") + QStringLiteral("\r\n") + sErroEmail);
    conn.commitIfOpen();
    return enviado;
}
