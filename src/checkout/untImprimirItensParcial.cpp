/*
 * Lays out and prints a table's partial bill. The constructor writes the SQL and describes the
 * report once, with functions in place of values, so the creator can fill the public fields
 * afterwards. prepare and print both go through RLReport1BeforePrint, which reopens the four
 * queries, and only then is the report laid out or printed. Order lines, add-ons and payments
 * become three details, each over its own query, below a title band with the company, the totals
 * and the split.
 */
#include "untImprimirItensParcial.h"

#include "formatfloat.h"
#include "printers.h"
#include "untdtmBrelvin.h"

namespace {
// Pads the product code with zeros to six digits: 42 prints as 000042.
constexpr auto kCodeMask = "000000";
constexpr auto kAmountMask = ",##0.00";
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;
const Qt::Alignment kCenter = Qt::AlignHCenter | Qt::AlignTop;
// Right edge shared by the columns: 187 + 80 and 207 + 60 both give 267. A column moved or widened
// must keep its sum within it.
constexpr double kWidth = 267;

QString valor(const TQuery &q, const char *campo)
{
    return FormatFloat(QLatin1String(kAmountMask), q.field(QLatin1String(campo)).asFloat());
}

// Works on its own copy, so it can wrap an element as it is being added. Used for codes, amounts
// and short captions; product names keep the default overflow.
ReportElement livre(ReportElement e)
{
    e.overflow = ReportElement::Free;
    return e;
}
} // namespace

// The title is set before buildReport, which copies it into the report. m_report is declared after
// the queries, so it is destroyed before the queries its functions read.
TfrmImprimirItensParcial::TfrmImprimirItensParcial(QWidget *parent)
    : QDialog(parent), qryItens(dtmBrelvin().ConnBrelvin, this), QryAdicional(dtmBrelvin().ConnBrelvin, this),
      QryParametro(dtmBrelvin().ConnBrelvin, this), QryPagto(dtmBrelvin().ConnBrelvin, this)
{
    setObjectName(QStringLiteral("frmImprimirItensParcial"));
    setWindowTitle(QStringLiteral("Imprimir Parcial"));
    // The inner join leaves out an order line whose product is not in ACADPROD.
    qryItens.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("MI.CODIGO_MESA,MI.COD_PRODUTO,MI.QUANTIDADE,MI.OBSERVACAO,"))
        .add(QStringLiteral("P.NOME AS NOMEPROD"))
        .add(QStringLiteral("FROM MESA_ITEM2 MI"))
        .add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO = MI.COD_PRODUTO"))
        .add(QStringLiteral("WHERE MI.CODIGO_MESA=:CODIGO_MESA"))
        // In the order they were taken, as the waiter remembers them.
        .add(QStringLiteral("ORDER BY MI.SEQ_PRODUTO"));
    QryAdicional.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("MI.COD_MESA,MI.COD_PROD_ADICIONAL,MI.QUANTIDADE,MI.VLR_UNITARIO,MI.VLR_TOTAL,"))
        .add(QStringLiteral("P.NOME AS NOMEADICIONAL"))
        .add(QStringLiteral("FROM MESA2_ITEM_ADICIONAL MI"))
        .add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO = MI.COD_PROD_ADICIONAL"))
        .add(QStringLiteral("WHERE MI.COD_MESA=:COD_MESA"))
        .add(QStringLiteral("ORDER BY MI.SEQ_PROD,MI.ID_ADICIONAL"));
    QryParametro.add(QStringLiteral("SELECT "))
        .add(QStringLiteral("CODIGO,RAZAO_SOCIAL,FANTASIA,CEP,ENDERECO,FONE"))
        .add(QStringLiteral("FROM PARAMETR WHERE CODIGO=1"));
    // Gives one row per payment, and none for a table without a row in PAGTO_MESA, because of the
    // inner join.
    QryPagto.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("MI.CODIGO,"))
        .add(QStringLiteral("P.VALOR,P.MOEDA"))
        .add(QStringLiteral("FROM MESA2  MI"))
        .add(QStringLiteral("INNER JOIN PAGTO_MESA P ON P.NRMESA= MI.CODIGO"))
        .add(QStringLiteral("WHERE MI.CODIGO=:CODIGO"))
        .add(QStringLiteral("ORDER BY P.SEQUENCIA"));
    buildReport();
}

