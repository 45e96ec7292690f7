/*
 * Turns a selection into a laid-out sales report for preview, printer or PDF. montaPagina hangs
 * closures on the page's bands instead of finished texts; abre runs Query1 over the selection, and
 * during layout the detail's moveTo sets the row those closures read. The derived report has to
 * have its SQL in Query1 and its bands built before prepara, visualiza, imprime or salvaPdf is
 * called, as each starts with abre.
 */
#include "relvendas.h"

#include "clock.h"
#include "formatfloat.h"
#include "printers.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QProgressDialog>
#include <cmath>
#include <stdexcept>

namespace {
// The system supplier's signature at the foot of every page: a fixed text of the installation.
const QString kAssinatura = QStringLiteral("Vorn Brelvin - Sistemas para Restaurantes - (11) 4000-2026");
} // namespace

QDate TSelecaoVendas::data(const QString &ddMMyy)
{
    // "05/03/24" becomes "050324", read as day 5, month 3, year 2024. A date with missing digits
    // does not come to six characters and gives a null date.
    const QString s = QString(ddMMyy).remove(u'/').trimmed();
    if (s.size() != 6) return QDate();
    bool okD = false, okM = false, okA = false;
    const int d = s.left(2).toInt(&okD), m = s.mid(2, 2).toInt(&okM), a = s.mid(4, 2).toInt(&okA);
    if (!okD || !okM || !okA) return QDate();
    // A day or month out of range, such as 31/02/24, makes an invalid QDate rather than an error,
    // so the result has to be tested with isValid() before it is compared.
    return QDate(2000 + a, m, d);
}

int TSelecaoVendas::codigo(const QString &texto)
{
    bool ok = false;
    // Cut first, trimmed after: "000123" gives 123, while an empty or blank text fails the
    // conversion and throws, out through abre.
    const int n = texto.left(6).trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(
            QStringLiteral("'%1' não é um valor inteiro válido").arg(texto.left(6)).toStdString());
    return n;
}

double divide(double dividendo, double divisor)
{
    if (divisor == 0) return 0;
    const double q = dividendo / divisor;
    return std::isfinite(q) ? q : 0;
}

// Worked example: items 90.00, services 30.00 among them, net addition 10.00. The services carry
// 30/90 of the addition, 3.33, so vlr_serv is 33.33; vlr_prod keeps the whole 90.00, and the
// goods' part of the bill comes from produtosDoTotal.
TRateioVenda TRateioVenda::calcula(double vlrTotProd, double vlrTotServ, double vlrEncFin)
{
    TRateioVenda r;
    r.vlrtemp1 = vlrTotProd + vlrTotServ;
    r.perc_prod = divide(vlrTotProd * 100, r.vlrtemp1);
    r.vlr_prod = vlrTotProd;
    r.perc_serv = divide(vlrTotServ * 100, r.vlrtemp1);
    // The service items' part of the items' total carries the same part of the net addition.
    const double servicos = vlrTotServ + vlrEncFin * divide(vlrTotServ, vlrTotProd);
    // With an item total of 0, divide gives 0 and the services keep their own value without any
    // addition. A non-finite sum never reaches llround.
    r.vlr_serv = std::isfinite(servicos) ? double(std::llround(servicos * 100)) / 100 : 0;
    return r;
}

double TRateioVenda::produtosDoTotal(const TRateioVenda &r, double vlrTotNota)
{
    // Both amounts become whole cents before the subtraction, so no binary fraction is left over:
    // a total of 100.00 less 33.33 is 10000 - 3333 = 6667, or 66.67.
    return double(std::llround(vlrTotNota * 100) - std::llround(r.vlr_serv * 100)) / 100;
}

