#include "tableswindows.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VornBrelvin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorn Brelvin"));

    // The data module exists before any window and lives as long as the process.
    TdtmBrelvin dataModule;
    registerTablesWindows();

    TfrmPrincipal frmPrincipal;
    frmPrincipal.showMaximized();
    // Start-up runs once the window is on screen, inside the event loop, because it shows modal dialogs.
    QTimer::singleShot(0, &frmPrincipal, [&frmPrincipal] { frmPrincipal.FormShow(); });
    return QApplication::exec();
}