// Runs once, from the constructor, while the queries are still closed and the totals still empty.
// Anything taken from them must sit inside a function called at layout time; reading it directly
// here would freeze the empty value.
void TfrmImprimirItensParcial::buildReport()
{
    Report &r = m_report;
    r.title = windowTitle();
    r.fontFamily = QStringLiteral("Arial");
    r.page = ReportPage::roll(75, 200, 8);

    // campo is kept as a bare pointer and used after buildReport has returned, so it must be a
    // string literal, as in the calls below.
    const auto empresa = [this](const char *campo) {
        return [this, campo] { return QryParametro.field(QLatin1String(campo)).asString(); };
    };

    ReportBand &h = r.titleBand;
    h.name = QStringLiteral("header");
    h.elements << ReportElement::field(
                      QRectF(0, 0, kWidth, 24), [this] { return lblCodMesa; }, 20, true, kCenter)
               << ReportElement::field(QRectF(0, 28, kWidth, 16), empresa("FANTASIA"), 13, true, kCenter)
               << ReportElement::field(QRectF(0, 44, kWidth, 14), empresa("RAZAO_SOCIAL"), 11, false, kCenter)
               << ReportElement::field(QRectF(0, 58, kWidth, 14), empresa("ENDERECO"), 11, false, kCenter)
               << ReportElement::field(
                      QRectF(0, 72, kWidth, 14),
                      [this] {
                          return QryParametro.field(QStringLiteral("FONE")).asString() +
                                 QStringLiteral("  ") + QryParametro.field(QStringLiteral("CEP")).asString();
                      },
                      11, false, kCenter)
               << ReportElement::line(QRectF(0, 90, kWidth, 0))
               << ReportElement::label(QRectF(0, 96, kWidth, 20), QStringLiteral("* * *P A R C I A L* * *"),
                                       15, true, kCenter);
    // The totals block: the first label repeats the caption of the bill's number.
    const QList<std::pair<std::function<QString()>, std::function<QString()>>> totais{
        {[this] { return lblCodMesa; }, [this] { return lblTotalMesa; }},
        {[] { return QStringLiteral("Total dos Servicos"); }, [this] { return lblTotalServicos; }},
        {[] { return QStringLiteral("Divido Por Pessoa"); }, [this] { return RLLabelQtdePessoa; }},
        {[] { return QStringLiteral("Valor Por Pessoa"); }, [this] { return rlbValorPessoa; }},
    };
    // The four rows start at 122, 140, 158 and 176, and the last ends at 192, above the rule at
    // 200. A fifth would start at 194 and cross that rule, so the rule, the column titles and
    // h.height would have to move down with it.
    double y = 122;
    for (const auto &[rotulo, valorTotal] : totais) {
        h.elements << ReportElement::field(QRectF(0, y, 160, 16), rotulo, 13)
                   << livre(ReportElement::field(QRectF(160, y, kWidth - 160, 16), valorTotal, 13, true,
                                                 kRight));
        y += 18;
    }
    h.elements << ReportElement::line(QRectF(0, 200, kWidth, 0))
               << livre(ReportElement::label(QRectF(0, 206, 50, 16), QStringLiteral("Codigo"), 12, true))
               << livre(ReportElement::label(QRectF(55, 206, 60, 16), QStringLiteral("Nome "), 12, true))
               << livre(ReportElement::label(QRectF(187, 206, 80, 16), QStringLiteral("Quantidade"), 12, true,
                                             kRight))
               << ReportElement::line(QRectF(0, 226, kWidth, 0));
    h.height = 232;

    // This detail has no header of its own: its column titles are the ones at the foot of the
    // title band, so a change to either must be matched in the other.
    ReportDetail itens = ReportDetail::over(qryItens);
    itens.detail.name = QStringLiteral("detail");
    itens.detail.height = 18;
    itens.detail.elements
        << livre(ReportElement::field(
               QRectF(0, 1, 50, 16),
               [this] {
                   return FormatFloat(QLatin1String(kCodeMask),
                                      qryItens.field(QStringLiteral("COD_PRODUTO")).asInteger());
               },
               12))
        << ReportElement::field(
               QRectF(55, 1, 150, 16),
               [this] { return qryItens.field(QStringLiteral("NOMEPROD")).asString(); }, 12)
        << livre(ReportElement::field(
               QRectF(207, 1, 60, 16), [this] { return valor(qryItens, "QUANTIDADE"); }, 12, false, kRight));
    r.details << itens;

    // Add-ons bring their own column titles. The number columns end at 145, 205 and 267 in both
    // the header and the rows, which keeps the amounts under their titles.
    ReportDetail adicionais = ReportDetail::over(QryAdicional);
    adicionais.header.name = QStringLiteral("addonsHeader");
    adicionais.header.height = 22;
    adicionais.header.elements
        << livre(ReportElement::label(QRectF(0, 4, 100, 16), QStringLiteral("Adicional"), 12, true))
        << livre(ReportElement::label(QRectF(105, 4, 40, 16), QStringLiteral("Qtde"), 12, true, kRight))
        << livre(ReportElement::label(QRectF(150, 4, 55, 16), QStringLiteral("Vlr.Unit"), 12, true, kRight))
        << livre(ReportElement::label(QRectF(207, 4, 60, 16), QStringLiteral("Vlr.Total"), 12, true, kRight));
    adicionais.detail.name = QStringLiteral("addons");
    adicionais.detail.height = 18;
    adicionais.detail.elements
        << ReportElement::field(
               QRectF(0, 1, 100, 16),
               [this] { return QryAdicional.field(QStringLiteral("NOMEADICIONAL")).asString(); }, 12)
        << livre(ReportElement::field(
               QRectF(105, 1, 40, 16), [this] { return valor(QryAdicional, "QUANTIDADE"); }, 12, false,
               kRight))
        << livre(ReportElement::field(
               QRectF(150, 1, 55, 16), [this] { return valor(QryAdicional, "VLR_UNITARIO"); }, 12, false,
               kRight))
        << livre(ReportElement::field(
               QRectF(207, 1, 60, 16), [this] { return valor(QryAdicional, "VLR_TOTAL"); }, 12, false,
               kRight));
    // An add-on whose product is gone has no name to show.
    adicionais.detail.beforePrint = [this](ReportBand &) {
        return !QryAdicional.field(QStringLiteral("NOMEADICIONAL")).asString().isEmpty();
    };
    r.details << adicionais;

    ReportDetail pagamentos = ReportDetail::over(QryPagto);
    pagamentos.header.name = QStringLiteral("paymentsHeader");
    pagamentos.header.height = 22;
    pagamentos.header.elements
        << livre(ReportElement::label(QRectF(0, 4, 100, 16), QStringLiteral("Moeda"), 12, true))
        << livre(ReportElement::label(QRectF(207, 4, 60, 16), QStringLiteral("Valor"), 12, true, kRight));
    pagamentos.detail.name = QStringLiteral("payments");
    pagamentos.detail.height = 18;
    pagamentos.detail.elements << livre(ReportElement::field(
                                      QRectF(0, 1, 100, 16),
                                      [this] { return QryPagto.field(QStringLiteral("MOEDA")).asString(); },
                                      12))
                               << livre(ReportElement::field(
                                      QRectF(207, 1, 60, 16), [this] { return valor(QryPagto, "VALOR"); }, 12,
                                      false, kRight));
    r.details << pagamentos;

    ReportBand &f = r.pageFooter;
    f.name = QStringLiteral("footer");
    f.height = 20;
    f.elements << ReportElement::printedAt(QRectF(0, 4, kWidth, 14), 11);
}

