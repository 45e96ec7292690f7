#include "checkoutwindows.h"
#include "customerswindows.h"
#include "dbclient.h"
#include "diario.h"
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
#include "untGlobais.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {
// Answered before any window or display is needed, so that it works on a server's console too.
bool pediuAjuda(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

const char kAjuda[] =
    "Uso: VornBrelvin [opções do Qt]\n"
    "\n"
    "Vorn Brelvin: ponto de venda para restaurantes, bares e lanchonetes (mesas, comandas,\n"
    "pedidos, entregas, fechamento de contas e NFC-e) sobre um banco Firebird.\n"
    "\n"
    "Configuração: o arquivo INI com o nome do programa e a extensão .ini, ao lado do\n"
    "executável, ou o arquivo que a variável VORN_INI indicar. Seções principais:\n"
    "  [VORN1] Database=servidor:/caminho/EMPRESA.FDB  Porta=3050\n"
    "  [Acesso] User_Name=CAIXA1  PasswordFile=/etc/vorn/db.password\n"
    "  [Pastas] PDF=/pasta/pdf  Log=/pasta/log\n"
    "\n"
    "A senha do banco vem da variável VORN_DB_PASSWORD ou do arquivo de PasswordFile.\n"
    "O registro diário (erros, conexões, operações fiscais) fica em [Pastas] Log, ou em\n"
    "~/.local/share/VornBrelvin/log; cada dia em um arquivo, guardado por 30 dias.\n"
    "\n"
    "Opções:\n"
    "  -h, --help   mostra esta ajuda e sai\n";
} // namespace

int main(int argc, char *argv[])
{
    if (pediuAjuda(argc, argv)) {
        std::fputs(kAjuda, stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VornBrelvin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorn Brelvin"));
    Diario::configurar(Diario::pastaDoIni(Globais::ArquivoIni()));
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
