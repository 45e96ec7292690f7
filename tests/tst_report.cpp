/*
 * Exercises the report engine by building Report objects in memory and checking what comes out of
 * them. Some tests lay a report out and compare texts, coordinates and page breaks; others export
 * it to PDF, send it to a printer or open it in the preview. PDF output is judged from outside, by
 * running the pdftotext, pdftoppm and pdfinfo command-line tools, which have to be on the PATH.
 * The tests with data rows read them through lambdas over a Rows object: the engine moves its
 * current row, the lambdas read that row, so the Rows must stay alive until the layout is done.
 */
#include "printers.h"
#include "report.h"
#include "reportpreview.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Rows for the engine without a database: anything with recordCount() and setCurrentRow() serves.
struct Rows
{
    QList<QStringList> data;
    // Starts before the first row, so a field read before the engine has selected a row gives an
    // empty string.
    int current = -1;
    int recordCount() const { return static_cast<int>(data.size()); }
    void setCurrentRow(int r) { current = r; }
    // QList::value() answers a default for an index out of range, so a wrong row or column shows
    // up as empty text and not as a crash.
    QString at(int col) const { return data.value(current).value(col); }
};

// Runs pdftotext with "-" as output so that the text arrives on standard output. If the tool
// cannot start or takes more than 20 seconds the answer is empty, and a caller's contains() check
// then fails instead of hanging.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A listing of `pages` A4 pages, five rows to a page, each row naming its page.
ReportLayout listing(int pages)
{
    // The field's lambda refers to this local, which works because layoutReport() runs here,
    // before the function returns.
    Rows rows;
    // The page number is worked out from the row index: i = 59 gives "linha 60 da página 12", the
    // text previewSavesEveryPageAsPdf looks for on its last page.
    for (int i = 0; i < pages * 5; ++i)
        rows.data << QStringList{QStringLiteral("linha %1 da página %2").arg(i + 1).arg(i / 5 + 1)};
    Report r;
    r.title = QStringLiteral("Listagem");
    // At 96 px to the inch an A4 page is about 1122 px high, which leaves about 1082 between these
    // margins: five rows of 200 px fit, a sixth does not. Changing a margin or the row height can
    // break the page count the callers rely on.
    r.page.marginTopPx = 20;
    r.page.marginBottomPx = 20;
    ReportDetail d = ReportDetail::over(rows);
    d.detail.height = 200;
    d.detail.elements << ReportElement::field(QRectF(0, 0, 400, 16), [&rows] { return rows.at(0); });
    r.details << d;
    return layoutReport(r);
}

// Turns a rendering log into the set of pages in it: {2, 0, 2} becomes {0, 2}. The sort has to
// come first because std::unique drops only neighbouring duplicates.
QList<int> sorted(QList<int> l)
{
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
    return l;
}

// Answers the first match in page order, so a text looked up here should occur once in the report.
// Without a match a default item comes back, and it is the caller's check of its position that
// fails.
LaidItem itemWithText(const ReportLayout &l, const QString &text)
{
    for (const LaidPage &p : l.pages)
        for (const LaidItem &it : p.items)
            if (it.text == text)
                return it;
    return LaidItem{};
}
} // namespace