namespace RelVendas {
ReportElement texto(Coluna c, double y, std::function<QString()> valor, bool negrito)
{
    // A name longer than its column goes on under it: cut, two people or products would read alike.
    ReportElement e = ReportElement::field(QRectF(c.x, y, c.largura, kLinha), std::move(valor), kFonte, negrito);
    e.overflow = ReportElement::WordWrap;
    return e;
}

ReportElement nomeDoGrupo(double x, double y, std::function<QString()> valor)
{
    ReportElement e = ReportElement::field(QRectF(x, y, kLargura - x, kLinha), std::move(valor), kFonte, true);
    e.overflow = ReportElement::WordWrap;
    return e;
}

ReportElement valor(Coluna c, double y, std::function<double()> v, bool negrito, const QString &mascara)
{
    // The number is fetched and formatted when the closure is called, not here. The mask is
    // captured by copy because the reference may name a temporary.
    return ReportElement::field(
        QRectF(c.x, y, c.largura, kLinha), [v = std::move(v), mascara] { return FormatFloat(mascara, v()); },
        kFonte, negrito, Qt::AlignRight | Qt::AlignTop);
}

ReportElement rotulo(double x, double y, const QString &t, bool negrito)
{
    return ReportElement::label(QRectF(x, y, 10, kLinha), t, kFonte, negrito);
}

ReportElement rotuloDireita(Coluna c, double y, const QString &t, bool negrito)
{
    ReportElement e = ReportElement::label(QRectF(c.x, y, c.largura, kLinha), t, kFonte, negrito,
                                           Qt::AlignRight | Qt::AlignTop);
    return e;
}
} // namespace RelVendas

using namespace RelVendas;

TRelVendas::TRelVendas(const TSelecaoVendas &selecao, const QString &titulo, const QString &rotuloCodigo)
    : Selecao(selecao), Query1(dtmBrelvin().ConnBrelvin), m_titulo(titulo), m_rotuloCodigo(rotuloCodigo)
{
    relatorio.title = titulo;
    relatorio.fontFamily = QStringLiteral("Arial");
    // 210 mm is about 794 pixels at 96 to the inch; less two side margins of 30 that leaves the
    // 734 of kLargura. The last column ends exactly there (639 + 95), so paper, margins and
    // columns change together.
    relatorio.page.widthMm = 210;
    relatorio.page.heightMm = 297;
    relatorio.page.marginLeftPx = 30;
    relatorio.page.marginRightPx = 30;
    relatorio.page.marginTopPx = 30;
    relatorio.page.marginBottomPx = 30;
    relatorio.details << ReportDetail::over(Query1);
}

TRelVendas::~TRelVendas() = default;

ReportDetail &TRelVendas::detalhe()
{
    return relatorio.details.first();
}

QString TRelVendas::campoTexto(const char *campo) const
{
    return Query1.field(QLatin1String(campo)).asString();
}

double TRelVendas::campoValor(const char *campo) const
{
    return Query1.field(QLatin1String(campo)).asFloat();
}

int TRelVendas::campoInteiro(const char *campo) const
{
    return Query1.field(QLatin1String(campo)).asInteger();
}

QString TRelVendas::campoData(const char *campo) const
{
    return Query1.field(QLatin1String(campo)).asDate().toString(QStringLiteral("dd/MM/yy"));
}

void TRelVendas::abre()
{
    TQuery empresa(dtmBrelvin().ConnBrelvin);
    empresa.add(QStringLiteral("SELECT RAZAO_SOCIAL FROM PARAMETR WHERE CODIGO=1"));
    empresa.open();
    sRazaoSocial = empresa.field(QStringLiteral("RAZAO_SOCIAL")).asString();

    // Closed before the new parameters go in, so every run reads the rows afresh. If a code is not
    // a number, the exception leaves Query1 closed.
    Query1.close();
    Query1.setParam(QStringLiteral("CLIEINI"), TSelecaoVendas::codigo(Selecao.sCodigoIni));
    Query1.setParam(QStringLiteral("CLIEFIM"), TSelecaoVendas::codigo(Selecao.sCodigoFim));
    Query1.setParam(QStringLiteral("DTINI"), Selecao.dataIni());
    Query1.setParam(QStringLiteral("DTFIM"), Selecao.dataFim());
    Query1.open();
}

