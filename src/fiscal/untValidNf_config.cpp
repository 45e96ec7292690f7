/*
 * Turns the company's registered fiscal settings into what the fiscal component needs to issue a
 * note. Carregar_WebService fills the component's configuration and webServiceDoComponente reads
 * it back, so the first has to run before the second. CarregaEmitente and CarregaDestinatario
 * check the registered data and, when asked, write it into the component's note. AbreQueryNfe
 * keeps the note header it opened in one query shared by the whole program; QryNota hands that
 * query out and AbreQueryItemNfe takes the note's number from it. Folders and workstation settings
 * are read again at each call, so a changed setting is seen without a restart.
 */
#include "Lib.h"
#include "certificado.h"
#include "clock.h"
#include "dbquery.h"
#include "diario.h"
#include "dialogs.h"
#include "esquemas.h"
#include "formatfloat.h"
#include "inifile.h"
#include "nfexml.h"
#include "untGlobais.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"
#include "webservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

namespace {

// Separates the lines of dialog texts and ends each entry that the checks append to RetornoErro.
const QString kCRLF = QStringLiteral("\r\n");

// Holder of the current note header, null until AbreQueryNfe first opens one. Being a static
// inside a function, it is built at first use and does not depend on the order in which other
// globals are initialized.
std::unique_ptr<TQuery> &qryNota()
{
    static std::unique_ptr<TQuery> q;
    return q;
}

// The limit of 1000 serves the size checks and the fields given no tighter one; the emitter's
// street passes 60 and the product name 120.
QString limpa(const QString &s, int tamanho = 1000)
{
    return TValidStr::LimpaTexto(s, tamanho);
}

// One column of the configuration row; empty when there is no row.
QString colunaConfig(const QString &coluna)
{
    // The column name becomes part of the SQL text and is not a bound parameter, so callers must
    // pass a literal from the code, never typed text. The same name then finds the field in the
    // result.
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT"))
        .add(coluna)
        .add(QStringLiteral("FROM CONFIG_DFE"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    return q.isEmpty() ? QString() : q.field(coluna).asString();
}

// Goes through AddBar so that callers can append a file or subfolder name directly, as
// Carregar_WebService does with "Inutilizadas".
QString pasta(const QString &coluna)
{
    return TValidStr::AddBar(colunaConfig(coluna));
}

// Folders of this workstation: a setting of the INI, or a folder under the program's own data.
QString pastaLocal(const QString &chave, const QString &padrao)
{
    // Opened at each call, so an edited INI takes effect at the next request for the folder.
    const TIniFile ini(Globais::ArquivoIni());
    QString p = ini.readString(QStringLiteral("Fiscal"), chave).trimmed();
    // A setting made only of spaces counts as absent, because the value was trimmed first.
    if (p.isEmpty()) {
        const QString dados = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        // With "/dados" as the program's data folder and "NFE/CONTIGENCIA" as the default, this
        // gives "/dados/NFE/CONTIGENCIA", and the return below adds the final bar. The folder is
        // only named here, not created.
        p = dados + u'/' + padrao;
    }
    // A setting already written with its final "/" is kept as it is, so the bar is never doubled.
    // Only "/" is tested, the separator Qt uses on every platform.
    return p.endsWith(u'/') ? p : p + u'/';
}

// Used when a query of the note fails to open: the table's name first, then the database's own
// message on the next line.
QString mensagemTabela(const QString &tabela, const QString &erro)
{
    return QStringLiteral("Não Foi Possivel Abrir a Tabela ") + u'"' + tabela + u'"' + kCRLF + erro;
}

// Gives nothing for a check that passed. That is what lets CarregaEmitente add up all its checks
// and then take an empty RetornoErro as success, so a passed check must never leave text here.
QString apendice(bool ok, const QString &mensagem)
{
    return ok ? QString() : mensagem + kCRLF;
}

} // namespace

TWebServiceNFe webServiceDoComponente()
{
    // Taken by reference from the live component: the certificate path and password are the ones
    // last loaded, not what the table may hold now.
    const TConfiguracoesNFe &config = componenteNFe().Configuracoes;
    // The component keeps the password as Latin-1 bytes, written with toLatin1 in
    // Carregar_WebService, so it has to be decoded the same way. Another decoding would change
    // accented characters and the certificate would not open.
    const TCertificadoA1 certificado =
        TCertificadoA1::carrega(config.ArquivoPFX, QString::fromLatin1(config.Senha));
    // The state of the company's city, as the emitter of its notes carries it; the company's own column
    // when no city is set.
    TQuery q(dtmBrelvin().ConnBrelvin);
    // Left joins keep the company's row even when it has no PARAMETRO2 record or no city, so that
    // the fallback to its own UF column can work.
    q.add(QStringLiteral("Select c.UF As UFCID, p1.UF"))
        .add(QStringLiteral("From PARAMETR p1"))
        .add(QStringLiteral("Left Join PARAMETRO2 p2 On p2.CODIGO = p1.CODIGO"))
        .add(QStringLiteral("Left Join CIDADE c On c.CODIGO = p2.MUNICIPIO_IBGE"))
        .add(QStringLiteral("Where p1.CODIGO = 1"));
    q.open();
    QString uf;
    if (!q.isEmpty()) {
        // The city's state wins: with "RJ" on the city and "SP" on the company the client is built
        // for "RJ". The company's column counts only when the city gives a blank.
        uf = q.field(QStringLiteral("UFCID")).asString().trimmed();
        if (uf.isEmpty()) uf = q.field(QStringLiteral("UF")).asString().trimmed();
    }
    // The component's own state until the company has one.
    if (uf.isEmpty()) uf = QStringLiteral("SP");
    return TWebServiceNFe(config, certificado, uf);
}

// ---- Folders

QString TValidNf::PathNfePDF()
{
    return pasta(QStringLiteral("NFE_PATH_PDF"));
}
QString TValidNf::PathNfeResposta()
{
    // The value of DFE_TIMEOUT is used as a folder: Carregar_WebService creates subfolders under
    // it and hands it to the component as the place for notes and events.
    return pasta(QStringLiteral("DFE_TIMEOUT"));
}
QString TValidNf::PathNfeSchema()
{
    return pasta(QStringLiteral("NFE_PATH_SCHEMAS"));
}
QString TValidNf::PathNfeXML()
{
    return pasta(QStringLiteral("NFE_PATH_XML"));
}

QString TValidNf::PastaErroNFe()
{
    // The first text is the key in the INI, the second the folder used when that key is blank.
    return pastaLocal(QStringLiteral("PastaErroNFe"), QStringLiteral("ErroNFe"));
}

QString TValidNf::PastaContingencia()
{
    return pastaLocal(QStringLiteral("PastaContingencia"), QStringLiteral("NFE/CONTIGENCIA"));
}

QString TValidNf::UpNfeUrl()
{
    // Unlike the folders above, the address has no default and gets no final bar: it comes back
    // empty when the INI does not set it, and callers have to expect that.
    const TIniFile ini(Globais::ArquivoIni());
    return ini.readString(QStringLiteral("Fiscal"), QStringLiteral("UpNfeUrl")).trimmed();
}

// ---- Small answers

double TValidNf::ValorPago(int CodigoVenda)
{
    // A sale that does not exist answers 0.0, the same as a sale with nothing paid, so the result
    // cannot tell the two apart.
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Select VLR_PAGO From VENDAS Where CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), CodigoVenda);
    q.open();
    return q.isEmpty() ? 0.0 : q.field(QStringLiteral("VLR_PAGO")).asFloat();
}