// Takes the table from iCodMesa, so that must be set first; its default of 0 would look for table
// 0. Closing and opening each query again makes a second print show the table as it is then.
void TfrmImprimirItensParcial::RLReport1BeforePrint()
{
    // One transaction spans the four reads. It is committed before the layout, which then takes
    // the rows from the open queries.
    TTransaction leitura(dtmBrelvin().ConnBrelvin);
    qryItens.close();
    qryItens.setParam(QStringLiteral("CODIGO_MESA"), iCodMesa);
    qryItens.open();
    QryAdicional.close();
    QryAdicional.setParam(QStringLiteral("COD_MESA"), iCodMesa);
    QryAdicional.open();
    QryParametro.close();
    QryParametro.open();
    QryPagto.close();
    QryPagto.setParam(QStringLiteral("CODIGO"), iCodMesa);
    QryPagto.open();
    leitura.commit();
}

// A later print reads the queries again, so it can differ from this layout if the table changed
// meanwhile.
ReportLayout TfrmImprimirItensParcial::prepare()
{
    RLReport1BeforePrint();
    return layoutReport(m_report);
}

// A database error while reading is not caught here: it leaves as an exception, not through the
// error argument, which is handed to printReportOn alone.
bool TfrmImprimirItensParcial::print(const QString &printerName, QString *error)
{
    RLReport1BeforePrint();
    return printReportOn(m_report, printerName, error);
}
