// The consumer's copy of an NFC-e of 30 items on the receipt roll: filling the layout (QR code included),
// laying it out, and writing the PDF. Prints medians. Usage: bench_relnfce [template.fdb] [runs]
#include "benchsupport.h"
#include "untRelNfce.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

// Builds a note with `itens` lines whose amounts agree: each line is one unit at 19.90, so 30
// items add up to about 597.00, which is also the note's total and its single payment.
TNFe nota(int itens)
{
    TNFe n;
    n.Ide.nNF = 4321;
    n.Ide.serie = 1;
    n.Ide.dhEmi = QDateTime::currentDateTime();
    n.Emit.CNPJ = QStringLiteral("12345678000195");
    n.Emit.xNome = QStringLiteral("RESTAURANTE EXEMPLO LTDA");
    n.Emit.xFant = QStringLiteral("EXEMPLO");
    n.Emit.enderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    n.Emit.enderEmit.nro = QStringLiteral("100");
    n.Emit.enderEmit.xMun = QStringLiteral("SANTOS");
    n.Emit.enderEmit.UF = QStringLiteral("SP");
    for (int i = 1; i <= itens; ++i) {
        TItem it;
        it.cProd = QString::number(i);
        it.xProd = QStringLiteral("PRATO DO DIA COM ACOMPANHAMENTO %1").arg(i);
        it.uCom = QStringLiteral("UN");
        it.qCom = 1;
        it.vUnCom = 19.9;
        it.vProd = 19.9;
        n.Det.push_back(it);
        n.Total.vProd += it.vProd;
    }
    n.Total.vNF = n.Total.vProd;
    TPag p;
    p.tPag = QStringLiteral("03");
    p.vPag = n.Total.vNF;
    n.Pag.push_back(p);
    // A literal, not derived from the fields above, though its digits repeat their CNPJ, series
    // and number 4321; changing any of those leaves the key as it is.
    n.chave = QStringLiteral("35261212345678000195650010000043211123456780");
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreen();
    QApplication app(argc, argv);
    const int runs = Bench::intArg(argc, argv, 2, 30);
    // Declared before `dm` so that it is destroyed after it: the directory goes only once the data
    // module using the copy in it is gone.
    QTemporaryDir dir;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, Bench::templatePath(argc, argv))) return 1;

    const TNFe n = nota(30);
    TDadosDanfeNfce d;
    d.cStat = 100;
    d.nProt = QStringLiteral("135260000123456");
    d.dhRecbto = QDateTime::currentDateTime();
    d.sUrlConsulta = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    d.sQrCode = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/qrcode?p=") + n.chave +
                QStringLiteral("|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567");

    std::vector<double> criar, layout, pdf;
    for (int i = 0; i < runs; ++i) {
        // Declared outside the timed lambda so the report outlives it for the next two steps; its
        // destruction at the end of the pass is not timed.
        std::unique_ptr<TRelNfce> rel;
        criar.push_back(Bench::timeMs([&] { rel = std::make_unique<TRelNfce>(n, d); }));
        // Set between the timings, after construction and before the first layout; 600 lies just
        // above the total of 597.00.
        rel->rPago = 600;
        layout.push_back(Bench::timeMs([&] { rel->layout(); }));
        const QString arquivo = dir.filePath(QStringLiteral("nfce.pdf"));
        // Every run writes the same file name, and the time includes laying out, so the layout
        // figure is not to be added to it.
        pdf.push_back(Bench::timeMs([&] { rel->salvarPdf(arquivo, nullptr); }));
    }
    std::printf("NFC-e 30 items, filling (QR code included): %s\n", Bench::medianP90(criar).c_str());
    std::printf("NFC-e 30 items, layout:                     %s\n", Bench::medianP90(layout).c_str());
    std::printf("NFC-e 30 items, layout and PDF written:     %s\n", Bench::medianP90(pdf).c_str());
    return 0;
}
