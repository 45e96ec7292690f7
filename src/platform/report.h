#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <functional>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

// Banded reports: tickets on a roll, bills, A4 sheets and listings. A report is described once (page, bands,
// elements, data), laid out into positioned items page by page, and only then painted on a printer, a preview
// or a PDF file. Keeping the layout apart from the painting lets the tests check what lands where without any
// printer.
//
// Units: the page is given in millimetres; everything inside it in report pixels, 96 to the inch, as the
// layouts are drawn.

constexpr double kReportDpi = 96.0;
inline double mmToReportPx(double mm)
{
    return mm * kReportDpi / 25.4;
}
inline double reportPxToMm(double px)
{
    return px * 25.4 / kReportDpi;
}

struct ReportPage
{
    double widthMm = 210;
    double heightMm = 297;
    // A roll: one page as long as its content, however long that is (heightMm is then only the design size).
    bool continuous = false;
    double marginLeftPx = 0;
    double marginTopPx = 0;
    double marginRightPx = 0;
    double marginBottomPx = 0;

    // The receipt roll of the kitchen tickets and bills: `widthMm` wide, as long as its content.
    static ReportPage roll(double widthMm, double designHeightMm, double marginLeftPx);
};

struct ReportElement
{
    enum Kind { Text, Image, Line, Frame };
    // How a text wider than its box is treated.
    enum Overflow {
        Cut,      // characters that do not fit the width are dropped
        WordWrap, // broken into lines; the element and its band grow downwards
        Free      // drawn whole, past its box if need be: fixed labels, which size themselves to their text
    };

    Kind kind = Text;
    QRectF rect;                    // left, top, width, height within the band
    QString text;                   // fixed text
    std::function<QString()> value; // field or expression; wins over `text` when set
    QString fontFamily;             // empty: the report's default
    double fontPx = 13;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    QColor color = Qt::black;
    double rotationDeg = 0; // a text turned about its box's centre, counter-clockwise (a stamp across a band)
    Overflow overflow = Cut;            // label() makes Free
    QImage image;                       // for Image: drawn scaled into the box, keeping its proportions
    std::function<QImage()> imageValue; // wins over `image` when set
    double penWidthPx = 1;              // Line: from the box's top-left to its top-right (a horizontal rule)
                                        // unless the box has height and no width (a vertical one)
    std::function<bool()> printWhen;    // hidden when this answers false

    static ReportElement label(QRectF r, const QString &t, double px = 13, bool bold = false,
                               Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop);
    static ReportElement field(QRectF r, std::function<QString()> v, double px = 13, bool bold = false,
                               Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop);
    static ReportElement line(QRectF r, double penPx = 1);
    // When the report was printed, from the program's clock, "dd/MM/yy HH:mm:ss" drawn whole at the right.
    static ReportElement printedAt(QRectF r, double px);
};

struct ReportBand
{
    QString name;
    double height = 0;
    QList<ReportElement> elements;
    // Runs before the band is laid out, once per use (per row for a detail band). It may change the band
    // itself (height, elements) and answers false to leave the band out this time.
    std::function<bool(ReportBand &band)> beforePrint;
    bool isEmpty() const { return height <= 0 && elements.isEmpty() && !beforePrint; }
};

// A group inside a detail section: its header prints before the first row of each new key, its footer after
// the last row with that key. Groups nest in the order they are listed (outer first).
struct ReportGroup
{
    std::function<QVariant()> key;
    ReportBand header;
    ReportBand footer;
};

// Rows of one data set, walked by the layout. The report reads the fields through the elements' own
// callbacks, so any data (a query, an in-memory list) serves.
struct ReportDetail
{
    std::function<int()> count;
    std::function<void(int row)> moveTo;
    QList<ReportGroup> groups;
    ReportBand header; // once before the rows (column titles), when there is at least one row
    ReportBand detail; // once per row
    ReportBand footer; // once after the rows, when there is at least one row

    // Rows of anything with recordCount() and setCurrentRow(), such as the program's query class.
    template <class Rows> static ReportDetail over(Rows &rows)
    {
        ReportDetail d;
        d.count = [&rows] { return rows.recordCount(); };
        d.moveTo = [&rows](int row) { rows.setCurrentRow(row); };
        return d;
    }
};

// What a text callback may ask while the report is being laid out.
struct ReportContext
{
    int page = 1; // current page number
};
const ReportContext &reportContext();
// Within a text, this token is replaced by the number of pages once they are all known.
inline constexpr auto kReportPageCountToken = "{#PAGES#}";

struct Report
{
    ReportPage page;
    QString fontFamily = QStringLiteral("Arial");
    QString title;               // document name for the printer queue
    ReportBand titleBand;        // once, at the top of the first page
    ReportBand pageHeader;       // at the top of every page
    ReportBand pageFooter;       // at the bottom of every page (after the content on a roll)
    ReportBand summary;          // once, after the last detail
    QList<ReportDetail> details; // printed one after the other
};

// One positioned thing on a page, in report pixels from the page's top-left corner.
struct LaidItem
{
    ReportElement::Kind kind = ReportElement::Text;
    QRectF rect;
    QString text; // already cut or wrapped as it will be drawn
    QString fontFamily;
    double fontPx = 13;
    bool bold = false;
    Qt::Alignment alignment;
    QColor color = Qt::black;
    double rotationDeg = 0;
    bool wrap = false;
    QImage image;
    double penWidthPx = 1;
    QString band; // the band's name, for tests and debugging
};

struct LaidPage
{
    QList<LaidItem> items;
};

struct ReportLayout
{
    QSizeF pageSizeMm; // of every page (for a roll: the length its content needs)
    QList<LaidPage> pages;
    QString title;

    // Texts of all pages in the order they were laid out.
    QStringList texts() const;
    // Items whose band is `band` (all pages).
    QList<LaidItem> itemsOf(const QString &band) const;
};

// Walks the bands and data and places every item. Callbacks run here, in print order.
ReportLayout layoutReport(Report &report);

// Paints one laid-out page at the painter's origin; the painter's device decides the resolution.
void paintReportPage(QPainter &painter, const LaidPage &page, double deviceDpi);

// Told after each page painted: pages done, pages in all. A long listing shows its progress with it.
using ReportProgress = std::function<void(int done, int total)>;

// Paints every page on an already configured printer (its page size is set from the layout). On failure
// answers false and puts the reason into `error`.
bool printReportLayout(const ReportLayout &layout, QPrinter &printer, QString *error,
                       const ReportProgress &progress = {});

// Writes the report to a PDF file.
bool exportReportPdf(Report &report, const QString &fileName, QString *error);

// Lays the report out and shows it in the modal print preview (ReportPreview), from which the user may print
// it or save it as PDF. Only the pages in view are painted, so the first shows as soon as the layout is done;
// `pagesPainted` is told (0, pages) once they are laid out, just before the preview shows, and then of each
// page sent to the printer when the user prints from the preview.
void previewReport(Report &report, QWidget *parent, const ReportProgress &pagesPainted = {});