bool TValidNf::EhPapelCupom()
{
    // Only the first character counts, so a value that carries a description after the "1" still
    // matches. Without a configuration row the answer is false.
    return colunaConfig(QStringLiteral("NFCE_TIPO_PAPEL")).left(1) == u"1";
}

QString TValidNf::RetornaNomeTabela(const QString &TipoRegistro)
{
    // The comparison is case-sensitive after trimming: " V " gives "VENDAS", while "v" and other
    // codes give an empty name that callers must handle.
    return TipoRegistro.trimmed() == u"V" ? QStringLiteral("VENDAS") : QString();
}

QString TValidNf::NormalizaFone(const QString &fone)
{
    // Everything but digits goes first, so the size below counts digits only: "(11) 4000-0000"
    // becomes "1140000000", already the right length.
    QString d = TValidStr::SoNumero(fone);
    // Short numbers are filled with zeros on the left: "40000000" becomes "0040000000", and an
    // empty phone becomes ten zeros. The result is therefore never blank, and a missing phone does
    // not stop a note.
    if (d.size() < 10) d = d.rightJustified(10, u'0');
    // Longer numbers keep their last ten digits, which drops a country code in front:
    // "551140000000" becomes "1140000000".
    return d.right(10);
}

// ---- Fiscal time

QTimeZone TValidNf::FusoHorarioEmpresa()
{
    // Queried at each call, so a change of the company's city applies to the next moment asked
    // for.
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Select c.UF From PARAMETRO2 p2"))
        .add(QStringLiteral("Left Join CIDADE c On c.CODIGO = p2.MUNICIPIO_IBGE"))
        .add(QStringLiteral("Where p2.CODIGO = 1"));
    q.open();
    // Without a PARAMETRO2 row an empty state is passed on, and the choice of zone is left to
    // fusoHorario.
    return TNFeXml::fusoHorario(q.isEmpty() ? QString() : q.field(QStringLiteral("UF")).asString());
}

QDateTime TValidNf::AgoraFiscal()
{
    // Converts the zone and keeps the instant: 15:00 UTC becomes 12:00 in a state at UTC-3. Late
    // in the evening this can also change the calendar date, which is why fiscal dates must come
    // from here and not from a UTC value.
    return appClock().now().toTimeZone(FusoHorarioEmpresa());
}

// ---- Configuration

void TValidNf::AvisaVencimentoCertificado(const QDate &vencimento)
{
    const QDate hoje = appClock().today();
    // Must come before the count: daysTo answers 0 when one of the dates is invalid, and that
    // would be announced as a certificate expiring today.
    if (!vencimento.isValid()) return;
    // Whole days, negative once the date has passed. With today on 10 March, an expiry on 9 April
    // gives 30 and warns, 10 April gives 31 and stays silent, and 9 March gives -1 and is shown as
    // expired.
    const qint64 dias = hoje.daysTo(vencimento);
    if (dias < 0) {
        dialogs().error(QStringLiteral("********** ATENÇÃO **********\r\n\r\nCERTIFICADO DIGITAL VENCIDO"));
    } else if (dias <= 30) {
        // Reached from 30 down to 0 days, so on the expiry date itself the certificate is still
        // announced as about to expire, with "0 Dias".
        dialogs().warning(QStringLiteral("********** ATENÇÃO **********\r\n\r\nFaltam : ") +
                          QString::number(dias) + QStringLiteral(" Dias") + kCRLF +
                          QStringLiteral("PARA O VENCIMENTO DO CERTIFICADO DIGITAL"));
    }
}

