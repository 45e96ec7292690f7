#pragma once

#include "cashdrawer.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Where a receipt printer is reached, as IMPRESSORAS.PATH_IMPRE names it:
//   /dev/usb/lp0            a device node (a printer on USB or a parallel port)
//   /dev/ttyS0:19200        a serial line, at the speed after the colon (9600 when none is given); any device
//                           node that turns out to be a terminal is driven as a serial line
//   TCP:192.168.0.50:9100   a network printer's raw port (9100 when none is given)
//   RAW:recibos             a queue of the system's print server, sent as a raw job
//   /home/caixa/cupom.prn   any other path: a plain file, written from the start at each activation
//   COM1:9600, LPT1, \\servidor\impressora   the Windows forms, on Windows only
struct TPortaImpressora
{
    enum Tipo { Vazia, Arquivo, Dispositivo, SerialWindows, Tcp, FilaCups, CompartilhamentoWindows };
    Tipo tipo = Vazia;
    // The file, device, host, queue or Windows port name.
    QString destino;
    // TCP port or serial speed.
    int numero = 0;

    static TPortaImpressora interpreta(const QString &caminho);
};

// What the receipt windows set before printing. The model is always ESC/POS.
struct TPosPrinterSettings
{
    QString porta;
    // Lines fed before the cut, so the receipt clears the cutter (PARAMETR.LINHAS_EJETAR).
    int linhasEntreCupons = 0;
    int colunas = 48;
    int espacoEntreLinhas = 0;
    bool cortaPapel = true;
    bool traduzirTags = true;
    // Only code page 437 is spoken; the number is kept for the command that selects it.
    int paginaDeCodigo = 437;
    // Every port gives up after this long: a printer that is off must not freeze the window.
    int tempoLimiteMs = 5000;
};

// A receipt printer speaking ESC/POS. The text handed to it carries four tags, translated to commands:
//   "</zera>" initialises the printer (and selects the code page again), "<n>" starts bold, "</fn>" returns
//   to the normal font, "</corte_total>" feeds the lines between receipts and cuts the paper.
// The rest of the text goes out in code page 437; a letter that page lacks ("ã", "õ", "Ã") goes out as its
// letter without the accent, never as "?".
//
// activate() opens the port and keeps it until deactivate(), so that the copies of one receipt reach the
// printer as one job. On a port the printer answers on (TCP, a serial line) deactivate() first asks the
// printer its real-time status, within the time limit: no answer, no paper or an open cover means the receipt
// was not printed. Every failure throws EPrinterError with a message that names the port and gives the
// reason in Portuguese.
class TPosPrinter
{
public:
    TPosPrinter();
    ~TPosPrinter();
    TPosPrinter(const TPosPrinter &) = delete;
    TPosPrinter &operator=(const TPosPrinter &) = delete;

    // Takes new settings; an active printer is closed first.
    void configure(const TPosPrinterSettings &settings);
    const TPosPrinterSettings &settings() const { return m_settings; }
    bool active() const;
    void activate();
    // Confirms with the printer that it could print, and closes the port; a queue of the print server receives
    // its job here.
    void deactivate();
    // Sends one piece of tagged text.
    void Imprimir(const QString &texto);

    // The bytes that `texto` becomes under `settings` (tags translated, code page applied).
    static QByteArray traduz(const QString &texto, const TPosPrinterSettings &settings);
    // The text in code page 437, unaccented where the page has no such letter.
    static QByteArray paraCp437(const QString &texto);

    // ESC/POS commands, for the tests that read them back.
    static QByteArray cmdInicializa();
    static QByteArray cmdPaginaCodigo437();
    static QByteArray cmdNegritoLiga();
    static QByteArray cmdFonteNormal();
    static QByteArray cmdCorteTotal();
    // The status question sent after a receipt (DLE EOT 1, 2 and 4); the printer answers one byte to each.
    static QByteArray cmdPedidoEstado();

    class Porta;

private:
    TPosPrinterSettings m_settings;
    std::unique_ptr<Porta> m_porta;
};

// The workstation's receipt printer (the one device of its kind the receipt windows share).
TPosPrinter &receiptPrinter();
