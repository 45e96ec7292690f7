/*
 * Shows a laid-out report on screen and sends it to a printer or a PDF file. The view stacks the
 * pages and turns scroll values into page numbers and back through pageStep(), which depends on
 * the zoom. A resize or a zoom change ends in applyZoom(), which drops outdated images, resets the
 * scroll ranges and restores the reading position; painting then fetches its pages through
 * pageImage(). The dialog drives the view from its toolbar and follows it through
 * currentPageChanged and zoomChanged. Printing and PDF output start again from the layout, not
 * from the cached images.
 */
#include "reportpreview.h"

#include "dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kGap = 12;         // screen pixels around and between the pages
constexpr double kMinZoom = 0.1; // a whole sheet the size of a stamp
constexpr double kMaxZoom = 8;   // one field filling the window
constexpr double kZoomStep = 1.25;
constexpr int kCachedPages = 12; // a few windowfuls at any zoom

QPageSize pageSizeOf(const ReportLayout &layout)
{
    // ExactMatch keeps a roll's odd length as it is; the default fuzzy match could swap it for a
    // standard size that is merely close.
    return QPageSize(layout.pageSizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

} // namespace

ReportPageView::ReportPageView(const ReportLayout &layout, QWidget *parent)
    : QAbstractScrollArea(parent), m_layout(layout)
{
    // Always there, so that fitting the width never makes it come and go (and the width change with it).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    // A roll is narrow and long: its real size reads better than one stretched across the window.
    if (m_layout.pageSizeMm.width() < 150) m_mode = Custom;
}

QSizeF ReportPageView::pageSizePx() const
{
    // An A4 sheet at zoom 1 is about 793.7 by 1122.5 pixels.
    return QSizeF(mmToReportPx(m_layout.pageSizeMm.width()), mmToReportPx(m_layout.pageSizeMm.height())) *
           m_zoom;
}

double ReportPageView::pageStep() const
{
    // Rounded up so that the gap never shrinks below kGap: A4 at zoom 1 gives 1123 + 12 = 1135.
    // Scrolling and painting must both use this step, or the page number and the picture drift
    // apart.
    return std::ceil(pageSizePx().height()) + kGap;
}

void ReportPageView::showPage(int page)
{
    if (pageCount() == 0) return;
    // Out-of-range requests stop at the first or last page, so the Previous and Next actions need
    // no check of their own.
    page = std::clamp(page, 0, pageCount() - 1);
    // setValue() calls scrollContentsBy() before it returns. Without the flag,
    // updateCurrentFromScroll() would replace the requested page with the one under the window's
    // middle.
    m_jumping = true;
    verticalScrollBar()->setValue(static_cast<int>(page * pageStep()));
    m_jumping = false;
    // The last pages may not reach the window's top; the page asked for is still the current one.
    if (page != m_current) {
        m_current = page;
        emit currentPageChanged(m_current);
    }
    viewport()->update();
}

void ReportPageView::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    const QSizeF natural(mmToReportPx(m_layout.pageSizeMm.width()),
                         mmToReportPx(m_layout.pageSizeMm.height()));
    // Leaves a gap on both sides: a viewport 1000 pixels wide gives A4 a zoom of (1000 - 24) /
    // 793.7, about 1.23.
    const double byWidth = (viewport()->width() - 2.0 * kGap) / natural.width();
    const double byHeight = (viewport()->height() - 2.0 * kGap) / natural.height();
    if (mode == FitWidth)
        applyZoom(byWidth);
    else if (mode == WholePage)
        applyZoom(std::min(byWidth, byHeight));
    else
        applyZoom(m_zoom);
}

void ReportPageView::setZoom(double zoom)
{
    // Leaving the fit modes makes the next resize keep this zoom instead of fitting the page
    // again.
    m_mode = Custom;
    applyZoom(zoom);
}

