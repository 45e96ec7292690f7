/*
 * Turns a report made of bands into pages of positioned items, then paints those pages on a
 * printer, a PDF file or the preview. The layout pass calls the report's own functions for rows,
 * group keys and values, and stores the results in a ReportLayout. Painting reads that layout
 * alone, so it can be repeated without touching the data again. Both passes measure text through
 * one font cache, which keeps what was fitted in the layout consistent with what is drawn. The
 * page context is shared too: the layout updates it while the report's functions run, and
 * reportContext() lets them read it.
 */
#include "report.h"

#include "clock.h"
#include "reportpreview.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// Reset when a layout starts and advanced on each page break, so it describes the layout in
// progress. A layout started from inside another one's callbacks would reset it under the outer
// one.
ReportContext g_context;

// Sizes are rounded to whole pixels and held to at least 1, because Qt refuses a pixel size of
// zero or less. A size of 9.6 gives a 10 pixel font.
QFont reportFont(const QString &family, double px, bool bold)
{
    QFont f(family);
    f.setPixelSize(std::max(1, qRound(px)));
    f.setBold(bold);
    return f;
}

// Fonts and their measures by family, size and weight: a long listing asks for the same few thousands of
// times, and the same texts (amounts, names, dates) again and again; building a font and shaping a text to
// measure it cost more than laying it out.
class FontCache
{
public:
    const QFont &font(const QString &family, double px, bool bold) { return entry(family, px, bold).font; }
    const QFontMetricsF &metrics(const QString &family, double px, bool bold)
    {
        return entry(family, px, bold).metrics;
    }
    // Measures a text once per font and remembers the width under the exact text. When the table
    // passes its limit it is emptied whole, which costs new measuring but never changes a result.
    double advance(const QString &family, double px, bool bold, const QString &text)
    {
        Entry &e = entry(family, px, bold);
        auto it = e.advances.constFind(text);
        if (it != e.advances.cend())
            return it.value();
        // Bounded: a listing of unique texts must not keep them all.
        if (e.advances.size() > 50000)
            e.advances.clear();
        const double w = e.metrics.horizontalAdvance(text);
        e.advances.insert(text, w);
        return w;
    }

