/*
 * Lays out and prints the production ticket of one order line. The constructor writes the two
 * selections and builds the report once; the report keeps functions instead of values, and these
 * read the public numbers and the open queries when the ticket is laid out. So the creator sets
 * iCodMesa and iSeqProduto first, and prepare() or print() then opens the queries before the
 * report runs. The line itself fills the title band, and its add-ons fill the detail under it.
 */
#include "untImprimirItens.h"

#include "formatfloat.h"
#include "printers.h"
#include "untdtmBrelvin.h"

namespace {
// A minimum width, not a limit: table 7 prints as "07" and table 123 as "123".
constexpr auto kNumberMask = "00";
constexpr auto kCodeMask = "000000";
constexpr auto kQuantityMask = ",##0.00";
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;
} // namespace

TfrmImprimirItens::TfrmImprimirItens(QWidget *parent)
    : QDialog(parent), qryItens(dtmBrelvin().ConnBrelvin, this), QryAdicional(dtmBrelvin().ConnBrelvin, this)
{
    setObjectName(QStringLiteral("frmImprimirItens"));
    // Must come before buildReport(), which takes the report's title from it.
    setWindowTitle(QStringLiteral("Imprimir Itens da Mesa"));
    qryItens.setObjectName(QStringLiteral("qryItens"));
    QryAdicional.setObjectName(QStringLiteral("QryAdicional"));

    qryItens.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("MI.CODIGO_MESA,MI.SEQ_PRODUTO,MI.COD_PRODUTO,MI.QUANTIDADE,MI.OBSERVACAO,"))
        .add(QStringLiteral("P.NOME AS NOMEPROD"))
        .add(QStringLiteral("FROM MESA_ITEM2 MI"))
        .add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO = MI.COD_PRODUTO"))
        .add(QStringLiteral("WHERE MI.CODIGO_MESA=:CODIGO_MESA AND MI.SEQ_PRODUTO=:SEQ_PRODUTO"));
    // The add-ons are printed from the selection that names the quantity QTDE.
    QryAdicional.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("MI.COD_MESA,MI.SEQ_PROD,MI.COD_PROD_ADICIONAL,MI.QUANTIDADE AS QTDE,"))
        .add(QStringLiteral("P.NOME AS NOMEPRODADICIONAL"))
        .add(QStringLiteral("FROM MESA2_ITEM_ADICIONAL MI"))
        .add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO = MI.COD_PROD_ADICIONAL"))
        .add(QStringLiteral("WHERE MI.COD_MESA=:COD_MESA AND MI.SEQ_PROD=:SEQ_PROD"));
    buildReport();
}