void ReportPageView::applyZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // The current page keeps its place in the window: the same part of it stays at the top.
    const double within = verticalScrollBar()->value() - m_current * pageStep();
    // Both values must be taken before m_zoom changes, as they use the old step. With step 1135,
    // page 1 current and the bar at 1702, 567 pixels are past the page's start, a fraction of
    // about 0.5. The fraction is negative when the current page starts further down the window.
    const double fraction = within / pageStep();
    if (zoom != m_zoom) {
        m_zoom = zoom;
        // The cached images have the pixel size of the old zoom. A resize that leaves the zoom
        // alone keeps them.
        m_cache.clear();
    }
    m_jumping = true;
    // The new ranges come before setValue(), which clamps to them. Setting a range can itself move
    // the bar, so m_jumping is already on here.
    updateScrollBars();
    verticalScrollBar()->setValue(static_cast<int>((m_current + fraction) * pageStep()));
    m_jumping = false;
    viewport()->update();
    // Sent even when the zoom stays the same: the dialog's zoom label gets its first text this
    // way.
    emit zoomChanged();
}

void ReportPageView::updateScrollBars()
{
    const QSize vp = viewport()->size();
    // One gap above the first page, and one below each page as part of its step. Two A4 pages at
    // zoom 1 take 12 + 2 * 1135 = 2282 pixels, so a viewport 900 high scrolls from 0 to 1382.
    const double contentHeight = kGap + pageCount() * pageStep();
    const double contentWidth = std::ceil(pageSizePx().width()) + 2 * kGap;
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(contentHeight) - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(contentWidth) - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
}

void ReportPageView::updateCurrentFromScroll()
{
    if (pageCount() == 0) return;
    // The page under the window's middle; at either end of the scroll, the first or last page.
    const QScrollBar *bar = verticalScrollBar();
    // Taking off half a gap puts the change of page in the middle of the space between two sheets.
    // At step 1135 the first sheet ends at 1135 and the second starts at 1147; the number changes
    // at 1141.
    int page = static_cast<int>((bar->value() + viewport()->height() / 2.0 - kGap / 2.0) / pageStep());
    if (bar->value() == bar->minimum())
        page = 0;
    else if (bar->value() == bar->maximum() && bar->maximum() > 0)
        page = pageCount() - 1;
    page = std::clamp(page, 0, pageCount() - 1);
    if (page != m_current) {
        m_current = page;
        emit currentPageChanged(m_current);
    }
}

void ReportPageView::scrollContentsBy(int, int)
{
    // Page positions are worked out from the scroll bars at each paint, so the whole viewport is
    // repainted rather than shifted.
    viewport()->update();
    if (!m_jumping) updateCurrentFromScroll();
}

void ReportPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Custom mode goes through here too: its zoom stays, but the scroll ranges must follow the new
    // window size.
    setZoomMode(m_mode);
}

