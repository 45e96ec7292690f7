#include "checkoutwindows.h"
#include "customerswindows.h"
#include "dbclient.h"
#include "deliverywindows.h"
#include "fiscalwindows.h"
#include "focuscolour.h"
#include "guarded.h"
#include "mailwindows.h"
#include "maximize.h"
#include "orderswindows.h"
#include "quitsignals.h"
#include "reportswindows.h"
#include "tableswindows.h"
#include "ticketswindows.h"
#include "traducoes.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VornBrelvin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorn Brelvin"));
    instalarTraducoes();
    showFocusOnButtons();
    reactivateAfterDialogs();
    settleDatabaseClient();
    quitOnTerminationSignals();

    // The data module exists before any window and lives as long as the process.
    TdtmBrelvin dataModule;
    // Every folder's windows, so that a caller opens them by name.
    registerTablesWindows();
    registerOrdersWindows();
    registerTicketsWindows();
    registerCustomersWindows();
    registerCheckoutWindows();
    registerFiscalWindows();
    registerMailWindows();
    registerDeliveryWindows();
    registerReportsWindows();

    TfrmPrincipal frmPrincipal;
    maximizeOnScreen(frmPrincipal);
    frmPrincipal.show();
    // Start-up runs once the window is on screen, inside the event loop, because it shows modal dialogs.
    QTimer::singleShot(0, &frmPrincipal, [&frmPrincipal] {
        if (!guarded([&frmPrincipal] { frmPrincipal.FormShow(); })) frmPrincipal.close();
    });
    return QApplication::exec();
}