// QtTest runs the private slots one by one. QVERIFY and QCOMPARE return from the function they
// stand in, so inside a lambda they end the lambda and the test itself goes on.
class TstReport : public QObject
{
    Q_OBJECT
private slots:
    // The title band is 40 px high, the printed rows 20 each and the summary 18. The memo grows by
    // the height of its extra lines, and whatever lies below it has to move down by exactly that
    // amount.
    void rollGrowsWithContentAndWrappedTextPushesDown()
    {
        Rows rows{{{QStringLiteral("A"), QStringLiteral("1")},
                   {QStringLiteral("B"), QStringLiteral("2")},
                   {QStringLiteral("C"), QStringLiteral("3")}}};
        Report r;
        r.page.widthMm = 75;
        // A continuous page is one sheet whose height follows its content, like a paper roll,
        // which is why the test expects a single page and then checks its height.
        r.page.continuous = true;
        r.page.marginLeftPx = 8;
        r.titleBand.height = 40;
        // The memo's box ends at y = 26, just where "abaixo" starts, so one extra line is enough
        // to make them collide if the lower label does not move.
        ReportElement memo = ReportElement::label(
            QRectF(0, 10, 100, 16),
            QStringLiteral("uma observação longa que precisa de varias linhas para caber na largura"));
        memo.overflow = ReportElement::WordWrap;
        r.titleBand.elements << ReportElement::label(QRectF(0, 0, 100, 10), QStringLiteral("topo")) << memo
                             << ReportElement::label(QRectF(0, 26, 100, 14), QStringLiteral("abaixo"));
        ReportDetail d = ReportDetail::over(rows);
        d.detail.height = 20;
        d.detail.elements << ReportElement::field(QRectF(0, 0, 50, 16), [&rows] { return rows.at(0); });
        // The middle row is left out.
        d.detail.beforePrint = [&rows](ReportBand &) { return rows.at(1) != QLatin1String("2"); };
        r.details << d;
        r.summary.height = 18;
        r.summary.elements << ReportElement::label(QRectF(0, 0, 50, 16), QStringLiteral("fim"));

        const ReportLayout l = layoutReport(r);
        QCOMPARE(l.pages.size(), 1);
        // Skips the three texts of the title band, "topo", the memo and "abaixo".
        QCOMPARE(l.texts().mid(3),
                 (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("fim")}));
        const LaidItem wrapped = itemWithText(l, memo.text);
        QVERIFY(wrapped.wrap);
        QVERIFY(wrapped.rect.height() > 16);
        // Measured from the result, since the number of wrapped lines depends on the font
        // installed.
        const double grow = wrapped.rect.height() - 16;
        QCOMPARE(itemWithText(l, QStringLiteral("topo")).rect.topLeft(), QPointF(8, 0));
        QCOMPARE(itemWithText(l, QStringLiteral("abaixo")).rect.top(), 26 + grow);
        QCOMPARE(itemWithText(l, QStringLiteral("A")).rect.top(), 40 + grow);
        QCOMPARE(itemWithText(l, QStringLiteral("C")).rect.top(), 60 + grow);
        // 40 + 2 × 20: the row refused by beforePrint takes up no height, otherwise the summary
        // would start at 100.
        QCOMPARE(itemWithText(l, QStringLiteral("fim")).rect.top(), 80 + grow);
        QCOMPARE(l.pageSizeMm.width(), 75.0);
        // 40 + 2 × 20 + 18 = 98 px of content plus the growth. The tolerance absorbs the rounding
        // of the conversion to millimetres.
        QVERIFY(qAbs(l.pageSizeMm.height() - reportPxToMm(98 + grow)) < 1e-9);
    }

    // Prints the same 44 characters in three boxes: a field too narrow for them, a field wide
    // enough, and a label far too narrow, which must still not be cut.
    void fieldsAreCutAtTheirWidthLabelsShowWhole()
    {
        Report r;
        r.page.continuous = true;
        r.titleBand.height = 20;
        const QString longName = QStringLiteral("PICANHA NA CHAPA COM FRITAS E FAROFA DA CASA");
        auto name = [&longName] { return longName; };
        r.titleBand.elements << ReportElement::field(QRectF(0, 0, 101, 16), name, 11)
                             << ReportElement::field(QRectF(0, 0, 400, 16), name, 11)
                             << ReportElement::label(QRectF(0, 0, 20, 16), longName, 11);
        const QStringList t = layoutReport(r).texts();
        QVERIFY(longName.startsWith(t[0]));
        // How many characters fit in 101 px depends on the font, so the test only asks for a real
        // cut that leaves more than three of them.
        QVERIFY(t[0].size() > 3 && t[0].size() < longName.size());
        QCOMPARE(t[1], longName);
        QCOMPARE(t[2], longName); // a fixed label shows whole
    }

    // The running sum lives in the fields' lambdas: the outer header sets it to 0, the detail adds
    // to it and the outer footer prints it. That makes the test sensitive to the order in which
    // the engine evaluates the bands, and to a field being evaluated twice.
    void groupsCloseOnTheRowTheySumUp()
    {
        Rows rows;
        rows.data << QStringList{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("10")}
                  << QStringList{QStringLiteral("1"), QStringLiteral("y"), QStringLiteral("5")}
                  << QStringList{QStringLiteral("2"), QStringLiteral("y"), QStringLiteral("7")};
        Report r;
        r.page.continuous = true;
        ReportDetail d = ReportDetail::over(rows);
        double sum = 0;
        ReportGroup g;
        g.key = [&rows] { return QVariant(rows.at(0)); };
        g.header.height = 10;
        g.header.elements << ReportElement::field(QRectF(0, 0, 200, 10), [&] {
            sum = 0;
            return QStringLiteral("cliente ") + rows.at(0);
        });
        // The footer is printed when the key changes, yet it has to read the last row of the group
        // it closes. With the next row already current it would say "total 15 2" instead of "total
        // 15 1".
        g.footer.height = 10;
        g.footer.elements << ReportElement::field(
            QRectF(0, 0, 200, 10), [&] { return QStringLiteral("total %1 ").arg(sum) + rows.at(0); });
        ReportGroup inner;
        inner.key = [&rows] { return QVariant(rows.at(1)); };
        inner.header.height = 10;
        inner.header.elements << ReportElement::field(QRectF(0, 0, 200, 10), [&rows] { return rows.at(1); });
        // Outer group first. When the customer changes, the inner group starts again too, even
        // though its own key stays "y" from the second row to the third.
        d.groups << g << inner;
        d.detail.height = 10;
        d.detail.elements << ReportElement::field(QRectF(0, 0, 200, 10), [&] {
            sum += rows.at(2).toDouble();
            return rows.at(2);
        });
        r.details << d;
        // Customer 1 sums 10 + 5 = 15; customer 2 starts again from 0 and gets 7.
        QCOMPARE(layoutReport(r).texts(),
                 (QStringList{QStringLiteral("cliente 1"), QStringLiteral("x"), QStringLiteral("10"),
                              QStringLiteral("y"), QStringLiteral("5"), QStringLiteral("total 15 1"),
                              QStringLiteral("cliente 2"), QStringLiteral("y"), QStringLiteral("7"),
                              QStringLiteral("total 7 2")}));
    }

    void fixedPagesBreakWithHeadersFootersAndPageNumbers()
    {
        Rows rows;
        for (int i = 1; i <= 30; ++i)
            rows.data << QStringList{QString::number(i)};
        Report r;
        r.page.widthMm = 100;
        r.page.heightMm = reportPxToMm(200); // room for 100 px of rows between header and footer
        r.page.marginTopPx = 20;
        r.page.marginBottomPx = 20;
        r.pageHeader.height = 30;
        // The number of pages is not known while the first header is being laid out, so the text
        // carries a token, which the finished layout shows replaced by 3.
        r.pageHeader.elements << ReportElement::field(QRectF(0, 0, 200, 20), [] {
            return QStringLiteral("Página: %1 de ").arg(reportContext().page) +
                   QLatin1String(kReportPageCountToken);
        });
        r.pageFooter.height = 30;
        r.pageFooter.elements << ReportElement::label(QRectF(0, 0, 50, 20), QStringLiteral("rodapé"));
        ReportDetail d = ReportDetail::over(rows);
        d.detail.height = 10;
        d.detail.elements << ReportElement::field(QRectF(0, 0, 50, 10), [&rows] { return rows.at(0); });
        r.details << d;

        const ReportLayout l = layoutReport(r);
        QCOMPARE(l.pages.size(), 3); // 10 rows fit a page
        QCOMPARE(l.pages[0].items.first().text, QStringLiteral("Página: 1 de 3"));
        QCOMPARE(l.pages[2].items.first().text, QStringLiteral("Página: 3 de 3"));
        // Item 0 is the page header's text, so item 1 is the first row of the page: row 11 after
        // ten rows on page 1.
        QCOMPARE(l.pages[1].items[1].text, QStringLiteral("11"));
        // Top margin 20 plus page header 30.
        QCOMPARE(l.pages[1].items[1].rect.top(), 50.0);
        QCOMPARE(l.pages[1].items.last().text, QStringLiteral("rodapé"));
        // The footer sits at the bottom of the page however many rows there are: 200 - 20 of
        // margin - 30 of its own height.
        QCOMPARE(l.pages[1].items.last().rect.top(), 150.0);
    }

    void pdfCarriesTheTextsOnPagesOfTheLayoutsSize()
    {
        QTemporaryDir dir;
        Report r;
        r.page.widthMm = 75;
        r.page.continuous = true;
        r.titleBand.height = 160;
        r.titleBand.elements << ReportElement::label(QRectF(0, 0, 267, 24), QStringLiteral("Observaçao: 05"),
                                                     21, true, Qt::AlignHCenter);
        // Twice as wide as high, so in its square box of 100 px it can be at most 100 × 50 without
        // being distorted.
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        ReportElement image;
        image.kind = ReportElement::Image;
        image.rect = QRectF(0, 30, 100, 100);
        image.image = logo;
        ReportElement stamp = ReportElement::label(QRectF(0, 30, 260, 100), QStringLiteral("Carimbo"), 20);
        stamp.color = Qt::red;
        stamp.rotationDeg = 50;
        r.titleBand.elements << image << stamp << ReportElement::line(QRectF(0, 140, 267, 0), 2);
        const QString file = dir.filePath(QStringLiteral("r.pdf"));
        QString error;
        QVERIFY(exportReportPdf(r, file, &error));
        QVERIFY(pdfText(file).contains(QStringLiteral("Observaçao: 05")));
        // What lands on paper: the page is 75 mm wide, the logo keeps its proportions in its box.
        QProcess render;
        // At 96 dpi one pixel of the image is one report pixel, so layout coordinates can be used
        // on it directly. With -singlefile no page number is added to the name, hence "r.png".
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                      QStringLiteral("-singlefile"), file, dir.filePath(QStringLiteral("r"))});
        QVERIFY(render.waitForFinished(20000));
        const QImage page(dir.filePath(QStringLiteral("r.png")));
        QVERIFY(!page.isNull());
        QVERIFY(qAbs(page.width() - mmToReportPx(75)) <= 1);
        auto isBlue = [&page](int x, int y) {
            const QColor c(page.pixel(x, y));
            return c.blue() > 240 && c.red() < 16 && c.green() < 16;
        };
        // The logo fills its box from the top: x from 0 to 100, y from 30 to 80. The first two
        // points lie inside near opposite corners; the third, at y = 90, is inside the box but
        // below the picture, and would be blue if the logo were stretched.
        QVERIFY(isBlue(20, 40));
        QVERIFY(isBlue(95, 75));
        QVERIFY(!isBlue(20, 90));
    }

    // A long listing tells its caller of every page painted, and its right-aligned amounts end at their box.
    void pagesPaintedAreToldAndAmountsAlignRight()
    {
        Rows rows;
        for (int i = 1; i <= 30; ++i)
            rows.data << QStringList{QStringLiteral("%1,00").arg(i * 111)};
        Report r;
        r.page.widthMm = 100;
        // Pages of 200 px against 30 rows of 20 px give several pages, which the progress check
        // needs.
        r.page.heightMm = reportPxToMm(200);
        ReportDetail d = ReportDetail::over(rows);
        d.detail.height = 20;
        d.detail.elements << ReportElement::field(
            QRectF(0, 0, 300, 16), [&rows] { return rows.at(0); }, 13, false, Qt::AlignRight | Qt::AlignTop);
        r.details << d;
        const ReportLayout l = layoutReport(r);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
        QList<QPair<int, int>> told;
        QVERIFY(printReportLayout(l, printer, nullptr,
                                  [&told](int done, int total) { told << qMakePair(done, total); }));
        // One call for each page, the last one saying that n of n are done.
        QCOMPARE(told.size(), l.pages.size());
        QCOMPARE(told.last(), qMakePair(int(l.pages.size()), int(l.pages.size())));
        // Rendered at 96 dpi, the last digit of each amount lies just left of the box's right edge.
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                      QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                      dir.filePath(QStringLiteral("p.pdf")), dir.filePath(QStringLiteral("p"))});
        QVERIFY(render.waitForFinished(20000));
        const QImage page(dir.filePath(QStringLiteral("p.png")));
        QVERIFY(!page.isNull());
        // Looks through the top 16 lines of pixels, where the first amount is, for the dark pixel
        // furthest to the right. It stays at -1 on a blank page and fails the check; the upper
        // limit of 301 allows one pixel of rounding past the box.
        int rightmost = -1;
        for (int x = 0; x < page.width(); ++x)
            for (int y = 0; y < 16; ++y)
                if (qGray(page.pixel(x, y)) < 128) rightmost = x;
        QVERIFY2(rightmost > 290 && rightmost <= 301, qPrintable(QString::number(rightmost)));
    }

    void printersByNameThroughTheDeviceSeam()
    {
        QTemporaryDir dir;
        // The scope below takes ownership; this plain pointer is kept to read the jobs and is
        // valid while the scope lives. The directory is declared first so that it outlasts both.
        auto *pdf = new PdfFilePrinters(dir.path(), {QStringLiteral("COZINHA")});
        ScopedPrinterDevices scope{std::unique_ptr<PrinterDevices>(pdf)};
        Report r;
        r.page.continuous = true;
        r.titleBand.height = 20;
        r.titleBand.elements << ReportElement::label(QRectF(0, 0, 200, 16), QStringLiteral("bife"));
        QString error;
        QVERIFY(printReportOn(r, QStringLiteral("COZINHA"), &error));
        QCOMPARE(pdf->jobs.size(), 1);
        QVERIFY(pdfText(pdf->jobs[0].file).contains(QStringLiteral("bife")));

        // A name that was not given to the device list makes printing fail with a message naming
        // the printer.
        QVERIFY(!printReportOn(r, QStringLiteral("BAR"), &error));
        QCOMPARE(error, QStringLiteral("Não foi possível imprimir na impressora \"BAR\"."));
    }

    void unknownSystemPrinterFailsInsteadOfPrintingElsewhere()
    {
        Report r;
        r.page.continuous = true;
        r.titleBand.height = 20;
        r.titleBand.elements << ReportElement::label(QRectF(0, 0, 200, 16), QStringLiteral("x"));
        QString error;
        // Must not match a printer installed on the machine, because this test runs without the
        // substitute devices of the previous one.
        const QString name = QStringLiteral("VORN-SEM-ESSA-IMPRESSORA-7f3a");
        QVERIFY(!printReportOn(r, name, &error));
        QCOMPARE(error, QStringLiteral("Não foi possível imprimir na impressora \"%1\".").arg(name));
    }

    void previewIsModal()
    {
        Report r;
        r.title = QStringLiteral("Ficha");
        r.titleBand.height = 20;
        r.titleBand.elements << ReportElement::label(QRectF(0, 0, 200, 16), QStringLiteral("x"));
        bool seen = false;
        QList<QPair<int, int>> told;
        // previewReport() returns only after its window closes, so the checks are queued first and
        // run inside the preview's own event loop. The close() at the end is what lets the test
        // continue.
        QTimer::singleShot(0, this, [&] {
            auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
            QVERIFY(preview);
            QCOMPARE(preview->windowTitle(), QStringLiteral("Ficha"));
            QCOMPARE(preview->pageText(), QStringLiteral("1 / 1"));
            seen = true;
            QApplication::activeModalWidget()->close();
        });
        previewReport(r, nullptr, [&told](int done, int total) { told << qMakePair(done, total); });
        // Shows that the queued checks ran to their end, as a failed one would have left the
        // lambda before setting the flag.
        QVERIFY(seen);
        // One page is announced as 0 done out of 1, with no closing call of 1 out of 1, unlike
        // printReportLayout, which ends on the full count.
        QCOMPARE(told, (QList<QPair<int, int>>{{0, 1}}));
    }

    // A long listing opens on its first page painting only what shows; moving paints the pages reached and
    // none of those passed over.
    void previewPaintsOnlyThePagesInView()
    {
        const ReportLayout l = listing(40);
        QCOMPARE(l.pages.size(), 40);
        ReportPreview w(l);
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ReportPageView *v = w.view();
        // Painting happens through the event loop, so the test waits for the first rendering
        // before looking at which pages it covered.
        QTRY_VERIFY(!v->pagesRendered().isEmpty());
        QCOMPARE(w.pageText(), QStringLiteral("1 / 40"));
        QCOMPARE(sorted(v->pagesRendered()), QList<int>{0});
        // Painted again from its image, not laid out again.
        v->viewport()->repaint();
        // The log gets an entry per rendering, repeats included, so rendering page 1 again would
        // make it two entries long.
        QCOMPARE(v->pagesRendered().size(), 1);

        QTest::keyClick(v, Qt::Key_PageDown);
        QCOMPARE(w.pageText(), QStringLiteral("2 / 40"));
        QTest::keyClick(v, Qt::Key_End);
        QCOMPARE(w.pageText(), QStringLiteral("40 / 40"));
        QTRY_VERIFY(v->pagesRendered().contains(39));
        // Neighbours of the pages visited may be rendered as well, hence indexes 0 to 2 and 38 to
        // 39. Indexes 3 to 37 were jumped over by End and must not appear.
        for (int p : v->pagesRendered())
            QVERIFY2(p <= 2 || p >= 38, qPrintable(QString::number(p)));
        QTest::keyClick(v, Qt::Key_PageUp);
        QCOMPARE(w.pageText(), QStringLiteral("39 / 40"));
        QTest::keyClick(v, Qt::Key_Home);
        QCOMPARE(w.pageText(), QStringLiteral("1 / 40"));

        // A page typed in the box; one out of range leaves the page in view.
        auto *box = w.findChild<QLineEdit *>(QStringLiteral("pagina"));
        QVERIFY(box);
        box->setFocus();
        // The digits typed next have to replace the page text already in the box.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("17"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(v->currentPage(), 16);
        QCOMPARE(w.pageText(), QStringLiteral("17 / 40"));
        QTRY_VERIFY(v->pagesRendered().contains(16));
        // Taken after page 17 has been painted and before zooming, so that a higher count later
        // proves a new rendering.
        const auto paintsOf17 = v->pagesRendered().count(16);
        box->setText(QStringLiteral("0"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(w.pageText(), QStringLiteral("17 / 40"));

        // Zooming keeps the page and paints it again at the new size.
        v->setFocus();
        const double before = v->zoom();
        QTest::keyClick(v, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(v->zoom() > before);
        QCOMPARE(v->zoomMode(), ReportPageView::Custom);
        // Two steps down: the first undoes the step up, the second takes the zoom below where it
        // started.
        QTest::keyClick(v, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(v, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(v->zoom() < before);
        QCOMPARE(w.pageText(), QStringLiteral("17 / 40"));
        v->setZoomMode(ReportPageView::WholePage);
        // In this mode the full 297 mm of an A4 page must fit the height of the view.
        QVERIFY(v->zoom() * mmToReportPx(297) <= v->viewport()->height());
        QCOMPARE(w.pageText(), QStringLiteral("17 / 40"));
        QTRY_VERIFY(v->pagesRendered().count(16) > paintsOf17);
        QVERIFY(v->pagesRendered().size() < 20);

        QTest::keyClick(v, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // "Salvar PDF" asks for the file and writes every page into it, the last one included.
    void previewSavesEveryPageAsPdf()
    {
        const ReportLayout l = listing(12);
        ReportPreview w(l);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTemporaryDir dir;
        // Given without an extension; the checks below expect the preview to have added ".pdf".
        const QString file = dir.filePath(QStringLiteral("listagem"));
        QString title;
        // The file dialog is modal and holds up the key click below, so its answer is queued
        // beforehand and runs while the dialog is open.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            title = dlg->windowTitle();
            dlg->selectFile(file);
            // QFileDialog declares accept() protected; through the base class it is public and,
            // being virtual, still runs the file dialog's own version.
            static_cast<QDialog *>(dlg)->accept();
        });
        QTest::keyClick(w.view(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(title, QStringLiteral("Salvar como PDF"));
        QVERIFY(QFile::exists(file + QStringLiteral(".pdf")));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {file + QStringLiteral(".pdf")});
        QVERIFY(info.waitForFinished(20000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+12\\n"))));
        QVERIFY(pdfText(file + QStringLiteral(".pdf")).contains(QStringLiteral("linha 60 da página 12")));
        // Only the pages on screen were painted for the screen.
        QVERIFY(w.view()->pagesRendered().size() <= 2);

        // The folders in this path do not exist in the fresh directory, so writing must fail and
        // say so.
        QString error;
        QVERIFY(!w.savePdf(dir.filePath(QStringLiteral("sem/pasta/x.pdf")), &error));
        QVERIFY(error.startsWith(QStringLiteral("Não foi possível gravar o arquivo")));
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TstReport)
#include "tst_report.moc"