void TRelVendas::antesDaDisposicao()
{
    zeraAcumuladores();
    const int linhas = Query1.recordCount();
    // A window left from an earlier layout goes before a new one can be made. The test below also
    // asks for a QApplication, because no widget can be created without one.
    m_progresso.reset();
    // Only a long report shows its progress: a window flashing for a short one would only slow it.
    if (linhas < kLinhasComProgresso || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    m_progresso = std::make_unique<QProgressDialog>(QStringLiteral("Preparando o relatório..."), QString(), 0,
                                                    linhas, m_pai);
    m_progresso->setWindowTitle(m_titulo);
    m_progresso->setWindowModality(Qt::ApplicationModal);
    m_progresso->setCancelButton(nullptr);
    m_progresso->setMinimumDuration(300);
    m_progresso->setValue(0);
}

// Appends to the bands, so it runs once per report object; a second call would print the header
// and footer elements twice.
void TRelVendas::montaPagina(bool colunaTaxa)
{
    // Sums start from zero on every layout: the preview lays the report out again for the printer.
    relatorio.titleBand.name = QStringLiteral("inicio");
    relatorio.titleBand.beforePrint = [this](ReportBand &) {
        antesDaDisposicao();
        return false;
    };
    ReportDetail &d = detalhe();
    // Sets the row that campoTexto, campoValor and the others read. The progress moves every 250
    // rows, 12 times for 3000, because setValue on a modal dialog also processes events.
    d.moveTo = [this](int linha) {
        Query1.setCurrentRow(linha);
        if (m_progresso && linha % 250 == 0) m_progresso->setValue(linha);
    };
    relatorio.summary.name = QStringLiteral("totalGeral");

    ReportBand &h = relatorio.pageHeader;
    h.name = QStringLiteral("cabecalho");
    h.height = 92;
    h.elements << ReportElement::field(
                      QRectF(0, 0, 540, 18), [this] { return sRazaoSocial; }, 14, true)
               << rotulo(590, 2, QStringLiteral("Data:"))
               << ReportElement::field(
                      QRectF(640, 2, 94, kLinha),
                      [] { return appClock().today().toString(QStringLiteral("dd/MM/yy")); }, kFonte)
               << ReportElement::label(QRectF(0, 20, 540, 20), m_titulo, 15, true)
               << rotulo(590, 22, QStringLiteral("Página:"))
               << ReportElement::field(
                      QRectF(640, 22, 94, kLinha), [] { return QString::number(reportContext().page); },
                      kFonte)
               << rotulo(0, 46, QStringLiteral("Período"))
               << ReportElement::field(
                      QRectF(60, 46, 150, kLinha),
                      [this] { return Selecao.sDataIni + QStringLiteral(" a ") + Selecao.sDataFim; }, kFonte)
               << rotulo(230, 46, m_rotuloCodigo)
               << ReportElement::field(
                      QRectF(290, 46, 150, kLinha),
                      [this] { return Selecao.sCodigoIni + QStringLiteral(" a ") + Selecao.sCodigoFim; },
                      kFonte);
    // Read now, unlike the period and codes above, which are read at layout: bCancelada has to be
    // settled before this call. The wording hangs on the first words of the title.
    if (Selecao.bCancelada)
        h.elements << ReportElement::label(QRectF(470, 46, 264, kLinha),
                                           m_titulo.startsWith(QStringLiteral("Vendas Analítica"))
                                               ? QStringLiteral("( Vendas Canceladas )  - OK")
                                               : QStringLiteral("( Vendas Canceladas )"),
                                           kFonte, true);
    h.elements << ReportElement::line(QRectF(0, 66, kLargura, 0))
               << rotulo(kNtFiscal.x, 70, QStringLiteral("Nt.Fiscal"))
               << rotulo(kNrVenda.x, 70, QStringLiteral("Nr.Venda"))
               << rotulo(kEmissao.x, 70, QStringLiteral("Emissão"))
               << (colunaTaxa ? rotuloDireita(kVendedor, 70, QStringLiteral("Tx. Entrega"))
                              : rotulo(kVendedor.x, 70, QStringLiteral("Vendedor")))
               << rotuloDireita(kAcrescimo, 70, QStringLiteral("Acréscimo"))
               << rotuloDireita(kDesconto, 70, QStringLiteral("Desconto"))
               << rotuloDireita(kTotalGeral, 70, QStringLiteral("Total Geral"))
               << rotuloDireita(kTotalProdutos, 70, QStringLiteral("Total Produtos"))
               << rotuloDireita(kTotalServicos, 70, QStringLiteral("Total Serviços"))
               << ReportElement::line(QRectF(0, 88, kLargura, 0));

    ReportBand &f = relatorio.pageFooter;
    f.name = QStringLiteral("rodape");
    f.height = 20;
    f.elements << ReportElement::line(QRectF(0, 2, kLargura, 0))
               << ReportElement::label(QRectF(0, 4, kLargura, 14), kAssinatura, 9);
}

// Adds elements only; the caller has to add the returned height to the band. The query needs the
// cancellation columns just when bCancelada is set, as the closures reading them are not created
// otherwise.
double TRelVendas::blocoCancelamento(ReportBand &banda, double topo)
{
    if (!Selecao.bCancelada) return 0;
    ReportElement motivo = ReportElement::field(
        QRectF(90, topo + 34, kLargura - 90, kLinha), [this] { return campoTexto("MOTIVO_CANCELAMENTO"); },
        kFonte);
    motivo.overflow = ReportElement::WordWrap;
    banda.elements
        << rotulo(0, topo + 2, QStringLiteral("Dados do Cancelamento"), true)
        << rotulo(0, topo + 18, QStringLiteral("Data Cancel"))
        << ReportElement::field(
               QRectF(70, topo + 18, 60, kLinha), [this] { return campoData("DATA_STATUS"); }, kFonte)
        << rotulo(140, topo + 18, QStringLiteral("Gerente Cancel"))
        << ReportElement::field(
               QRectF(230, topo + 18, 30, kLinha),
               [this] { return FormatFloat(QStringLiteral("000"), campoInteiro("GERENTE_STATUS")); }, kFonte)
        << ReportElement::field(
               QRectF(262, topo + 18, 150, kLinha), [this] { return campoTexto("VENDCANNOME"); }, kFonte)
        << rotulo(420, topo + 18, QStringLiteral("Usuario Cancel"))
        << ReportElement::field(
               QRectF(510, topo + 18, kLargura - 510, kLinha),
               [this] { return campoTexto("USUARIO_CANCELAMENTO"); }, kFonte)
        << rotulo(0, topo + 34, QStringLiteral("Motivo Cancel")) << motivo;
    // The last row starts at topo + 34 and is 16 high, ending at 50, with 2 more as a gap: topo =
    // 20 needs a band of 72.
    return 52;
}

ReportLayout TRelVendas::prepara()
{
    abre();
    ReportLayout l = layoutReport(relatorio);
    m_progresso.reset();
    return l;
}

void TRelVendas::visualiza(QWidget *parent)
{
    m_pai = parent;
    abre();
    // The layout's progress closes as the preview shows its first page.
    previewReport(relatorio, parent, [this](int feitas, int) {
        if (feitas == 0) m_progresso.reset();
    });
    // Printing from the preview may have made another window. It is also a child of parent, so it
    // has to go before parent deletes it and leaves m_progresso dangling.
    m_progresso.reset();
}

bool TRelVendas::imprime(const QString &impressora, QString *erro)
{
    abre();
    const bool ok = printReportOn(relatorio, impressora, erro);
    m_progresso.reset();
    return ok;
}

bool TRelVendas::salvaPdf(const QString &arquivo, QString *erro)
{
    // The query runs before the file is touched, so a failure in it leaves an existing file as it
    // was.
    abre();
    const bool ok = exportReportPdf(relatorio, arquivo, erro);
    m_progresso.reset();
    return ok;
}