// Reads both rows, fills a copy of the component's configuration, opens the certificate with it
// and only then replaces the live one. The order matters: steps that can throw have to stay ahead
// of the final assignment.
void TValidNf::Carregar_WebService(const QString &TipoNota)
{
    TQuery cfg(dtmBrelvin().ConnBrelvin);
    cfg.add(QStringLiteral("SELECT"))
        .add(QStringLiteral(
            "NFSE_SSLLIB,NFE_CRYPTLIB,NFE_HTTPLIB,NFE_XMLSIGNLIB,DFE_CERT_PATH,NFCE_TOKEN,NFCE_IDTOKEN,"))
        .add(QStringLiteral(
            "DFE_CERT_SERIE,DFE_CERT_SENHA,NFE_SSLLIB,DFE_PROXY_HOST,DFE_PROXY_PORT,DFE_PROXY_USER,"))
        .add(QStringLiteral("DFE_PROXY_PASS,NFE_TIPO_IMPRESSAO,DFE_LOGO_PATH,NFCE_AMBIENTE,NFE_SSLTYPE"))
        .add(QStringLiteral("FROM CONFIG_DFE"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    cfg.open();
    TQuery emp(dtmBrelvin().ConnBrelvin);
    emp.add(QStringLiteral("SELECT"))
        .add(QStringLiteral(
            "RAZAO_SOCIAL,CGC,INSC_MUNICIPAL,E_MAIL,NRDIGITO_PRECOUNITARIO,NRDIGITO_QTDE_ESTOQUE"))
        .add(QStringLiteral("FROM PARAMETR"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    emp.open();
    // Both queries have already run at this point, so "00" still raises on a table or column that
    // cannot be read. It returns before the checks for missing rows and leaves the component
    // untouched.
    if (TipoNota == u"00") return;
    if (cfg.isEmpty())
        throw EAValidacException(
            QStringLiteral("Configuração fiscal não cadastrada (tabela CONFIG_DFE, código 1)"));
    if (emp.isEmpty())
        throw EAValidacException(
            QStringLiteral("Dados da empresa não cadastrados (tabela PARAMETR, código 1)"));

    // Built aside and put in place only at the end, so that a failure leaves the component as it was.
    TConfiguracoesNFe c = componenteNFe().Configuracoes;
    // The copy starts from the current configuration, so a setting that is not assigned below
    // keeps the value it had.
    c.SSLLib = cfg[QStringLiteral("NFE_SSLLIB")].asInteger();
    c.SSLCryptLib = cfg[QStringLiteral("NFE_CRYPTLIB")].asInteger();
    c.SSLHttpLib = cfg[QStringLiteral("NFE_HTTPLIB")].asInteger();
    c.SSLXmlSignLib = cfg[QStringLiteral("NFE_XMLSIGNLIB")].asInteger();
    c.SSLType = cfg[QStringLiteral("NFE_SSLTYPE")].asInteger();

    c.ArquivoPFX = cfg[QStringLiteral("DFE_CERT_PATH")].asString();
    c.NumeroSerie = cfg[QStringLiteral("DFE_CERT_SERIE")].asString();
    c.Senha = cfg[QStringLiteral("DFE_CERT_SENHA")].asString().toLatin1();
    Diario::segredo(cfg[QStringLiteral("DFE_CERT_SENHA")].asString());

    c.VersaoDF = QStringLiteral("4.00");
    // The contingency flag is read while loading, so switching contingency on or off reaches the
    // component only at the next load. An NF-e in contingency goes out as DPEC, an NFC-e as
    // offline issue.
    if (TipoNota != u"65") {
        c.ModeloDF = TModeloDF::moNFe;
        c.FormaEmissao = Flag_Contigencia(TipoNota) ? TFormaEmissao::teDPEC : TFormaEmissao::teNormal;
    } else {
        c.ModeloDF = TModeloDF::moNFCe;
        c.FormaEmissao =
            Flag_Contigencia(QStringLiteral("65")) ? TFormaEmissao::teOffLine : TFormaEmissao::teNormal;
    }

    const QString resposta = PathNfeResposta();
    // Without this test a blank setting would create "Inutilizadas" and "Downloads" in whatever
    // directory the program is running from, since mkpath resolves relative names against it.
    if (!resposta.isEmpty()) {
        QDir().mkpath(resposta + QStringLiteral("Inutilizadas"));
        QDir().mkpath(resposta + QStringLiteral("Downloads"));
    }

    // Only a value starting with a capital "P" selects production. Anything else, a blank
    // included, stays in homologation, so a setting that was never filled in cannot issue notes
    // with fiscal value.
    c.Ambiente = cfg[QStringLiteral("NFCE_AMBIENTE")].asString().startsWith(u'P') ? TAmbiente::taProducao
                                                                                  : TAmbiente::taHomologacao;
    c.VersaoQRCode = QStringLiteral("2.00");
    c.AtualizarXMLCancelado = true;
    c.Salvar = true;
    c.CSC = cfg[QStringLiteral("NFCE_TOKEN")].asString();
    Diario::segredo(c.CSC);
    c.IdCSC = cfg[QStringLiteral("NFCE_IDTOKEN")].asString();

    c.EmissaoPathNFe = true;
    c.SepararPorMes = true;
    c.SepararPorModelo = true;
    c.SalvarEvento = true;
    c.SalvarArquivos = true;
    c.IniServicos = ArquivoServicos();
    // Notes, events and other saved files share one root; only voidings and downloads get a
    // subfolder of their own, with the same names as the folders created above. A change of name
    // has to be made in both places.
    c.PathNFe = resposta;
    c.PathEvento = resposta;
    c.PathSalvar = resposta;
    // Kept empty when there is no root, so that the component is not handed a bare relative
    // folder.
    c.PathInu = resposta.isEmpty() ? QString() : resposta + QStringLiteral("Inutilizadas/");
    c.PathDownload = resposta.isEmpty() ? QString() : resposta + QStringLiteral("Downloads/");
    c.PathSchemas = PathNfeSchema();
    // The schemas the program ships beside itself serve until the configured folder holds its own copy (a
    // newer package of the authority, say).
    const bool pastaComEsquemas =
        !c.PathSchemas.isEmpty() &&
        QFileInfo(c.PathSchemas + TEsquemasNFe::arquivo(TEsquemasNFe::esNFe)).isFile();
    // The NF-e schema alone stands for the whole set: when that file is in the configured folder,
    // the folder is taken for all schemas, so a copy placed there has to be complete. Otherwise an
    // empty folder name is passed.
    TEsquemasNFe::setPasta(pastaComEsquemas ? c.PathSchemas : QString());

    c.ProxyHost = cfg[QStringLiteral("DFE_PROXY_HOST")].asString();
    c.ProxyPort = cfg[QStringLiteral("DFE_PROXY_PORT")].asString();
    c.ProxyUser = cfg[QStringLiteral("DFE_PROXY_USER")].asString();
    c.ProxyPass = cfg[QStringLiteral("DFE_PROXY_PASS")].asString();

    c.Sistema =
        QStringLiteral("Vorn Brelvin - Sistemas para Restaurantes - www.vornbrelvin.com.br - (11) 4000-0000");
    c.Site.clear();
    c.Email = emp[QStringLiteral("E_MAIL")].asString();
    c.TamanhoFonteDemaisCampos = 9;
    // The number of decimals for unit prices and quantities comes from the company's row, not from
    // CONFIG_DFE.
    c.CasasDecimaisVUnCom = emp[QStringLiteral("NRDIGITO_PRECOUNITARIO")].asInteger();
    c.CasasDecimaisQCom = emp[QStringLiteral("NRDIGITO_QTDE_ESTOQUE")].asInteger();
    c.ExibeEAN = true;
    c.PathPDF = PathNfePDF();
    // "R" at the start of the setting selects portrait; any other value, or a blank, does not.
    c.Retrato = cfg[QStringLiteral("NFE_TIPO_IMPRESSAO")].asString().startsWith(u'R');
    const QString logo = cfg[QStringLiteral("DFE_LOGO_PATH")].asString();
    // A path that points to no file is dropped, so a logo that was moved or deleted costs only the
    // image on the printed note.
    c.Logo = !logo.trimmed().isEmpty() && QFileInfo(logo).isFile() ? logo : QString();

    // Opens the file now, although nothing is signed here, so that a wrong path or password stops
    // the load before the live configuration is replaced.
    const TCertificadoA1 cert =
        TCertificadoA1::carrega(c.ArquivoPFX, cfg[QStringLiteral("DFE_CERT_SENHA")].asString());
    c.DataVencimento = cert.dataVencimento();
    componenteNFe().Configuracoes = c;
    // Comes after the configuration is in place: an expired certificate is loaded all the same,
    // and the message neither cancels nor delays that.
    AvisaVencimentoCertificado(c.DataVencimento);
}

// Reads the path and password from the table and not from the component, so it needs no earlier
// Carregar_WebService, judges the settings as they are now and leaves the component alone.
void TValidNf::ConfereCertificado(const QDateTime &agora)
{
    TQuery cfg(dtmBrelvin().ConnBrelvin);
    cfg.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("DFE_CERT_PATH,DFE_CERT_SENHA"))
        .add(QStringLiteral("FROM CONFIG_DFE"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    cfg.open();
    if (cfg.isEmpty())
        throw EAValidacException(
            QStringLiteral("Configuração fiscal não cadastrada (tabela CONFIG_DFE, código 1)"));
    TQuery emp(dtmBrelvin().ConnBrelvin);
    emp.add(QStringLiteral("SELECT")).add(QStringLiteral("CGC")).add(QStringLiteral("FROM PARAMETR"));
    emp.add(QStringLiteral("WHERE CODIGO=1"));
    emp.open();
    // Opening already proves that the file is there and that the password fits; the date and the
    // owner are left to confereEmitente.
    const TCertificadoA1 cert = TCertificadoA1::carrega(cfg[QStringLiteral("DFE_CERT_PATH")].asString(),
                                                        cfg[QStringLiteral("DFE_CERT_SENHA")].asString());
    // The expiry is judged at the moment the caller gives, not by the clock, so the check can use
    // the same moment the note will carry. Without a company row an empty CNPJ is compared.
    cert.confereEmitente(emp.isEmpty() ? QString() : emp[QStringLiteral("CGC")].asString(), agora);
}

// Checks the company's record first and writes only when every check passes, so the note never
// receives a half-valid emitter. With CarregarNfe false it is a pure check that reports what is
// missing.
bool TValidNf::CarregaEmitente(bool CarregarNfe, QString &RetornoErro, TTipoNota TipoNota)
{
    RetornoErro.clear();
    TQuery q(dtmBrelvin().ConnBrelvin);
    // The aliases ending in DEST are the same names CarregaDestinatario uses, although here they
    // hold the emitter. Left joins keep the row when city or configuration is missing, so the user
    // is told which data to fill in instead of "Emitente Não Localizado".
    q.add(QStringLiteral("Select"))
        .add(QStringLiteral("p1.RAZAO_SOCIAL As NOMEDEST,p1.ENDERECO As LOGRADEST,"))
        .add(QStringLiteral("p1.BAIRRO As BAIRRODEST,p1.CEP As CEPDEST,p1.FONE As FONEDEST,"))
        .add(QStringLiteral("p1.CGC As CNPJDEST,p1.CX_POSTAL As CPFDEST,p1.INSCRICAO As IEDEST,"))
        .add(QStringLiteral("p1.NUMERO As NRDEST,p1.FANTASIA As FANTDEST,p1.INSC_MUNICIPAL as IMDEST,"))
        .add(QStringLiteral("p2.MUNICIPIO_IBGE,p2.COD_SUBSTITUTO_TRIBUTARIO,"))
        .add(QStringLiteral("P.DFE_CRT,"))
        .add(QStringLiteral("c.NOME As NOMECID,c.COD_CID_IBGE As IBGECID,c.UF As UFCID"))
        .add(QStringLiteral("From PARAMETR p1"))
        .add(QStringLiteral("Left Join PARAMETRO2 p2 on (p2.CODIGO = p1.CODIGO)"))
        .add(QStringLiteral("Left Join CONFIG_DFE p on (p.CODIGO = p1.CODIGO)"))
        .add(QStringLiteral("Left Outer Join CIDADE c on (c.CODIGO = p2.MUNICIPIO_IBGE)"))
        .add(QStringLiteral("Where p1.CODIGO = 1"));
    q.open();
    if (q.isEmpty()) {
        RetornoErro = QStringLiteral("Emitente Não Localizado");
        return false;
    }
    auto s = [&q](const char *c) { return q.field(QString::fromLatin1(c)).asString(); };
    const QString cnpj = TValidStr::SoNumero(s("CNPJDEST"));
    const int crt = q.field(QStringLiteral("DFE_CRT")).asInteger();
    // No check stops the others, so the user gets the whole list at once. If only the CEP is
    // wrong, RetornoErro ends up as "CEP Invalido" and a line break.
    RetornoErro += apendice(limpa(s("NOMEDEST")).size() > 1, QStringLiteral("RAZÃO SOCIAL Invalida"));
    RetornoErro += apendice(limpa(s("LOGRADEST")).size() >= 2, QStringLiteral("ENDEREÇO Invalido"));
    RetornoErro += apendice(limpa(s("BAIRRODEST")).size() >= 2, QStringLiteral("BAIRRO Invalido"));
    // Digits are counted after the punctuation is removed, so "01310-100" passes with 8 and
    // "1310-100" fails with 7.
    RetornoErro += apendice(TValidStr::SoNumero(s("CEPDEST")).size() == 8, QStringLiteral("CEP Invalido"));
    RetornoErro += apendice(limpa(s("NRDEST")).size() >= 1, QStringLiteral("NUMERO Invalido"));
    RetornoErro += apendice(cnpj.size() == 14, QStringLiteral("CNPJ Invalido"));
    RetornoErro += apendice(limpa(s("NOMECID")).size() >= 2, QStringLiteral("NOME DA CIDADE Invalida"));
    // Only the length of the trimmed code is tested, which catches a city registered without its
    // IBGE code or with a cut one.
    RetornoErro +=
        apendice(s("IBGECID").trimmed().size() == 7, QStringLiteral("CODIGO IBGE DA CIDADE Invalida"));
    RetornoErro += apendice(limpa(s("UFCID")).size() == 2, QStringLiteral("UF DA CIDADE Invalida"));
    RetornoErro += apendice(crt == 1 || crt == 2, QStringLiteral("CODIGO REGIME TRIBUTÁRIO Invalido"));
    // The municipal registration is required for NFS-e alone. For that type the function ends as a
    // check, because the block that fills the component is skipped.
    if (TipoNota == tnNFSe)
        RetornoErro +=
            apendice(s("IMDEST").trimmed().size() >= 3, QStringLiteral("INSCRIÇÃO MUNICIAL Invalida"));
    if (!RetornoErro.isEmpty()) return false;

    const QString fone = NormalizaFone(s("FONEDEST"));
    if (CarregarNfe && TipoNota != tnNFSe) {
        TEmit &e = componenteNFe().nota0().Emit;
        e.CNPJ = cnpj;
        e.IE = TValidStr::SoNumero(s("IEDEST"));
        e.xNome = limpa(s("NOMEDEST"));
        e.xFant = limpa(s("FANTDEST"));
        e.enderEmit.fone = fone;
        bool ok = false;
        // As a number the CEP loses its leading zero: "01310-100" is stored as 1310100. The 8
        // digits checked above always fit an int.
        const int cep = TValidStr::SoNumero(s("CEPDEST")).toInt(&ok);
        e.enderEmit.CEP = ok ? cep : 0;
        e.enderEmit.xLgr = limpa(s("LOGRADEST"), 60);
        e.enderEmit.nro = limpa(s("NRDEST"));
        // Cleared on purpose, so that a complement already in the component's note is not carried
        // into this one.
        e.enderEmit.xCpl.clear();
        e.enderEmit.xBairro = limpa(s("BAIRRODEST"));
        e.enderEmit.cMun = q.field(QStringLiteral("IBGECID")).asInteger();
        e.enderEmit.xMun = limpa(s("NOMECID"));
        e.enderEmit.UF = limpa(s("UFCID"));
        // The country code belongs to the name on the next line; the two must change together.
        e.enderEmit.cPais = 1058;
        e.enderEmit.xPais = QStringLiteral("BRASIL");
        // Zero or a negative number means that there is no registration as tax substitute, and the
        // field goes out empty instead of as "0".
        const qint64 iest = q.field(QStringLiteral("COD_SUBSTITUTO_TRIBUTARIO")).asLargeInt();
        e.IEST = iest > 0 ? QString::number(iest) : QString();
        e.IM.clear();
        e.CNAE.clear();
        e.CRT = crt == 1 ? TRegimeTributario::crtRegimeNormal : TRegimeTributario::crtSimplesNacional;
    }
    return true;
}

// Success is told by the return value alone: RetornoErro begins with a line naming the recipient
// and is not empty even when everything passes, unlike in CarregaEmitente.
bool TValidNf::CarregaDestinatario(int iCodigoDest, TTipoDest TipoDest, bool CarregarNfe,
                                   QString &RetornoErro, TTipoNota TipoNota)
{
    // Indexed directly by TTipoDest, so the labels must follow the order of that enum. A new kind
    // needs a label here as well as a case in the switch below.
    static const char *const rotulos[] = {"Cliente", "Fornecedor", "Empresa"};
    // For customer 42 the first line reads "Cliente :000042", so that the messages after it can be
    // matched to a record.
    RetornoErro = QString::fromUtf8(rotulos[TipoDest]) + QStringLiteral(" :") +
                  FormatFloat(QStringLiteral("000000"), iCodigoDest) + kCRLF;
    TQuery q(dtmBrelvin().ConnBrelvin);
    // The three tables have different columns, but each query gives them the same aliases, and the
    // code after the switch works on those names alone. An alias read there has to exist in all
    // three queries.
    switch (TipoDest) {
    case tdCliente:
        q.add(QStringLiteral(
            "Select d.NOME As NOMEDEST,d.ENDERECO As LOGRADEST,d.BAIRRO As BAIRRODEST,d.CEP As CEPDEST,"
            "d.FONE As FONEDEST,d.CGC As CNPJDEST,d.CPF As CPFDEST,d.INSCRICAO As IEDEST,d.NUMERO As NRDEST,"
            "d.PONTO_REFERENCIA As COMPDEST,d.E_MAIL as EMAIL,d.INSC_MUNICIPAL As IMDEST,"
            "d.SUBS_MUNICIPAL_SN As EHSUBSMUN,c.NOME As NOMECID,c.COD_CID_IBGE As IBGECID,c.UF As UFCID "
            "From ACADCLIE d Left Outer Join CIDADE c on (c.CODIGO = d.CIDADE_ASMAT) Where d.CODIGO = "
            ":DATA1"));
        break;
    case tdFornecedor:
        q.add(QStringLiteral(
            "Select d.RAZAO_SOCIAL As NOMEDEST,d.ENDERECO As LOGRADEST,d.BAIRRO As BAIRRODEST,d.CEP As "
            "CEPDEST,"
            "d.FONE As FONEDEST,d.CGC As CNPJDEST,d.CPF As CPFDEST,d.INSCRICAO As IEDEST,d.NUMERO As NRDEST,"
            "d.E_MAIL as EMAIL,c.NOME As NOMECID,c.COD_CID_IBGE As IBGECID,c.UF As UFCID From ACADFORN d "
            "Left Outer Join CIDADE c on (c.CODIGO = d.COD_CIDADE) Where d.CODIGO = :DATA1"));
        break;
    case tdFilial:
        q.add(QStringLiteral(
            "Select F.CODIGO,F.NOME,F.RAZAO_SOCIAL AS NOMEDEST,F.ENDERECO AS LOGRADEST,F.BAIRRO AS "
            "BAIRRODEST,"
            "F.CEP AS CEPDEST,F.CGC AS CNPJDEST,F.INSCRICAO AS IEDEST,F.FONE AS FONEDEST,F.E_MAIL as EMAIL,"
            "C.NOME As NOMECID,C.COD_CID_IBGE As IBGECID,C.UF As UFCID,F.FLAG_DELETA AS CPFDEST,"
            "F.NUMERO AS NRDEST,F.COD_CIDADE FROM ACADFILIAL F LEFT JOIN CIDADE C ON F.COD_CIDADE = C.CODIGO "
            "where F.CODIGO = :DATA1"));
        break;
    }
    q.setParam(QStringLiteral("DATA1"), iCodigoDest);
    q.open();
    if (q.isEmpty()) {
        RetornoErro += QStringLiteral("Não Localizado") + kCRLF;
        return false;
    }
    auto s = [&q](const char *c) { return q.field(QString::fromLatin1(c)).asString(); };
    const QString cnpj = TValidStr::SoNumero(s("CNPJDEST"));
    const QString cpf = TValidStr::SoNumero(s("CPFDEST"));
    bool ok = true;
    // Keeps its own flag because RetornoErro already holds the heading and cannot serve as the
    // sign of failure. Like the emitter's checks, it goes on after an error and collects them all.
    auto confere = [&](bool condicao, const QString &mensagem) {
        if (!condicao) {
            RetornoErro += mensagem + kCRLF;
            ok = false;
        }
    };
    confere(limpa(s("NOMEDEST")).size() >= 3, QStringLiteral("RAZÃO SOCIAL Invalida"));
    confere(limpa(s("LOGRADEST")).size() >= 2, QStringLiteral("ENDEREÇO Invalido"));
    confere(limpa(s("BAIRRODEST")).size() >= 2, QStringLiteral("BAIRRO Invalido"));
    confere(TValidStr::SoNumero(s("CEPDEST")).size() == 8, QStringLiteral("CEP Invalido"));
    confere(limpa(s("NRDEST")).size() >= 1, QStringLiteral("NUMERO Invalido"));
    // Any digit in the CNPJ is enough to refuse an NFC-e, even when the number is incomplete or a
    // valid CPF is registered beside it. From here on an accepted NFC-e can only carry a CPF.
    if (TipoNota == tnNFCe)
        confere(cnpj.isEmpty(), QStringLiteral("Não Emite NFC-e para pessoa juridica (CNPJ)"));
    // One complete document is enough: a CNPJ with 13 digits passes on an NF-e if the CPF has its
    // 11.
    confere(cnpj.size() == 14 || cpf.size() == 11, QStringLiteral("CNPJ / CPF Invalido"));
    confere(limpa(s("NOMECID")).size() >= 1, QStringLiteral("NOME DA CIDADE Invalida"));
    confere(s("IBGECID").trimmed().size() == 7, QStringLiteral("CODIGO IBGE DA CIDADE Invalida"));
    confere(limpa(s("UFCID")).size() == 2, QStringLiteral("UF DA CIDADE Invalida"));
    if (!ok) return false;

    // The CNPJ wins when both are complete. The CPF is used only when the CNPJ does not have 14
    // digits, and the check above then guarantees its 11.
    QString documento = cnpj.size() == 14 ? cnpj : cpf;
    if (documento.size() < 11) documento = documento.rightJustified(11, u'0');
    if (TipoNota == tnNFCe) {
        // A CPF made of one repeated digit is a placeholder typed at the counter, not the customer's.
        for (QChar d = u'0'; d <= u'9'; d = QChar(d.unicode() + 1))
            if (documento.contains(QString(6, d))) {
                // The recipient is then written without a document, and loading still succeeds.
                documento.clear();
                break;
            }
    }
    const QString fone = NormalizaFone(s("FONEDEST"));
    if (CarregarNfe && TipoNota != tnNFSe) {
        TNFe &nota = componenteNFe().nota0();
        TDest &d = nota.Dest;
        d.CNPJCPF = documento;
        // Emptied before the choice below, since only a contributor fills it; a registration
        // already in the note would otherwise stay beside another indicator.
        d.IE.clear();
        const QString ie = s("IEDEST");
        // The order of these tests matters. An NFC-e recipient is a non-contributor whatever is
        // registered, and "ISENTO" has to be recognized before digits are counted, because it has
        // none and would pass for a non-contributor.
        if (TipoNota == tnNFCe) {
            d.indIEDest = TIndIEDest::inNaoContribuinte;
        } else if (ie.toUpper().contains(QStringLiteral("ISEN"))) {
            d.indIEDest = TIndIEDest::inIsento;
        } else if (TValidStr::SoNumero(ie).size() < 3) {
            // Fewer than three digits is taken as no registration at all, which covers blanks and
            // fillers such as "0" or "-".
            d.indIEDest = TIndIEDest::inNaoContribuinte;
        } else {
            d.indIEDest = TIndIEDest::inContribuinte;
            d.IE = TValidStr::SoNumero(ie);
        }
        // Depends on the indicator chosen just above, so it has to stay after it. An NFC-e always
        // gets 1; on an NF-e an exempt recipient gets 0, the same as a contributor.
        nota.Ide.indFinal = d.indIEDest == TIndIEDest::inNaoContribuinte ? 1 : 0;
        d.xNome = limpa(s("NOMEDEST"));
        d.email = s("EMAIL").trimmed();
        d.enderDest.fone = fone;
        bool cepOk = false;
        const int cep = TValidStr::SoNumero(s("CEPDEST")).toInt(&cepOk);
        d.enderDest.CEP = cepOk ? cep : 0;
        d.enderDest.xLgr = limpa(s("LOGRADEST"));
        d.enderDest.nro = limpa(s("NRDEST"));
        d.enderDest.xCpl.clear();
        d.enderDest.xBairro = limpa(s("BAIRRODEST"));
        d.enderDest.cMun = q.field(QStringLiteral("IBGECID")).asInteger();
        d.enderDest.xMun = limpa(s("NOMECID"));
        d.enderDest.UF = limpa(s("UFCID"));
        d.enderDest.cPais = 1058;
        d.enderDest.xPais = QStringLiteral("BRASIL");
    }
    return true;
}

// ---- The current note

TQuery *TValidNf::QryNota()
{
    // The holder keeps ownership, so callers must not delete the pointer. It also must not be
    // stored: the next AbreQueryNfe that manages to open its query destroys the one it points to.
    return qryNota().get();
}

// Opens the header in a new query and swaps it in only after the database has answered. A database
// error therefore leaves the previous note current, while a number that is not found replaces it
// with an empty query and returns false.
bool TValidNf::AbreQueryNfe(int NroNota, TTipoNota TipoNota, TTipoDest TipoDest)
{
    if (TipoNota == tnNFSe) {
        dialogs().error(QStringLiteral("NFS-e Não Implementado"));
        return false;
    }
    auto q = std::make_unique<TQuery>(dtmBrelvin().ConnBrelvin);
    q->add(QStringLiteral("Select"))
        .add(QStringLiteral("n.CODIGO_NF,n.NRO_NOTA,n.SER_NOTA,n.NOTAFISCAL_EMITIDA,n.DT_EMISSAO,"))
        .add(QStringLiteral("n.COD_CLIENTE,n.CFOP,n.DT_SAIDA,n.TIPO_FRETE,"))
        .add(QStringLiteral("n.VLR_FRETE,n.VLRENC_FIN,n.VLR_DESC,n.VLR_IPI,"))
        .add(QStringLiteral("n.VLR_ICM,n.VLRTOT_PROD,n.VLRTOT_NOTA,n.VLR_SEGURO,"))
        .add(QStringLiteral("n.MARCA_MERCADORIA,n.COD_TRANS,n.PLACA,n.BASE_ICMS,"))
        .add(QStringLiteral("n.BASE_IPI,n.VLR_PAGO,"))
        .add(QStringLiteral("n.TROCO,n.VLR_SUBSTTRIB,n.VLRBASE_SUBSTTRIB,"))
        .add(QStringLiteral("n.VLRICM_SUBSTTRIB,n.TOT_PESOBRUTO,n.TOT_PESOLIQUID,"))
        .add(QStringLiteral("n.QUANTID_VOLUME,n.ESPECIE_MERCADORIA,n.STATUS,"))
        .add(QStringLiteral("n.DATA_STATUS,n.IE_SUBSTITUTO,n.VLR_OUTRASDESPESAS,"))
        .add(QStringLiteral("n.NUMERO_MERCADORIA,n.UF_PLACA,n.HR_SAIDA,n.EMITIU,"))
        .add(QStringLiteral("n.VLR_NOTAFISCAL_EMITIDA,n.PERC_NOTAFISCAL_EMITIDA,"))
        .add(QStringLiteral("n.DATA_NOTAFISCAL_EMITIDA,n.VLRTOT_NFE_100,"))
        .add(QStringLiteral("n.COD_SIT_SPED,n.INFORMACAO1_NF,n.BASE_PIS,"))
        .add(QStringLiteral("n.PERC_PIS,n.QUANT_BASE_PIS,n.PERC_PIS_EM_REAIS,"))
        .add(QStringLiteral("n.VALOR_PIS,n.BASE_COFINS,n.PERC_COFINS,n.QUANT_BASE_COFINS,"))
        .add(QStringLiteral("n.PERC_COFINS_EM_REAIS,n.VALOR_COFINS,n.CODIGO_VENDA,"))
        .add(QStringLiteral("n.LANCTO_CTARECEBER,n.CHAVE_NFE,"));
    // COD_CLIENTE holds the code of a customer, a supplier or a branch, and TipoDest says in which
    // table to look it up. The wrong kind would join whatever record has the same code. The left
    // joins still return the note when the recipient does not exist.
    switch (TipoDest) {
    case tdCliente:
        q->add(QStringLiteral("c.CODIGO As CODCLI,c.CONSUMIDOR_FINAL,c.CGC,"))
            .add(QStringLiteral("d.UF,"))
            .add(QStringLiteral("u.PERC_ICMS_VENDA,u.PERC_ICMS_VENDA_CPF"))
            .add(QStringLiteral("From NOTA_FISCAL n"))
            .add(QStringLiteral("Left Join ACADCLIE c On c.CODIGO = n.COD_CLIENTE"))
            .add(QStringLiteral("Left Join CIDADE d On d.CODIGO = c.CIDADE_ASMAT"))
            .add(QStringLiteral("Left Join UFICMS u On u.UF = d.UF"));
        break;
    case tdFornecedor:
        // A supplier brings the state's purchase ICMS rate, while customers and branches bring the
        // two sale rates, so the fields available in QryNota depend on TipoDest.
        q->add(QStringLiteral("f.CODIGO As CODFOR,f.CGC,"))
            .add(QStringLiteral("d.UF,"))
            .add(QStringLiteral("u.PERC_ICMS_COMPRA"))
            .add(QStringLiteral("From NOTA_FISCAL n"))
            .add(QStringLiteral("Left Join ACADFORN f On f.CODIGO = n.COD_CLIENTE"))
            .add(QStringLiteral("Left Join CIDADE d On d.CODIGO = f.COD_CIDADE"))
            .add(QStringLiteral("Left Join UFICMS u On u.UF = d.UF"));
        break;
    case tdFilial:
        q->add(QStringLiteral("f.CODIGO As CODFIL,f.CGC,"))
            .add(QStringLiteral("d.UF,"))
            .add(QStringLiteral("u.PERC_ICMS_VENDA,u.PERC_ICMS_VENDA_CPF"))
            .add(QStringLiteral("From NOTA_FISCAL n"))
            .add(QStringLiteral("Left Join ACADFILIAL f On f.CODIGO = n.COD_CLIENTE"))
            .add(QStringLiteral("Left Join CIDADE d On d.CODIGO = f.COD_CIDADE"))
            .add(QStringLiteral("Left Join UFICMS u On u.UF = d.UF"));
        break;
    }
    q->add(QStringLiteral("Where n.TIPO_NFE=:TIPO_NF And n.CODIGO_NF=:CODIGO_N "));
    // NF-e is stored as "1" and the consumer note as "5"; NFS-e was already turned away. Both
    // types share the table, so the type has to go with the number to single out a note.
    q->setParam(QStringLiteral("TIPO_NF"), TipoNota == tnNFe ? QStringLiteral("1") : QStringLiteral("5"));
    q->setParam(QStringLiteral("CODIGO_N"), NroNota);
    try {
        // Only database errors become a message and a false result; other exceptions go on to the
        // caller.
        q->open();
    } catch (const EDatabaseError &e) {
        dialogs().error(mensagemTabela(QStringLiteral("NOTA_FISCAL"), e.message()));
        return false;
    }
    // Has to be read before the move, which leaves q null.
    const bool achou = !q->isEmpty();
    qryNota() = std::move(q);
    return achou;
}

// Answers only whether the current note has items: the query is local and closes on return, so the
// rows are not available to the caller.
bool TValidNf::AbreQueryItemNfe(TTipoNota TipoNota)
{
    if (TipoNota == tnNFSe) {
        dialogs().error(QStringLiteral("NFS-e Não Implementado"));
        return false;
    }
    // Covers both a header never opened and one that was not found, and keeps the number from
    // being read from an empty query below.
    if (!qryNota() || qryNota()->isEmpty()) return false;
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Select"))
        .add(QStringLiteral("ni.TIPO_NFE,ni.CODIGO_NF,ni.SER_NOTA,ni.SEQ_PRODUTO,ni.COD_PRODUTO,ni.UNIDADE,"))
        .add(
            QStringLiteral("ni.QUANTIDADE,ni.VLR_UNITARIO,ni.PERC_ICMS,ni.VLR_ICMS,ni.BASE_ICM,ni.PERC_IPI,"))
        .add(QStringLiteral("ni.VLR_IPI,ni.PERC_SUBSTITUTO,ni.VLR_SUBSTITUTO,ni.BASE_SUBSTITUTO,"))
        .add(QStringLiteral("ni.ALIQ_ICMS_SUBSTTRIB,ni.VLR_DESC,ni.VLR_TOTAL,ni.VLR_TOTPRODUTO,ni.DT_NOTA,"))
        .add(QStringLiteral(
            "ni.CLAS_FISC,ni.TIPO_PRODUTO,ni.NRLOTE,ni.VLR_FRETE,ni.VLR_SEGURO,ni.VLR_DESPESAS,"))
        .add(QStringLiteral("ni.COD_STRIB,ni.CLASSIF_PIS,ni.CLASSIF_COFINS,ni.CLASS_IPI_VENDA,ni.CFOP,"))
        .add(QStringLiteral(
            "ni.PERC_RED_ICMSST,ni.VBCSTRET,ni.VICMSSTRET,ni.PCREDSN,ni.VCREDICMSSN,ni.PMVAST,"))
        .add(QStringLiteral(
            "ni.CLENQIPI,ni.CNPJPROD,ni.CSELOIPI,ni.CENQIPI,ni.VBCII,ni.VDESPADU,ni.VII,ni.VIOF,"))
        .add(QStringLiteral(
            "ni.VBCPISST,ni.PPISST,ni.VALIQPRODPISST,ni.VPISST,ni.VBCCOFINS,ni.VALIQPRODCOFINS,"))
        .add(QStringLiteral("ni.VBCCOFINSST,ni.PCOFINSST,ni.VALIQPRODCOFINSST,ni.VCOFINSST,ni.VALOR_PIS,"))
        .add(QStringLiteral("ni.VALOR_COFINS,ni.PERC_PIS,ni.PERC_COFINS,ni.VEIC_TPOP,ni.VEIC_CHASSI,"))
        .add(
            QStringLiteral("ni.VEIC_NSERIE,ni.VEIC_NMOTOR,ni.VEIC_VIN,ni.VEIC_TPREST,ni.PERC_RED_BASE_ICMS,"))
        .add(QStringLiteral("ni.MOD_BCICMS,ni.MOD_BCICMS_ST,ni.QSELOIPI,ni.VBCIPI,ni.QUNIDIPI,ni.VUNIDIPI,"))
        .add(QStringLiteral("ni.VBCPIS,ni.QBCPRODPIS,ni.VALIQPRODPIS,ni.QBCPRODPISST,ni.QBCPRODCOFINS,"))
        .add(QStringLiteral(
            "ni.QBCPRODCOFINSST,ni.EXIPI,ni.QTRIB,ni.VUNTRIB,ni.CEST,ni.VBCUFDEST,ni.PFCPUFDEST,"))
        .add(QStringLiteral("ni.PICMSUFDEST,ni.PICMSINTER,ni.PICMSINTERPART,ni.VFCPUFDEST,ni.VICMSUFDEST,"))
        .add(QStringLiteral("ni.VICMSUFREMET,ni.VBCFCP,ni.PFCP,ni.VFCP,ni.VBCFCPST,ni.PFCPST,ni.VFCPST,"))
        .add(QStringLiteral("ni.VBCFCPSTRET,ni.PFCPSTRET,ni.VFCPSTRET,ni.PST,ni.VBCFCPUFDEST,"))
        .add(QStringLiteral(
            "n.CODIGO As CODNCM,n.NACIONALFEDERAL,n.IMPORTADOSFEDERAL,n.ESTADUAL,n.MUNICIPAL,"))
        .add(QStringLiteral("p.PERC_IPI_VENDA,p.COD_BARRA"))
        .add(QStringLiteral("From ITEM_NOTA_FISCAL ni"))
        .add(QStringLiteral("Left Join ACADPROD p On p.CODIGO = ni.COD_PRODUTO"))
        .add(QStringLiteral("Left Join NCM n On n.CODIGO = p.REFERENCIA5"))
        .add(QStringLiteral("Where ni.TIPO_NFE=:TIPO_NF And ni.CODIGO_NF = :CODIGO_N"))
        .add(QStringLiteral("Order By ni.SEQ_PRODUTO"));
    q.setParam(QStringLiteral("TIPO_NF"), TipoNota == tnNFe ? QStringLiteral("1") : QStringLiteral("5"));
    // The number comes from the open header but the type from the parameter, so TipoNota must be
    // the one given to AbreQueryNfe; otherwise the items are looked up under the other type.
    q.setParam(QStringLiteral("CODIGO_N"), qryNota()->field(QStringLiteral("CODIGO_NF")).asInteger());
    try {
        q.open();
    } catch (const EDatabaseError &e) {
        dialogs().error(mensagemTabela(QStringLiteral("ITEM_NOTA_FISCAL"), e.message()));
        return false;
    }
    return !q.isEmpty();
}

QString TValidNf::NomeProdutoNFe(int CodProduto)
{
    // Done in a lambda that runs at once, so this query is closed before the product's is opened
    // and the layout stays constant.
    const QString layout = [] {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("LAYOUT_NOME_NFE"))
            .add(QStringLiteral("FROM PARAMETRO2"))
            .add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        return q.isEmpty() ? QString() : q.field(QStringLiteral("LAYOUT_NOME_NFE")).asString();
    }();
    TQuery p(dtmBrelvin().ConnBrelvin);
    p.add(QStringLiteral("Select"))
        .add(QStringLiteral("p.REFERENCIA,p.NOME As PRDNOME,p.REFERENCIA2,"))
        .add(QStringLiteral("p.APLICACAO,p.NRLOTE,p.REFERENCIA4,"))
        .add(QStringLiteral("l.NOME As LABNOME,"))
        .add(QStringLiteral("f.NOME As FORNOME"))
        .add(QStringLiteral("From ACADPROD p"))
        .add(QStringLiteral("Left Join ACADLABO l On l.CODIGO = p.LABORATORIO"))
        .add(QStringLiteral("Left Join ACADFORN f On f.CODIGO = p.FORNECEDOR"))
        .add(QStringLiteral("Where p.CODIGO = :CODIG"));
    p.setParam(QStringLiteral("CODIG"), CodProduto);
    p.open();
    // An unknown product gives an empty name and no error.
    if (p.isEmpty()) return QString();
    auto s = [&p](const char *c) { return p.field(QString::fromLatin1(c)).asString(); };
    const QString sep = QStringLiteral(" - ");
    QString nome;
    // Only the first letter of the setting counts, and only as a capital. No setting, "A" and
    // unknown letters all end in the default, the product's plain name.
    switch (layout.isEmpty() ? u'A' : layout.at(0).unicode()) {
    case u'B':
        // With reference "X1" and name "Pizza", layout B gives "X1 - Pizza" and layout C below
        // gives "Pizza - X1".
        nome = s("REFERENCIA") + sep + s("PRDNOME");
        break;
    case u'C':
        nome = s("PRDNOME") + sep + s("REFERENCIA");
        break;
    case u'D':
        nome = s("PRDNOME") + sep + s("REFERENCIA2");
        break;
    case u'E':
        nome = s("REFERENCIA2") + sep + s("PRDNOME");
        break;
    case u'F':
        nome = s("PRDNOME") + sep + s("NRLOTE") + sep + s("LABNOME");
        break;
    case u'G':
        nome = s("PRDNOME") + sep + s("LABNOME");
        break;
    case u'H':
        nome = s("PRDNOME") + sep + s("NRLOTE") + sep + s("FORNOME");
        break;
    case u'I':
        nome = s("PRDNOME") + sep + s("FORNOME");
        break;
    case u'J':
        // The one layout that leaves the product's registered name out altogether.
        nome = s("APLICACAO") + sep + s("REFERENCIA4");
        break;
    default:
        nome = s("PRDNOME");
        break;
    }
    // The limit applies to the joined text, so when it is too long the parts placed last are the
    // ones that suffer; 120 is what the NF-e layout allows for a product description.
    return limpa(nome, 120);
}