// The small functions below are captured by value because the report calls them long after this
// method has returned; a capture by reference would point at locals that are gone.
void TfrmImprimirItens::buildReport()
{
    Report &r = m_report;
    r.title = windowTitle();
    r.fontFamily = QStringLiteral("Arial");
    r.page = ReportPage::roll(75, 200, 8);

    // Looks the field up at each call, so a ticket whose queries are opened again prints the new
    // row.
    auto item = [this](const char *name) { return qryItens.field(QLatin1String(name)); };
    // The note editor ends every line with CR LF; the ticket breaks lines on LF alone.
    auto note = [item] {
        return item("OBSERVACAO").asString().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    };
    // A note of blanks or empty lines counts as none; it would otherwise take up paper under a
    // heading with nothing to read.
    auto hasNote = [note] { return !note().trimmed().isEmpty(); };

    ReportBand &h = r.titleBand;
    h.name = QStringLiteral("header");
    // Room for the note's lowest edge: its text starts at 79 and is 38 high.
    h.height = 117;
    h.elements
        << ReportElement::field(
               QRectF(0, 0, 267, 24), [this] { return FormatFloat(QLatin1String(kNumberMask), iCodMesa); },
               21, true, Qt::AlignHCenter | Qt::AlignTop)
        << ReportElement::label(QRectF(0, 25, 27, 16), QStringLiteral("Seq"))
        << ReportElement::field(
               QRectF(30, 27, 21, 14),
               [this] { return FormatFloat(QLatin1String(kNumberMask), iSeqProduto); }, 11)
        << ReportElement::label(QRectF(55, 25, 43, 16), QStringLiteral("Codigo"))
        << ReportElement::field(
               QRectF(101, 27, 50, 16),
               [item] { return FormatFloat(QLatin1String(kCodeMask), item("COD_PRODUTO").asInteger()); }, 11)
        << ReportElement::field(
               QRectF(1, 43, 101, 16), [item] { return item("NOMEPROD").asString(); }, 11)
        << ReportElement::field(
               QRectF(106, 42, 34, 16),
               [item] { return FormatFloat(QLatin1String(kQuantityMask), item("QUANTIDADE").asFloat()); }, 11,
               false, kRight);
    // Only the name gives way to the quantity; a number cut short would send the wrong order to the kitchen.
    for (ReportElement &e : h.elements)
        e.overflow = ReportElement::Free;
    // Element 5 is the product's name, counted in the order of the list above; an element put in
    // before it moves this index. The name ends at 102 and the quantity starts at 106, so a long
    // name left free would run into the number.
    h.elements[5].overflow = ReportElement::Cut;
    ReportElement noteLabel = ReportElement::label(QRectF(0, 64, 76, 16), QStringLiteral("Observaçao:"));
    // Height alone would not hide the heading: it starts at 64, inside the 66 left for a line
    // without a note.
    noteLabel.printWhen = hasNote;
    ReportElement noteText = ReportElement::field(QRectF(3, 79, 261, 38), note);
    noteText.overflow = ReportElement::WordWrap;
    noteText.printWhen = hasNote;
    // Added after the loop that frees the overflow, so the note keeps its word wrap.
    h.elements << noteLabel << noteText;
    // Without a note the block shrinks to the line itself.
    h.beforePrint = [hasNote](ReportBand &band) {
        band.height = hasNote() ? 117 : 66;
        return true;
    };

    // Runs over the add-on query, so a line without add-ons has no row to print here.
    ReportDetail d = ReportDetail::over(QryAdicional);
    d.detail.name = QStringLiteral("detail");
    d.detail.height = 24;
    d.detail.elements << ReportElement::field(
                             QRectF(0, 2, 86, 16),
                             [this] {
                                 return QryAdicional.field(QStringLiteral("NOMEPRODADICIONAL")).asString();
                             })
                      << ReportElement::field(
                             QRectF(92, 2, 47, 16),
                             [this] {
                                 return FormatFloat(QLatin1String(kQuantityMask),
                                                    QryAdicional.field(QStringLiteral("QTDE")).asFloat());
                             },
                             13, false, kRight);
    // Two add-ons may differ only at the end of their names: the name goes on a second line rather than lose
    // it.
    d.detail.elements[0].overflow = ReportElement::WordWrap;
    // As in the title band, the quantity is left whole whatever its width.
    d.detail.elements[1].overflow = ReportElement::Free;
    r.details << d;

    ReportBand &f = r.pageFooter;
    f.name = QStringLiteral("footer");
    f.height = 18;
    f.elements << ReportElement::printedAt(QRectF(0, 0, 267, 14), 11);
}

// Closes each query before giving it the new numbers, so a ticket used a second time reads its
// line afresh, with the note and quantity as they are stored now.
void TfrmImprimirItens::openQueries()
{
    qryItens.close();
    qryItens.setParam(QStringLiteral("CODIGO_MESA"), iCodMesa);
    qryItens.setParam(QStringLiteral("SEQ_PRODUTO"), iSeqProduto);
    qryItens.open();
    QryAdicional.close();
    QryAdicional.setParam(QStringLiteral("COD_MESA"), iCodMesa);
    QryAdicional.setParam(QStringLiteral("SEQ_PROD"), iSeqProduto);
    QryAdicional.open();
}

ReportLayout TfrmImprimirItens::prepare()
{
    openQueries();
    // Gives back the laid-out pages and sends nothing to a printer, which lets a caller look at
    // the ticket.
    return layoutReport(m_report);
}

bool TfrmImprimirItens::print(const QString &printerName, QString *error)
{
    openQueries();
    // The outcome and the reason in `error` come straight from the print call; a database failure
    // in openQueries() is not turned into false but raises to the caller.
    return printReportOn(m_report, printerName, error);
}