// Answers the page's image from the cache, painting it first if needed. The reference points into
// m_cache, so use it before the next call, which may remove or move entries.
const QImage &ReportPageView::pageImage(int page)
{
    auto it = m_cache.find(page);
    if (it != m_cache.end()) return it.value();
    // With pages 0 to 11 cached, asking for page 12 drops page 0.
    if (m_cache.size() >= kCachedPages) {
        // The page farthest from this one goes first: the reader moves on, rarely jumps back.
        int farthest = m_cache.begin().key();
        for (auto c = m_cache.cbegin(); c != m_cache.cend(); ++c)
            if (std::abs(c.key() - page) > std::abs(farthest - page)) farthest = c.key();
        m_cache.remove(farthest);
    }
    const double dpr = devicePixelRatioF();
    const QSizeF size = pageSizePx();
    // Sized in device pixels to stay sharp on dense screens: A4 at zoom 1 and a ratio of 2 becomes
    // 1587 by 2245. At least one pixel each way, since an image of zero size could not be painted
    // on.
    QImage image(std::max(1, qRound(size.width() * dpr)), std::max(1, qRound(size.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is copied into the cache.
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintReportPage(p, m_layout.pages[page], kReportDpi * m_zoom * dpr);
    }
    // A page painted again after being dropped or after a zoom change is listed again.
    m_rendered.append(page);
    return m_cache.insert(page, image).value();
}

void ReportPageView::paintEvent(QPaintEvent *)
{
    if (pageCount() == 0) return;
    QPainter p(viewport());
    const QSizeF size = pageSizePx();
    const int w = static_cast<int>(std::ceil(size.width()));
    const int h = static_cast<int>(std::ceil(size.height()));
    const int vp = viewport()->width();
    // Centred when the page and its two gaps fit the window, otherwise moved by the horizontal
    // bar. A page 794 wide in a viewport of 1000 starts at 103.
    const int x = w + 2 * kGap > vp ? kGap - horizontalScrollBar()->value() : (vp - w) / 2;
    const int top = verticalScrollBar()->value();
    const double step = pageStep();
    // Starts at the first page that can be in view instead of walking from page 0: at step 1135 a
    // scroll value of 2400 gives (2400 - 12) / 1135, so page 2.
    const int first = std::clamp(static_cast<int>((top - kGap) / step), 0, pageCount() - 1);
    for (int i = first; i < pageCount(); ++i) {
        const int y = kGap + static_cast<int>(i * step) - top;
        if (y >= viewport()->height()) break;
        // Only the gap below this page is still in view; skipping it avoids painting an image
        // nobody sees.
        if (y + h <= 0) continue;
        // The shadow goes first, so that the page covers all but its right and bottom edges.
        p.fillRect(QRect(x + 3, y + 3, w, h), QColor(0, 0, 0, 80));
        p.drawImage(QPoint(x, y), pageImage(i));
    }
}

ReportPreview::ReportPreview(const ReportLayout &layout, QWidget *parent) : QDialog(parent), m_layout(layout)
{
    setWindowTitle(layout.title.isEmpty() ? QStringLiteral("Visualizar impressão") : layout.title);
    m_view = new ReportPageView(layout, this);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [this, bar](const QString &text, const QString &tip, const QList<QKeySequence> &keys,
                           auto slot) {
        QAction *a = bar->addAction(text);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        QString hint = tip;
        // Only the first shortcut is shown in the hint, so list the main one first.
        if (!keys.isEmpty())
            hint += QStringLiteral(" (%1)").arg(keys.first().toString(QKeySequence::NativeText));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    ReportPageView *v = m_view;
    add(QStringLiteral("Primeira"), QStringLiteral("Primeira página"), {QKeySequence(Qt::Key_Home)},
        [v] { v->showPage(0); });
    add(QStringLiteral("Anterior"), QStringLiteral("Página anterior"), {QKeySequence(Qt::Key_PageUp)},
        [v] { v->showPage(v->currentPage() - 1); });
    m_pageEdit = new QLineEdit(bar);
    m_pageEdit->setObjectName(QStringLiteral("pagina"));
    m_pageEdit->setAlignment(Qt::AlignRight);
    // Digits only; a number out of range is put right when it is given, not held back unseen in the box.
    m_pageEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_pageEdit));
    m_pageEdit->setMaximumWidth(m_pageEdit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    m_pageEdit->setToolTip(QStringLiteral("Página"));
    bar->addWidget(m_pageEdit);
    m_pageCount = new QLabel(QStringLiteral(" / %1 ").arg(m_view->pageCount()), bar);
    bar->addWidget(m_pageCount);
    add(QStringLiteral("Próxima"), QStringLiteral("Próxima página"), {QKeySequence(Qt::Key_PageDown)},
        [v] { v->showPage(v->currentPage() + 1); });
    add(QStringLiteral("Última"), QStringLiteral("Última página"), {QKeySequence(Qt::Key_End)},
        [v] { v->showPage(v->pageCount() - 1); });
    bar->addSeparator();
    add(QStringLiteral("−"), QStringLiteral("Diminuir zoom"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        [v] { v->setZoom(v->zoom() / kZoomStep); });
    auto *zoomLabel = new QLabel(bar);
    zoomLabel->setMinimumWidth(zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral(" 800% ")));
    zoomLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(zoomLabel);
    add(QStringLiteral("+"), QStringLiteral("Aumentar zoom"),
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [v] { v->setZoom(v->zoom() * kZoomStep); });
    add(QStringLiteral("Largura"), QStringLiteral("Ajustar à largura"), {},
        [v] { v->setZoomMode(ReportPageView::FitWidth); });
    add(QStringLiteral("Página inteira"), QStringLiteral("Página inteira"), {},
        [v] { v->setZoomMode(ReportPageView::WholePage); });
    bar->addSeparator();
    add(QStringLiteral("Imprimir..."), QStringLiteral("Imprimir"), {QKeySequence(Qt::CTRL | Qt::Key_P)},
        [this] { print(); });
    add(QStringLiteral("Salvar PDF..."), QStringLiteral("Salvar como PDF"),
        {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { saveAsPdf(); });
    add(QStringLiteral("Fechar"), QStringLiteral("Fechar"), {QKeySequence(Qt::Key_Escape)},
        [this] { reject(); });

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(bar);
    box->addWidget(m_view, 1);

    connect(m_view, &ReportPageView::currentPageChanged, this, &ReportPreview::pageShown);
    connect(m_view, &ReportPageView::zoomChanged, zoomLabel,
            [zoomLabel, v] { zoomLabel->setText(QStringLiteral("%1%").arg(qRound(v->zoom() * 100))); });
    // Enter or leaving the box; tied to the view, which goes before the box when the window is destroyed.
    connect(m_pageEdit, &QLineEdit::editingFinished, m_view, [this] { pageTyped(); });
    // The view starts on page 0 without sending currentPageChanged, so the box is filled here.
    pageShown(0);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        resize(std::min(avail.width(), 1000), avail.height() * 9 / 10);
    }
    m_view->setFocus();
}

QString ReportPreview::pageText() const
{
    // The label reads " / 12 "; trimmed and given one leading space, it makes "1 / 12" with the
    // box's text.
    return m_pageEdit->text() + m_pageCount->text().trimmed().prepend(QLatin1Char(' '));
}

void ReportPreview::pageShown(int page)
{
    m_pageEdit->setText(QString::number(page + 1));
}

void ReportPreview::pageTyped()
{
    // An empty box gets here as well, since the validator accepts it; toInt() then fails and the
    // current page's number is written back.
    bool ok = false;
    const int page = m_pageEdit->text().toInt(&ok);
    if (ok && page >= 1 && page <= m_view->pageCount()) m_view->showPage(page - 1);
    // A number out of range reads again as the page in view.
    pageShown(m_view->currentPage());
    // After Enter the box still has the focus, and the view takes it. If the user moved to another
    // widget, the focus stays there.
    if (m_pageEdit->hasFocus()) m_view->setFocus();
}

void ReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(pageSizeOf(m_layout));
    if (!m_layout.title.isEmpty()) printer.setDocName(m_layout.title);
    const int n = static_cast<int>(m_layout.pages.size());
    QPrintDialog dlg(&printer, this);
    dlg.setWindowTitle(QStringLiteral("Imprimir"));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage);
    dlg.setMinMax(1, std::max(1, n));
    if (dlg.exec() != QDialog::Accepted) return;
    // The chosen pages are cut out of a copy, so the preview keeps the whole report. Any other
    // choice in the dialog prints every page.
    ReportLayout part = m_layout;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // Brings the range within the report: 10 to 20 of 12 pages becomes 10 to 12, hence mid(9,
        // 3). A missing last page means up to the end.
        const int from = std::clamp(printer.fromPage(), 1, n);
        const int to = std::clamp(printer.toPage() > 0 ? printer.toPage() : n, from, n);
        part.pages = m_layout.pages.mid(from - 1, to - from + 1);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        part.pages = {m_layout.pages.value(m_view->currentPage())};
    }
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = printReportLayout(part, printer, &error, m_printProgress);
    // The normal cursor comes back before the error message asks for a click.
    QApplication::restoreOverrideCursor();
    if (!ok) dialogs().error(error);
}

bool ReportPreview::savePdf(const QString &fileName, QString *error) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setCreator(QStringLiteral("Vorn Brelvin"));
    // The printer's own reason is not asked for; the caller gets a message naming the file
    // instead. `error` may be null.
    if (printReportLayout(m_layout, printer, nullptr)) return true;
    if (error)
        *error = QStringLiteral("Não foi possível gravar o arquivo \"%1\".")
                     .arg(QDir::toNativeSeparators(fileName));
    return false;
}

void ReportPreview::saveAsPdf()
{
    QString name = m_layout.title.isEmpty() ? QStringLiteral("relatorio") : m_layout.title;
    // Replaces characters that Windows forbids in file names. A slash would also be read as a
    // folder: "Vendas 01/02" becomes "Vendas 01_02".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar como PDF"),
                                                QDir(folder).filePath(name + QStringLiteral(".pdf")),
                                                QStringLiteral("Arquivos PDF (*.pdf)"));
    // An empty name means the user cancelled.
    if (file.isEmpty()) return;
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = savePdf(file, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) dialogs().error(error);
}
