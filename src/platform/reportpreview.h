#pragma once

#include "report.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QList>

class QLabel;
class QLineEdit;

// The pages of a laid-out report, one under the other. Only the pages in view are painted, each once per
// zoom into an image kept for the next repaint: a listing of a thousand pages opens as fast as one of two.
class ReportPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum ZoomMode { FitWidth, WholePage, Custom };

    explicit ReportPageView(const ReportLayout &layout, QWidget *parent = nullptr);

    int pageCount() const { return static_cast<int>(m_layout.pages.size()); }
    int currentPage() const { return m_current; } // 0-based
    void showPage(int page);

    ZoomMode zoomMode() const { return m_mode; }
    double zoom() const { return m_zoom; } // screen pixels per report pixel
    void setZoomMode(ZoomMode mode);
    void setZoom(double zoom);

    // Pages painted into an image so far (0-based, in painting order): what the tests count.
    const QList<int> &pagesRendered() const { return m_rendered; }

signals:
    void currentPageChanged(int page);
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pageSizePx() const; // at the current zoom
    double pageStep() const;   // from one page's top to the next one's
    void applyZoom(double zoom);
    void updateScrollBars();
    void updateCurrentFromScroll();
    const QImage &pageImage(int page);

    ReportLayout m_layout;
    ZoomMode m_mode = FitWidth;
    double m_zoom = 1;
    int m_current = 0;
    bool m_jumping = false;
    QHash<int, QImage> m_cache;
    QList<int> m_rendered;
};

// The print preview of a laid-out report: pages, zoom, page by page moves, printing and saving as PDF.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreview(const ReportLayout &layout, QWidget *parent = nullptr);

    ReportPageView *view() const { return m_view; }
    // "1 / N" as the page box and its label read.
    QString pageText() const;

    // Told of each page sent to the printer when the user prints from here.
    void setPrintProgress(ReportProgress progress) { m_printProgress = std::move(progress); }

    // Writes every page to `fileName`; false with the reason in `error` when it cannot.
    bool savePdf(const QString &fileName, QString *error) const;

public slots:
    void print();
    void saveAsPdf();

private:
    void pageShown(int page);
    void pageTyped();

    ReportLayout m_layout;
    ReportPageView *m_view = nullptr;
    QLineEdit *m_pageEdit = nullptr;
    QLabel *m_pageCount = nullptr;
    ReportProgress m_printProgress;
};