    // The longest beginning of a text too wide for `width`, found once per text and width.
    QString cut(const QString &family, double px, bool bold, const QString &text, double width)
    {
        Entry &e = entry(family, px, bold);
        // The width comes first and its digits never contain the separator, so a text that itself
        // contains "|" cannot be confused with another key.
        const QString key = QString::number(width) + QLatin1Char('|') + text;
        auto it = e.cuts.constFind(key);
        if (it != e.cuts.cend())
            return it.value();
        if (e.cuts.size() > 50000)
            e.cuts.clear();
        // Binary search for the largest count of characters that fits. The midpoint rounds up
        // because lo = mid must always advance: with lo 3 and hi 4, rounding down would test 3
        // forever. For 10 characters of which 6 fit, it tests 5, 8, 6 and 7 and ends at 6. If not
        // even the first character fits, the result is empty.
        int lo = 0, hi = static_cast<int>(text.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (e.metrics.horizontalAdvance(text.left(mid)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        const QString out = text.left(lo);
        e.cuts.insert(key, out);
        return out;
    }

private:
    struct Entry
    {
        QFont font;
        QFontMetricsF metrics;
        QHash<QString, double> advances;
        QHash<QString, QString> cuts;
    };
    Entry &entry(const QString &family, double px, bool bold)
    {
        // The size enters the key in 64ths of a pixel, so that it compares as an integer: 9.5
        // becomes 608. Sizes that round to the same font can therefore hold separate entries.
        const auto key = std::make_tuple(family, qRound(px * 64), bold);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            const QFont f = reportFont(family, px, bold);
            it = m_entries.emplace(key, Entry{f, QFontMetricsF(f), {}, {}}).first;
        }
        return it->second;
    }
    // Callers keep references to a font or its metrics while asking for others. That works because
    // a std::map does not move its elements on insertion and nothing here erases them; a container
    // that relocates its elements would leave those references dangling.
    std::map<std::tuple<QString, int, bool>, Entry> m_entries;
};

// The one cache of the layout and the painting, which both run on the user-interface thread.
FontCache &fontCache()
{
    static FontCache cache;
    return cache;
}

// The longest beginning of `text` that fits `width`: a name too long for its box loses its end, as on the
// printed layouts, and the text the printer receives is what shows.
QString cutToWidth(const QString &text, const QString &family, double px, bool bold, double width)
{
    FontCache &fc = fontCache();
    if (fc.advance(family, px, bold, text) <= width)
        return text;
    return fc.cut(family, px, bold, text, width);
}

// Places bands from top to bottom in report pixels, keeping the current height in m_y. One object
// serves one run(), since the pages are appended to m_out and never cleared.
class Layouter
{
public:
    explicit Layouter(Report &r) : m_r(r) {}

    ReportLayout run()
    {
        m_out.title = m_r.title;
        const ReportPage &pg = m_r.page;
        // A continuous roll has no bottom to reach; the huge value stands for that, and place()
        // does not break such a page either.
        m_bottom = pg.continuous ? 1e12 : mmToReportPx(pg.heightMm) - pg.marginBottomPx;
        // Must come before startPage(), whose page header may already read the context.
        g_context = ReportContext{};
        startPage(true);
        place(m_r.titleBand, QStringLiteral("title"));
        for (ReportDetail &d : m_r.details)
            walk(d);
        place(m_r.summary, QStringLiteral("summary"));
        finishPage();

        const double widthMm = pg.widthMm;
        double heightMm = pg.heightMm;
        // The roll is as long as what was placed on it. This has to follow finishPage(), which
        // moves m_y past the footer, and the minimum of 1 pixel keeps an empty report from having
        // a page of no height.
        if (pg.continuous)
            heightMm = reportPxToMm(std::max(1.0, m_y + pg.marginBottomPx));
        m_out.pageSizeMm = QSizeF(widthMm, heightMm);

        // The number of pages is known only now, so texts carry a token until the end. Alignment
        // is worked out when painting, so a right-aligned page count still ends at its edge.
        const QString pages = QString::number(m_out.pages.size());
        for (LaidPage &p : m_out.pages)
            for (LaidItem &it : p.items)
                it.text.replace(QLatin1String(kReportPageCountToken), pages);
        return m_out;
    }

private:
    void startPage(bool first)
    {
        m_out.pages.append(LaidPage{});
        // Counted before the header is placed, so that the header sees the number of its own page.
        if (!first)
            ++g_context.page;
        m_y = m_r.page.marginTopPx;
        m_contentTop = m_y;
        // The header is placed without a break check, as it belongs to the page just opened.
        // m_contentTop is then set below it, which is how place() recognises a page that has no
        // content yet.
        place(m_r.pageHeader, QStringLiteral("pageHeader"), false);
        m_contentTop = m_y;
    }

    void finishPage()
    {
        if (m_r.page.continuous) {
            place(m_r.pageFooter, QStringLiteral("pageFooter"), false);
            return;
        }
        // On a sheet the footer sits at the bottom whatever the content's height, while on a roll
        // it directly follows the last band. Breaks must stay off here: from this position the
        // check in place() would call finishPage() again without end.
        m_y = m_bottom - m_r.pageFooter.height;
        place(m_r.pageFooter, QStringLiteral("pageFooter"), false);
    }

    void walk(ReportDetail &d)
    {
        // A detail without rows, or without a way to move between them, prints nothing, not even
        // its header and footer.
        const int n = d.count ? d.count() : 0;
        if (n <= 0 || !d.moveTo)
            return;
        // The header may show fields of the data, so the first row is made current before it is
        // placed.
        d.moveTo(0);
        place(d.header, QStringLiteral("detailHeader"));
        QVariantList prev;
        for (int row = 0; row < n; ++row) {
            d.moveTo(row);
            QVariantList keys;
            for (const ReportGroup &g : d.groups)
                keys << (g.key ? g.key() : QVariant());
            int changed = 0; // first group level whose key changed (all of them on the first row)
            // A change at one level also closes the levels inside it. With two groups, going from
            // keys (A, 1) to (A, 2) gives 1 and renews only the inner group; going from (A, 1) to
            // (B, 1) gives 0 and renews both, although the inner key is the same. If nothing
            // changed, the value equals the number of groups and no header or footer is placed.
            if (row > 0) {
                changed = static_cast<int>(keys.size());
                for (int i = 0; i < keys.size(); ++i)
                    if (keys[i] != prev[i]) {
                        changed = i;
                        break;
                    }
                if (changed < keys.size()) {
                    // Footers close on the row they sum up.
                    d.moveTo(row - 1);
                    // Footers close from the innermost group outwards, and the headers below open
                    // from the outermost inwards, so the groups stay nested on paper.
                    for (int i = static_cast<int>(keys.size()) - 1; i >= changed; --i)
                        place(d.groups[i].footer, QStringLiteral("groupFooter%1").arg(i));
                    // Back to the row being printed, which the new headers and the detail band
                    // read.
                    d.moveTo(row);
                }
            }
            for (int i = changed; i < keys.size(); ++i)
                place(d.groups[i].header, QStringLiteral("groupHeader%1").arg(i));
            place(d.detail, QStringLiteral("detail"));
            prev = keys;
        }
        // The last row is still current here, so the closing footers and the detail footer read it
        // without another move.
        for (int i = static_cast<int>(d.groups.size()) - 1; i >= 0; --i)
            place(d.groups[i].footer, QStringLiteral("groupFooter%1").arg(i));
        place(d.footer, QStringLiteral("detailFooter"));
    }

    // Evaluates a band, works out its final height, breaks the page if needed and then fixes its
    // items at page coordinates. Values are read before the break is decided, because wrapped text
    // determines the height.
    void place(const ReportBand &proto, const QString &defaultName, bool mayBreak = true)
    {
        if (proto.isEmpty())
            return;
        // The hook works on a copy, so a change made to it lasts for this placement only. If it
        // returns false the band takes no space at all.
        ReportBand b = proto;
        if (b.beforePrint && !b.beforePrint(b))
            return;
        const QString name = b.name.isEmpty() ? defaultName : b.name;

        struct Placed
        {
            LaidItem item;
            double top, bottom, grow;
        };
        QList<Placed> placed;
        for (const ReportElement &e : b.elements) {
            if (e.printWhen && !e.printWhen())
                continue;
            LaidItem it;
            it.kind = e.kind;
            it.rect = e.rect;
            it.fontFamily = e.fontFamily.isEmpty() ? m_r.fontFamily : e.fontFamily;
            it.fontPx = e.fontPx;
            it.bold = e.bold;
            it.alignment = e.alignment;
            it.color = e.color;
            it.rotationDeg = e.rotationDeg;
            it.penWidthPx = e.penWidthPx;
            it.band = name;
            double grow = 0;
            if (e.kind == ReportElement::Text) {
                const QString text = e.value ? e.value() : e.text;
                const QFontMetricsF &fm = fontCache().metrics(it.fontFamily, it.fontPx, it.bold);
                if (e.overflow == ReportElement::Cut) {
                    it.text = cutToWidth(text, it.fontFamily, it.fontPx, it.bold, e.rect.width());
                } else if (e.overflow == ReportElement::WordWrap) {
                    it.text = text;
                    it.wrap = true;
                    // Measured in a box of the element's width and practically unlimited height.
                    // The box can grow but not shrink: a text needing 35.2 in a box 12 high is
                    // rounded up to 36 and grows by 24, while a shorter one keeps the 12.
                    const QRectF need =
                        fm.boundingRect(QRectF(0, 0, e.rect.width(), 1e6),
                                        static_cast<int>(Qt::TextWordWrap | e.alignment), text);
                    grow = std::max(0.0, std::ceil(need.height()) - e.rect.height());
                    it.rect.setHeight(e.rect.height() + grow);
                } else {
                    it.text = text;
                }
            } else if (e.kind == ReportElement::Image) {
                it.image = e.imageValue ? e.imageValue() : e.image;
            }
            // The designed top and bottom are kept next to the item, because the item's own
            // rectangle already includes its growth and would no longer tell what was drawn below
            // what.
            placed.append({it, e.rect.top(), e.rect.bottom(), grow});
        }
        // A text that grows pushes down whatever starts below it, and the band with it.
        double totalGrow = 0;
        for (Placed &p : placed) {
            // Comparing designed edges makes the result independent of the order of the elements.
            // If a text with its bottom at 14 grows by 24, an element starting at 20 moves to 44,
            // while one starting at 10, beside the text, stays.
            double shift = 0;
            for (const Placed &q : placed)
                if (q.grow > 0 && q.bottom <= p.top)
                    shift += q.grow;
            p.item.rect.translate(0, shift);
            totalGrow += p.grow;
        }
        // An element may reach below the height its band declares. The band then extends to its
        // lowest element, so that the next band does not print over it.
        double height = b.height + totalGrow;
        for (const Placed &p : placed)
            height = std::max(height, p.item.rect.bottom());

        // Room for the page footer is set aside. With the bottom at 1000 and a footer of 40, a
        // band ending at 960 stays and one ending at 970 moves to the next page. A band is never
        // split: one taller than the page is placed on a page without content rather than leaving
        // a blank page before it.
        if (mayBreak && !m_r.page.continuous && m_y > m_contentTop &&
            m_y + height > m_bottom - m_r.pageFooter.height) {
            finishPage();
            startPage(false);
        }
        // Taken only after the possible break, since startPage() appends to the list and this must
        // be the new last page.
        LaidPage &page = m_out.pages.last();
        for (Placed &p : placed) {
            // Until here the rectangles are relative to the band; the left margin and the current
            // height make them relative to the page.
            p.item.rect.translate(m_r.page.marginLeftPx, m_y);
            page.items.append(std::move(p.item));
        }
        m_y += height;
    }

    Report &m_r;
    ReportLayout m_out;
    double m_y = 0;
    double m_contentTop = 0;
    // The lower limit of the page in report pixels, with the bottom margin already taken off but
    // the footer's room still included.
    double m_bottom = 0;
};

// A template because both QPrinter and QPdfWriter offer newPage() and resolution(). Starting the
// painter opens the first page, so newPage() is called only from the second one on. Progress is
// reported after each page, counting from 1.
template <class Device>
bool paintAll(const ReportLayout &layout, Device &device, QString *error, const ReportProgress &progress = {})
{
    QPainter p;
    if (!p.begin(&device)) {
        if (error)
            *error = QStringLiteral("Não foi possível iniciar a impressão");
        return false;
    }
    for (int i = 0; i < layout.pages.size(); ++i) {
        if (i > 0 && !device.newPage()) {
            if (error)
                *error = QStringLiteral("Não foi possível iniciar uma nova página");
            p.end();
            return false;
        }
        paintReportPage(p, layout.pages[i], device.resolution());
        if (progress)
            progress(i + 1, static_cast<int>(layout.pages.size()));
    }
    p.end();
    return true;
}

// Exact matching keeps Qt from replacing the size with a standard paper that is merely close,
// which matters for a roll whose length follows its content.
QPageSize pageSizeOf(const ReportLayout &layout)
{
    return QPageSize(layout.pageSizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

} // namespace

ReportElement ReportElement::label(QRectF r, const QString &t, double px, bool bold, Qt::Alignment a)
{
    ReportElement e;
    e.rect = r;
    e.text = t;
    e.fontPx = px;
    e.bold = bold;
    e.alignment = a;
    e.overflow = Free;
    return e;
}

// The function is called at each placement of the band, so one element serves all the rows. Its
// text is cut to the box, unlike that of a label.
ReportElement ReportElement::field(QRectF r, std::function<QString()> v, double px, bool bold,
                                   Qt::Alignment a)
{
    ReportElement e = label(r, QString(), px, bold, a);
    e.overflow = Cut;
    e.value = std::move(v);
    return e;
}

// Not cut, unlike other fields: being right-aligned, a stamp wider than its box extends to the
// left instead of losing its seconds.
ReportElement ReportElement::printedAt(QRectF r, double px)
{
    ReportElement e = field(
        r, [] { return appClock().now().toString(QStringLiteral("dd/MM/yy HH:mm:ss")); }, px, false,
        Qt::AlignRight | Qt::AlignTop);
    e.overflow = Free;
    return e;
}

// The height given here is nominal, as the layout of a continuous page replaces it with the height
// actually used.
ReportPage ReportPage::roll(double widthMm, double designHeightMm, double marginLeftPx)
{
    ReportPage p;
    p.widthMm = widthMm;
    p.heightMm = designHeightMm;
    p.continuous = true;
    p.marginLeftPx = marginLeftPx;
    return p;
}

ReportElement ReportElement::line(QRectF r, double penPx)
{
    ReportElement e;
    e.kind = Line;
    e.rect = r;
    e.penWidthPx = penPx;
    return e;
}

// Returns the live object and not a copy: the values change as the layout advances, and after it
// they remain those of the last page.
const ReportContext &reportContext()
{
    return g_context;
}

QStringList ReportLayout::texts() const
{
    QStringList out;
    for (const LaidPage &p : pages)
        for (const LaidItem &it : p.items)
            if (it.kind == ReportElement::Text)
                out << it.text;
    return out;
}

// A band is found by its own name or, if it has none, by the one the layout assigns, such as
// "detail" or "groupHeader0" for the outermost group.
QList<LaidItem> ReportLayout::itemsOf(const QString &band) const
{
    QList<LaidItem> out;
    for (const LaidPage &p : pages)
        for (const LaidItem &it : p.items)
            if (it.band == band)
                out << it;
    return out;
}

ReportLayout layoutReport(Report &report)
{
    return Layouter(report).run();
}

void paintReportPage(QPainter &painter, const LaidPage &page, double deviceDpi)
{
    painter.save();
    // Everything in the layout is in report pixels, so one scale fits positions, fonts and pens to
    // the device. A device with twice the report's resolution gets a factor of 2.
    const double s = deviceDpi / kReportDpi;
    painter.scale(s, s);
    painter.setRenderHint(QPainter::Antialiasing);
    FontCache &fonts = fontCache();
    for (const LaidItem &it : page.items) {
        switch (it.kind) {
        case ReportElement::Text: {
            if (it.text.isEmpty())
                break;
            const QFont &font = fonts.font(it.fontFamily, it.fontPx, it.bold);
            if (painter.font() != font)
                painter.setFont(font);
            if (painter.pen().color() != it.color)
                painter.setPen(it.color);
            // One line placed by its own measures: the box and flags form of drawText parses and lays the
            // text out again for every field of a long listing. It is never clipped, as the box form is told
            // below.
            if (!it.wrap && it.rotationDeg == 0 && !it.text.contains(QLatin1Char('\n'))) {
                const QFontMetricsF &fm = fonts.metrics(it.fontFamily, it.fontPx, it.bold);
                const QRectF &r = it.rect;
                double x = r.left();
                if (it.alignment & Qt::AlignRight)
                    x = r.right() - fonts.advance(it.fontFamily, it.fontPx, it.bold, it.text);
                else if (it.alignment & Qt::AlignHCenter)
                    x = r.left() +
                        (r.width() - fonts.advance(it.fontFamily, it.fontPx, it.bold, it.text)) / 2;
                // Drawing at a point takes the baseline, not the top of the text. For a box from
                // 10 to 30, an ascent of 9 and a descent of 3, the baseline is 19 at the top, 27
                // at the bottom and 10 + (20 - 12) / 2 + 9 = 23 in the middle.
                double y = r.top() + fm.ascent();
                if (it.alignment & Qt::AlignBottom)
                    y = r.bottom() - fm.descent();
                else if (it.alignment & Qt::AlignVCenter)
                    y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
                painter.drawText(QPointF(x, y), it.text);
                break;
            }
            // Screen and printer metrics differ slightly: a text that was measured to fit must not lose its
            // last letter to a fraction of a pixel.
            const int flags = static_cast<int>(it.alignment) |
                              (it.wrap ? Qt::TextWordWrap : Qt::TextSingleLine | Qt::TextDontClip);
            if (it.rotationDeg == 0) {
                painter.drawText(it.rect, flags, it.text);
                break;
            }
            // The box turns about its own centre, so it is drawn around the origin after the move.
            // QPainter turns clockwise for positive angles; the minus sign makes a positive
            // rotationDeg turn counter-clockwise. Without the restore, the items that follow would
            // be turned as well.
            painter.save();
            painter.translate(it.rect.center());
            painter.rotate(-it.rotationDeg);
            painter.drawText(
                QRectF(-it.rect.width() / 2, -it.rect.height() / 2, it.rect.width(), it.rect.height()), flags,
                it.text);
            painter.restore();
            break;
        }
        case ReportElement::Image: {
            if (it.image.isNull())
                break;
            // The image keeps its proportions and the top left corner of its box: 200 by 100 in a
            // box of 50 by 50 is drawn as 50 by 25, with the rest left empty below.
            QSizeF sz = it.image.size();
            sz.scale(it.rect.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(it.rect.topLeft(), sz), it.image);
            break;
        }
        case ReportElement::Line: {
            painter.setPen(QPen(it.color, it.penWidthPx));
            const QRectF &r = it.rect;
            // A rectangle with height but no width is a vertical line. Otherwise the line runs
            // along the top edge and the height is ignored.
            if (r.width() <= 0 && r.height() > 0)
                painter.drawLine(r.topLeft(), r.bottomLeft());
            else
                painter.drawLine(r.topLeft(), r.topRight());
            break;
        }
        case ReportElement::Frame:
            painter.setPen(QPen(it.color, it.penWidthPx));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(it.rect);
            break;
        }
    }
    painter.restore();
}

bool printReportLayout(const ReportLayout &layout, QPrinter &printer, QString *error,
                       const ReportProgress &progress)
{
    // The layout already contains the margins, so the device must add none of its own, or the
    // content would be shifted. All of this has to be set before paintAll() starts the painter,
    // which opens the first page.
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(layout));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!layout.title.isEmpty())
        printer.setDocName(layout.title);
    return paintAll(layout, printer, error, progress);
}

// Lays the report out afresh, so its functions run again and the file shows the data as it is at
// this moment.
bool exportReportPdf(Report &report, const QString &fileName, QString *error)
{
    const ReportLayout layout = layoutReport(report);
    QPdfWriter writer(fileName);
    writer.setPageSize(pageSizeOf(layout));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setTitle(layout.title);
    writer.setCreator(QStringLiteral("Vorn Brelvin"));
    return paintAll(layout, writer, error);
}

void previewReport(Report &report, QWidget *parent, const ReportProgress &pagesPainted)
{
    ReportPreview dlg(layoutReport(report), parent);
    // A first call with 0 pages done tells the caller the total before the dialog opens. The same
    // function is then handed to the dialog, and exec() returns only when it is closed.
    if (pagesPainted)
        pagesPainted(0, dlg.view()->pageCount());
    dlg.setPrintProgress(pagesPainted);
    dlg.exec();
}
