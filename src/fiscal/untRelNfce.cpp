/*
 * Turns a consumer note into its printed DANFE NFC-e, as a receipt roll or an A4 sheet, and prints
 * it, previews it or saves it as PDF. The base constructor copies items and payments out of the
 * note, adds up what was received and draws the QR Code, throwing when there is none to draw. The
 * derived constructor then runs montar, which fills m_rel with bands in printing order. Texts
 * fixed for the note are written while building, but item, payment and change figures are closures
 * over the object, so it must stay alive and in place while its report runs. Each output calls
 * antesDeImprimir before handing m_rel to the report functions.
 */
#include "untRelNfce.h"

#include "Lib.h"
#include "formatfloat.h"
#include "inifile.h"
#include "nfexml.h"
#include "printers.h"
#include "untDados.h"
#include "untGlobais.h"
#include "untValidNf.h"

#include <qrencode.h>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <cmath>
#include <memory>

namespace {

const QString kFmtValor = QStringLiteral(",##0.00");
const QString kFmtDataHora = QStringLiteral("dd/MM/yyyy hh:mm:ss");

// A fixed caption: drawn whole.
ReportElement rotulo(double x, double y, double w, double h, const QString &t, double px, bool bold = false,
                     Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop)
{
    return ReportElement::label(QRectF(x, y, w, h), t, px, bold, a);
}

// A value from the note: what does not fit its box is cut, so it never runs into the next column.
ReportElement valor(double x, double y, double w, double h, const QString &t, double px, bool bold = false,
                    Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop)
{
    ReportElement e = ReportElement::label(QRectF(x, y, w, h), t, px, bold, a);
    e.overflow = ReportElement::Cut;
    return e;
}

// A long text of the note: broken into lines, its band grows.
ReportElement memo(double x, double y, double w, double h, const QString &t, double px,
                   Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop, bool bold = false)
{
    ReportElement e = ReportElement::label(QRectF(x, y, w, h), t, px, bold, a);
    e.overflow = ReportElement::WordWrap;
    return e;
}

// The text comes from a function instead of a fixed string, so one element can serve every row of
// a table: the closure reads the current row when it is asked. The weight is fixed to normal here;
// a caller that wants bold sets it on the element afterwards, as the change line does.
ReportElement campo(double x, double y, double w, double h, std::function<QString()> v, double px,
                    Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop)
{
    return ReportElement::field(QRectF(x, y, w, h), std::move(v), px, false, a);
}

// The not-authorised stamp across its band.
ReportElement carimboErro(double w, double h, double px)
{
    // Callers pass the band's own width and height, so the centred text falls in the middle of the
    // band and not at its top.
    ReportElement e =
        rotulo(0, 0, w, h, QStringLiteral("Não Autorizado o Uso da NFC-e"), px, true, Qt::AlignCenter);
    e.color = Qt::red;
    e.rotationDeg = 50;
    return e;
}

// A band printed on its own, between the others, once.
ReportDetail umaVez(ReportBand banda)
{
    // The report takes a list of details, each with a row count, so a lone band is wrapped as a
    // table of one row with nothing to move to. That lets plain bands and real tables share one
    // list and print in its order. The band comes in by value: its height, elements and
    // beforePrint must be complete before this call, since later changes to the caller's band do
    // not reach the report.
    ReportDetail d;
    d.count = [] { return 1; };
    d.moveTo = [](int) {};
    d.detail = std::move(banda);
    return d;
}

// The elements are left for the caller to add. A height of 0 means that the caller works it out
// once it knows which lines the band holds, and it must set it before wrapping the band.
ReportBand banda(const QString &nome, double altura)
{
    ReportBand b;
    b.name = nome;
    b.height = altura;
    return b;
}

// The postal code is held as a number and so has lost its leading zeros. It is padded back to
// eight digits before formatting: 1310100 becomes 01310100.
QString cep(int valor)
{
    return TValidStr::FormataCep(QStringLiteral("%1").arg(valor, 8, 10, QLatin1Char('0')));
}

// The one mask for totals, payments and change. The item figures do not use it: they take the
// masks that TValidStr gives for quantity, unit price and line total.
QString valorTot(double v)
{
    return FormatFloat(kFmtValor, v);
}

// The test environment is checked first because it outweighs the form of issue: a contingency note
// made in the test environment has to read as having no fiscal value, not merely as contingency.
QString tipoEmissao(const TIde &ide)
{
    if (ide.tpAmb == TAmbiente::taHomologacao)
        return QStringLiteral(" EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
    if (ide.tpEmis != TFormaEmissao::teNormal) return QStringLiteral(" EMITIDA EM CONTINGÊNCIA");
    return QStringLiteral(" EMISSÃO NORMAL");
}

// The issue time arrives already formatted, because turning it to the issuer's local time needs
// the note, which only the class holds. Note 123 of series 1 gives "Número 123 Serie 1 Emissão "
// followed by that text.
QString linhaNota(const TIde &ide, const QString &emissao)
{
    return QStringLiteral("Número ") + QString::number(ide.nNF) + u' ' + QStringLiteral("Serie ") +
           QString::number(ide.serie) + u' ' + QStringLiteral("Emissão ") + emissao;
}

// Serves the constructors that receive no note. The reference points into the component's own
// list, so it holds only as long as that list is left alone. With an empty list it throws before
// any part of the report is built, as it is evaluated as a constructor argument.
const TNFe &notaDoComponente()
{
    TComponenteNFe &c = componenteNFe();
    if (c.NotasFiscais.empty())
        throw EAValidacException(QStringLiteral("Nenhuma NFC-e carregada para imprimir."));
    return c.NotasFiscais.front();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Common to both layouts

TRelNfceBase::TRelNfceBase(const TNFe &nota, const TDadosDanfeNfce &dados) : m_nota(nota), m_dados(dados)
{
    // A note in contingency has not been to the authority yet: having no authorisation is expected there.
    bImprimeErro = m_nota.Ide.dhCont.isValid() ? false : m_dados.cStat != 100;
    sUrlConsulta = m_dados.sUrlConsulta;
    sQrCode = m_dados.sQrCode.trimmed();
    // A note without its QR Code is not printed at all. The exception leaves the constructor, so
    // no half-built report exists; gerarPdf catches it, and other callers have to be ready for it.
    if (sQrCode.isEmpty())
        throw EAValidacException(QStringLiteral("A NFC-e não tem o texto do QR Code para imprimir."));
    // Drawn once here and reused by the layout's image element. A null image means that the
    // encoder refused the text, for instance because it is too long for a symbol.
    m_qr = imagemQrCode(sQrCode);
    if (m_qr.isNull())
        throw EAValidacException(QStringLiteral("Não foi possível desenhar o QR Code da NFC-e."));

    // The rows are copied in the note's order, already cut to what the layouts show, so the
    // closures of the item table only have to index CdsItens.
    for (const TItem &it : m_nota.Det) {
        TLinhaItemNfce l;
        bool ok = false;
        // The code is kept as a number and printed with six digits: "000123" becomes 123 and
        // prints as 000123. A code with letters, or one beyond the range of int, fails the
        // conversion and is held as 0, which prints as 000000.
        const int codigo = it.cProd.trimmed().toInt(&ok);
        l.CODIGO = ok ? codigo : 0;
        l.NOME = it.xProd.toUpper().left(60);
        l.UNIDADE = it.uCom.left(5);
        l.QUANTIDADE = it.qCom;
        l.VLR_UNITARIO = it.vUnCom;
        l.VLR_TOTAL = it.vProd;
        CdsItens.push_back(l);
    }
    // This count drives the item table, the printed number of items and the height of the roll, so
    // CdsItens must not grow or shrink after this point.
    iContIten = static_cast<int>(CdsItens.size());
    // Payments are added in whole cents so that binary fractions do not pile up: 0.10 and 0.20
    // become 10 and 20, the sum is 30, and rPago is 0.30.
    qint64 recebido = 0;
    for (const TPag &p : m_nota.Pag) {
        // The name is cut to 18 characters for the payment column: code 17 prints as "Pagamento
        // Instantâ". Each payment of the note keeps its own row, even when two have the same form.
        CdsPgto.push_back({descricaoPagamento(p.tPag).left(18), p.vPag});
        recebido += std::llround(p.vPag * 100.0);
    }
    iContPag = static_cast<int>(CdsPgto.size());
    rPago = double(recebido) / 100.0;

    m_rel.title = QStringLiteral("DANFE NFC-e ") + QString::number(m_nota.Ide.nNF);
}

// Receiving 50.00 for a note of 47.35 gives 2.65. The result is negative when the payments do not
// reach the total, so callers must compare it with zero before showing it; both layouts do so in
// the beforePrint of the change band.
double TRelNfceBase::troco() const
{
    // In cents, so that a total equal to the amount received leaves no change of a fraction of a cent.
    return std::round((rPago - m_nota.Total.vNF) * 100.0) / 100.0;
}

// Times are shown in the issuer's state, whatever offset they were stored with: 15:00 at -03:00
// prints as 14:00 for a state four hours behind UTC. The state comes from the issuer's address or,
// when that is blank, from the numeric state code of the note. Issue time and authorisation time
// both pass through here, so that they can be compared on paper.
QString TRelNfceBase::dataHoraNaUF(const QDateTime &momento, const QString &formato) const
{
    const QString uf = m_nota.Emit.enderEmit.UF.trimmed().isEmpty() ? TNFeXml::siglaUF(m_nota.Ide.cUF)
                                                                    : m_nota.Emit.enderEmit.UF;
    return momento.toTimeZone(TNFeXml::fusoHorario(uf)).toString(formato);
}

// Runs antesDeImprimir first, as the other outputs do: it is the last chance for a layout to
// change the page before the report is set out, and the roll sets its paper height there. A new
// output method has to make the same call.
ReportLayout TRelNfceBase::layout()
{
    antesDeImprimir();
    return layoutReport(m_rel);
}

bool TRelNfceBase::imprimir(const QString &impressora, QString *error)
{
    antesDeImprimir();
    return printReportOn(m_rel, impressora, error);
}

// Prints on the printer set up for this station. When none is configured it stops with a message
// instead of falling back to another printer.
bool TRelNfceBase::imprimir(QString *error)
{
    const QString nome = impressoraNfce();
    if (nome.isEmpty()) {
        // The error text is optional: a caller that passes null still learns of the failure from
        // the return value.
        if (error)
            *error = QStringLiteral("A impressora da NFC-e desta estação não foi configurada "
                                    "(ImpressoraNFCe em [Fiscal] do arquivo de configuração).");
        return false;
    }
    return imprimir(nome, error);
}

void TRelNfceBase::visualizar(QWidget *parent)
{
    antesDeImprimir();
    previewReport(m_rel, parent);
}

// Nothing here creates the folder of the file; gerarPdf does that before calling.
bool TRelNfceBase::salvarPdf(const QString &arquivo, QString *error)
{
    antesDeImprimir();
    return exportReportPdf(m_rel, arquivo, error);
}

// The file is read again at each call, so a printer changed there is picked up by the next print.
// A name made only of blanks comes back empty, which imprimir takes as not configured.
QString TRelNfceBase::impressoraNfce()
{
    const TIniFile ini(Globais::ArquivoIni());
    return ini.readString(QStringLiteral("Fiscal"), QStringLiteral("ImpressoraNFCe")).trimmed();
}

// Codes are matched as text after trimming, so the leading zero counts: "01" is Dinheiro while "1"
// is not in the table. What is not in the table reads "Outros", the same as code 99, so an unknown
// code never leaves the line without a name.
QString TRelNfceBase::descricaoPagamento(const QString &tPag)
{
    static const QHash<QString, QString> tabela{
        {QStringLiteral("01"), QStringLiteral("Dinheiro")},
        {QStringLiteral("02"), QStringLiteral("Cheque")},
        {QStringLiteral("03"), QStringLiteral("Cartão de Crédito")},
        {QStringLiteral("04"), QStringLiteral("Cartão de Débito")},
        {QStringLiteral("05"), QStringLiteral("Crédito Loja")},
        {QStringLiteral("10"), QStringLiteral("Vale Alimentação")},
        {QStringLiteral("11"), QStringLiteral("Vale Refeição")},
        {QStringLiteral("12"), QStringLiteral("Vale Presente")},
        {QStringLiteral("13"), QStringLiteral("Vale Combustível")},
        {QStringLiteral("15"), QStringLiteral("Boleto Bancário")},
        {QStringLiteral("16"), QStringLiteral("Depósito Bancário")},
        {QStringLiteral("17"), QStringLiteral("Pagamento Instantâneo (PIX)")},
        {QStringLiteral("18"), QStringLiteral("Transferência bancária, Carteira Digital")},
        {QStringLiteral("19"), QStringLiteral("Programa de fidelidade, Cashback, Crédito Virtual")},
        {QStringLiteral("90"), QStringLiteral("Sem pagamento")},
        {QStringLiteral("99"), QStringLiteral("Outros")},
    };
    return tabela.value(tPag.trimmed(), QStringLiteral("Outros"));
}

// Draws each module of the symbol as a square of modulo by modulo pixels, so modulo must be above
// zero. Returns a null image when the text can not be encoded, and the constructor turns that into
// an exception. A symbol 41 modules wide with modulo 4 gives (41 + 8) * 4 = 196 pixels a side.
QImage TRelNfceBase::imagemQrCode(const QString &texto, int modulo)
{
    const QByteArray dados = texto.toUtf8();
    // The text goes in as UTF-8 bytes with an explicit length. Version 0 lets the library pick the
    // smallest symbol that holds them at error correction level M.
    QRcode *qr =
        QRcode_encodeData(static_cast<int>(dados.size()),
                          reinterpret_cast<const unsigned char *>(dados.constData()), 0, QR_ECLEVEL_M);
    if (!qr) return QImage();
    // Four modules of white around the symbol: readers need the quiet zone.
    const int margem = 4;
    const int lado = (qr->width + 2 * margem) * modulo;
    QImage img(lado, lado, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the loop below paints only the dark modules, so the
    // light ones and the margin depend on this fill.
    img.fill(Qt::white);
    QPainter p(&img);
    // The library gives one byte per module, row after row. Only the lowest bit is the colour, 1
    // for black; the others say what part of the symbol the module belongs to, hence the mask with
    // 1.
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            if (qr->data[y * qr->width + x] & 1)
                p.fillRect((x + margem) * modulo, (y + margem) * modulo, modulo, modulo, Qt::black);
    // The painter is closed while the image is still local, so the image returned has no painter
    // active on it.
    p.end();
    // The symbol is allocated by the library and belongs to this function. The null case has
    // already returned, and there is no other way out between the two.
    QRcode_free(qr);
    return img;
}

// Rebuilds the PDF of a note from its stored XML: checks the model in the key, reads the file,
// puts the note in the shared component, builds the layout for the configured paper and saves it.
// The model sits after the state (2 digits), year and month (4) and CNPJ (14), hence position 20
// for two digits. It returns nothing, so a caller finds out whether it worked by looking for the
// file.
void TRelNfceBase::gerarPdf(const QString &chave, const QString &arquivoXml, const QString &pdf)
{
    // The model is in the key: an NF-e has a document of its own that this print does not make.
    if (TValidStr::SoNumero(chave).mid(20, 2) != u"65" || arquivoXml.isEmpty()) return;
    TNFe nota;
    TDadosDanfeNfce dados;
    if (!lerXmlProcessado(arquivoXml, nota, dados, nullptr)) return;
    // The layouts below are built without a note argument and take the first one of the component,
    // so it has to be placed there beforehand. This replaces what nota0() held, and the new note
    // stays there after the return.
    componenteNFe().nota0() = nota;

    // A layout that can not be filled leaves the PDF missing, as the lookup then tells.
    try {
        std::unique_ptr<TRelNfceBase> rel;
        if (TValidNf::EhPapelCupom())
            rel = std::make_unique<TRelNfce>(dados);
        else
            rel = std::make_unique<TRelNfceA4>(dados);
        // The folder is made only after the layout was built, so a note that can not be laid out
        // does not leave an empty folder behind.
        QDir().mkpath(QFileInfo(pdf).absolutePath());
        rel->salvarPdf(pdf, nullptr);
    } catch (const EAValidacException &) {
    }
}

// ---------------------------------------------------------------------------------------------------------
// 80 mm receipt roll

namespace {
// 75 mm is about 283 pixels at 96 to the inch; less the 6 pixels that montar sets on each side,
// 271 are left. The paper width, the margins and this value have to change together.
constexpr double kLargRolo = 271; // printable width of the 75 mm paper, in report pixels
// Two text lines of 12. The row band and the paper height both use this constant; a separate
// number in either would make the paper too short or too long by that difference for every item.
constexpr double kAltItem = 24;
// A text line of 14 with a pixel above and below. As with the items, it sets both the row band and
// its share of the paper height.
constexpr double kAltPgto = 16;
constexpr double kFonte = 10;
constexpr double kFontePeq = 9;
} // namespace

TRelNfce::TRelNfce(const TDadosDanfeNfce &dados) : TRelNfce(notaDoComponente(), dados) {}

TRelNfce::TRelNfce(const TNFe &nota, const TDadosDanfeNfce &dados) : TRelNfceBase(nota, dados)
{
    // Called from this constructor's body because it needs what the base constructor prepared: the
    // rows, their counts, the amount received, the QR image and bImprimeErro.
    montar();
}

// Adds the rows to the fixed bands and turns pixels into millimetres. With no recipient and no
// error stamp the bands add up to 608; three items and one payment make 608 + 72 + 16 = 696, and
// 696 / 3.45 rounds to 202 mm. The height stops at 290: in the same case 15 items still give 285,
// while 16 would give 292 and are held at 290.
int TRelNfce::alturaPapelMm() const
{
    const double px = m_alturaBandas + kAltItem * iContIten + kAltPgto * iContPag;
    return std::min(290, static_cast<int>(std::lround(px / 3.45)));
}

// The height depends on the rows, so it is worked out again before each output, over whatever
// m_rel.page held.
void TRelNfce::antesDeImprimir()
{
    m_rel.page.heightMm = alturaPapelMm();
}

// Prepares the bands one by one and lists them at the end; it is that list, not the order of the
// code, that decides the order on paper. Coordinates are relative to each band. It must run once
// per object, since a second call would append all bands again.
void TRelNfce::montar()
{
    const double W = kLargRolo;
    const TIde &ide = m_nota.Ide;
    const TEmit &emi = m_nota.Emit;
    const TDest &dest = m_nota.Dest;
    const TTotal &tot = m_nota.Total;

    // Only the width and margins are set here. The height needs the sum of the bands, which is
    // known at the end of the method.
    m_rel.page.widthMm = 75;
    m_rel.page.continuous = false;
    m_rel.page.marginLeftPx = 6;
    m_rel.page.marginRightPx = 6;
    m_rel.page.marginTopPx = 4;

    ReportBand erro = banda(QStringLiteral("RLBErro"), 230);
    erro.elements << carimboErro(W, 230, 18);
    // Returning false from beforePrint leaves the band out. The flag is copied, so the stamp
    // follows its value at building time, the same value that decides below whether the stamp's
    // height counts for the paper.
    const bool comErro = bImprimeErro;
    erro.beforePrint = [comErro](ReportBand &) { return comErro; };

    ReportBand texto = banda(QStringLiteral("RlBText"), 44);
    texto.elements << rotulo(0, 0, W, 14, QStringLiteral("DANFE NFC-e - Documento Auxiliar"), 11, true,
                             Qt::AlignHCenter | Qt::AlignTop)
                   << rotulo(0, 14, W, 14, QStringLiteral("da Nota Fiscal de Consumidor Eletrônica"), kFonte,
                             false, Qt::AlignHCenter | Qt::AlignTop)
                   << rotulo(0, 28, W, 14,
                             QStringLiteral("NFC-e não permite aproveitamento de crédito de ICMS"), kFontePeq,
                             false, Qt::AlignHCenter | Qt::AlignTop);

    // The four lines of the company, one under the other; the band is as tall as they are.
    ReportBand emp = banda(QStringLiteral("RlbDadosEmp"), 0);
    // Joined into one text because it may need more than one line: the memo below reserves 26
    // pixels for it and grows if the address is longer.
    const QString endEmp = emi.enderEmit.xLgr + QStringLiteral(", ") + emi.enderEmit.nro +
                           QStringLiteral(" - ") + emi.enderEmit.xBairro + QStringLiteral(" - ") +
                           emi.enderEmit.xMun + QStringLiteral(" - ") + emi.enderEmit.UF +
                           QStringLiteral(" - ") + cep(emi.enderEmit.CEP) + QStringLiteral(" - FONE: ") +
                           TValidStr::FormataFone(emi.enderEmit.fone);
    emp.elements << valor(0, 0, W, 20, emi.xFant, 16, true, Qt::AlignHCenter | Qt::AlignTop)
                 << valor(0, 20, W, 14, emi.xNome, kFonte, false, Qt::AlignHCenter | Qt::AlignTop)
                 << valor(0, 34, W, 13,
                          QStringLiteral("CNPJ: ") + TValidStr::FormataCNPJCPF(emi.CNPJ) +
                              QStringLiteral("  Insc. Estadual: ") + emi.IE,
                          kFontePeq, false, Qt::AlignHCenter | Qt::AlignTop)
                 << memo(0, 47, W, 26, endEmp, kFontePeq, Qt::AlignHCenter | Qt::AlignTop);
    emp.height = 20 + 14 + 13 + 26;

    // Items: the code and description above, the figures below.
    auto linhaItem = std::make_shared<int>(0);
    ReportDetail itens;
    itens.count = [this] { return iContIten; };
    // The row number lives in a shared integer because the closures run long after montar has
    // returned, when a local variable would be gone. The report moves to a row here, and the
    // fields then read that same integer.
    itens.moveTo = [linhaItem](int r) { *linhaItem = r; };
    itens.header = banda(QStringLiteral("RlbCabItem"), 30);
    itens.header.elements << ReportElement::line(QRectF(0, 1, W, 0))
                          << rotulo(0, 3, 46, 12, QStringLiteral("Código"), kFontePeq, true)
                          << rotulo(48, 3, W - 48, 12, QStringLiteral("Descrição do Produto"), kFontePeq,
                                    true)
                          << rotulo(0, 15, 80, 12, QStringLiteral("Quantidade"), kFontePeq, true,
                                    Qt::AlignRight | Qt::AlignTop)
                          << rotulo(84, 15, 44, 12, QStringLiteral("Unidade"), kFontePeq, true)
                          << rotulo(128, 15, 70, 12, QStringLiteral("Vl.Unitario"), kFontePeq, true,
                                    Qt::AlignRight | Qt::AlignTop)
                          << rotulo(200, 15, W - 200, 12, QStringLiteral("Vl.Total"), kFontePeq, true,
                                    Qt::AlignRight | Qt::AlignTop)
                          << ReportElement::line(QRectF(0, 28, W, 0));
    itens.detail = banda(QStringLiteral("RlBItens"), kAltItem);
    // Returns a reference straight into CdsItens without checking the index, which count limits to
    // the existing rows. The captured this ties the closures to this very object: a copy of it
    // would have a report still reading the original.
    auto item = [this, linhaItem]() -> const TLinhaItemNfce & { return CdsItens[*linhaItem]; };
    const QString mQtd = TValidStr::MaskQuant(true);
    const QString mUni = TValidStr::MaskVlrUni(true);
    const QString mTot = TValidStr::MaskVlrTot(true);
    // Code and description take the upper line, the figures the lower one. The horizontal
    // positions repeat those of the header above, so a column has to be moved in both places.
    itens.detail.elements
        << campo(
               0, 0, 46, 12,
               [item] { return QStringLiteral("%1").arg(item().CODIGO, 6, 10, QLatin1Char('0')); }, kFontePeq)
        << campo(
               48, 0, W - 48, 12, [item] { return item().NOME; }, kFontePeq)
        << campo(
               0, 12, 80, 12, [item, mQtd] { return FormatFloat(mQtd, item().QUANTIDADE); }, kFontePeq,
               Qt::AlignRight | Qt::AlignTop)
        << campo(
               84, 12, 44, 12, [item] { return item().UNIDADE; }, kFontePeq)
        << campo(
               128, 12, 70, 12, [item, mUni] { return FormatFloat(mUni, item().VLR_UNITARIO); }, kFontePeq,
               Qt::AlignRight | Qt::AlignTop)
        << campo(
               200, 12, W - 200, 12, [item, mTot] { return FormatFloat(mTot, item().VLR_TOTAL); }, kFontePeq,
               Qt::AlignRight | Qt::AlignTop);

    // The five lines of 14 start at 2 and end at 72; the payment heading stands at 74 and ends at
    // 88, inside the 92 of the band. A further line needs 14 more here, which also lengthens the
    // paper through m_alturaBandas.
    ReportBand cabTot = banda(QStringLiteral("RlCabTot"), 92);
    {
        double y = 2;
        cabTot.elements << ReportElement::line(QRectF(0, 0, W, 0));
        auto linha = [&](const QString &rot, const QString &v, bool negrito) {
            cabTot.elements << rotulo(0, y, 190, 14, rot, kFonte, negrito)
                            << valor(190, y, W - 190, 14, v, kFonte, negrito, Qt::AlignRight | Qt::AlignTop);
            y += 14;
        };
        // Counts the rows of the note, not the units sold: one row with a quantity of 5 prints as
        // 001.
        linha(QStringLiteral("QTD. TOTAL DE ITENS:"),
              QStringLiteral("%1").arg(iContIten, 3, 10, QLatin1Char('0')), false);
        linha(QStringLiteral("Valor dos Produtos R$:"), valorTot(tot.vProd), false);
        linha(QStringLiteral("Outras Despesas R$:"), valorTot(tot.vOutro), false);
        linha(QStringLiteral("Descontos R$:"), valorTot(tot.vDesc), false);
        linha(QStringLiteral("VALOR TOTAL R$:"), valorTot(tot.vNF), true);
        cabTot.elements << rotulo(0, y + 2, 190, 14, QStringLiteral("FORMA DE PAGAMENTO"), kFonte, true)
                        << rotulo(190, y + 2, W - 190, 14, QStringLiteral("Valor Pago"), kFonte, true,
                                  Qt::AlignRight | Qt::AlignTop);
    }

    // The payments have a row number of their own, so moving through them does not disturb the one
    // that the item fields read.
    auto linhaPgto = std::make_shared<int>(0);
    ReportDetail pgtos;
    pgtos.count = [this] { return iContPag; };
    pgtos.moveTo = [linhaPgto](int r) { *linhaPgto = r; };
    pgtos.detail = banda(QStringLiteral("RlBPgto"), kAltPgto);
    pgtos.detail.elements << campo(
                                 0, 1, 190, 14, [this, linhaPgto] { return CdsPgto[*linhaPgto].NOME; },
                                 kFonte)
                          << campo(
                                 190, 1, W - 190, 14,
                                 [this, linhaPgto] { return valorTot(CdsPgto[*linhaPgto].VALOR); }, kFonte,
                                 Qt::AlignRight | Qt::AlignTop);

    // Has no beforePrint condition, so the tax line prints even when the amount is zero.
    ReportBand trib = banda(QStringLiteral("RlTotTrib"), 32);
    trib.elements << ReportElement::line(QRectF(0, 1, W, 0))
                  << rotulo(0, 3, 200, 13, QStringLiteral("Informação dos Tributos Totais Incidentes"),
                            kFontePeq)
                  << rotulo(0, 16, 200, 13, QStringLiteral("(Lei Federal 12.741 /2012)"), kFontePeq)
                  << valor(200, 3, W - 200, 13, valorTot(tot.vTotTrib), kFontePeq, false,
                           Qt::AlignRight | Qt::AlignTop);

    ReportBand trocoB = banda(QStringLiteral("RLBTroco"), 30);
    trocoB.elements << rotulo(0, 1, 190, 14, QStringLiteral("Montante Recebido:"), kFonte)
                    << campo(
                           190, 1, W - 190, 14, [this] { return valorTot(rPago); }, kFonte,
                           Qt::AlignRight | Qt::AlignTop)
                    << rotulo(0, 15, 190, 14, QStringLiteral("Troco R$:"), kFonte, true)
                    << campo(
                           190, 15, W - 190, 14, [this] { return valorTot(troco()); }, kFonte,
                           Qt::AlignRight | Qt::AlignTop);
    // The change is the last element added, so this line has to follow it directly; an element
    // appended in between would become the bold one.
    trocoB.elements.last().bold = true;
    // Without change the whole band goes, the amount received included: 47.35 paid for a total of
    // 47.35 prints neither line.
    trocoB.beforePrint = [this](ReportBand &) { return troco() > 0; };

    ReportBand msg = banda(QStringLiteral("RlbMsgContribuiente"), 32);
    const QString infCpl = m_nota.InfAdic.infCpl.trimmed();
    msg.elements << ReportElement::line(QRectF(0, 1, W, 0))
                 << rotulo(0, 3, W, 13, QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"),
                           kFontePeq, true, Qt::AlignHCenter | Qt::AlignTop)
                 << memo(0, 17, W, 13, infCpl, kFontePeq);
    // The text is already trimmed, and a single character, such as a lone dot, counts as no
    // message. The closure holds its own copy of it.
    msg.beforePrint = [infCpl](ReportBand &) { return infCpl.size() > 1; };

    ReportBand ecf = banda(QStringLiteral("RlBDadosECF"), 0);
    {
        const Qt::Alignment c = Qt::AlignHCenter | Qt::AlignTop;
        // SoNumero leaves only the digits of the key before they are grouped, so a prefix such as
        // the "NFe" of the XML identifier does not reach the paper.
        ecf.elements << ReportElement::line(QRectF(0, 1, W, 0))
                     << rotulo(0, 3, W, 13, QStringLiteral("CHAVE DE ACESSO"), kFonte, true, c)
                     << valor(0, 16, W, 13, TValidStr::FormataChaveNfe(TValidStr::SoNumero(m_nota.chave)),
                              kFontePeq, false, c)
                     << memo(0, 29, W, 13, tipoEmissao(ide), kFontePeq, c, true)
                     << memo(0, 42, W, 13, linhaNota(ide, dataHoraNaUF(ide.dhEmi, kFmtDataHora)), kFontePeq,
                             c)
                     << rotulo(0, 55, W, 13, QStringLiteral("Via Consumidor"), kFontePeq, true, c)
                     << rotulo(0, 68, W, 13, QStringLiteral("Consulte pela Chave de Acesso em :"), kFontePeq,
                               false, c)
                     << memo(0, 81, W, 13, sUrlConsulta, kFontePeq, c);
        ecf.height = 96;
    }

    // Without the recipient's document the lines of document and address take no room.
    ReportBand clie = banda(QStringLiteral("RlBClie"), 0);
    {
        const Qt::Alignment c = Qt::AlignHCenter | Qt::AlignTop;
        clie.elements << ReportElement::line(QRectF(0, 1, W, 0))
                      << rotulo(0, 3, W, 13, QStringLiteral("CONSUMIDOR"), kFonte, true, c);
        // The position moves down with each line added, and the band's height follows from it.
        // Without a document it goes from 16 to 29 and the band is 31 high; with one it reaches 55
        // and gives 57, or 68 and 70 when there is a phone too.
        double y = 16;
        // The test is on digits, so a document holding only punctuation counts as missing. In that
        // case the roll does not show the recipient's name either.
        if (!TValidStr::SoNumero(dest.CNPJCPF).isEmpty()) {
            const TEndereco &e = dest.enderDest;
            clie.elements << valor(0, y, W, 13, QStringLiteral("  ") + dest.xNome, kFontePeq, false, c)
                          << valor(0, y + 13, W, 13,
                                   QStringLiteral("CNPJ / CPF: ") + TValidStr::FormataCNPJCPF(dest.CNPJCPF),
                                   kFontePeq, false, c)
                          << memo(0, y + 26, W, 13,
                                  e.xLgr + QStringLiteral(", ") + e.nro + QStringLiteral(" - ") + e.xBairro +
                                      QStringLiteral(" - ") + e.xMun + u'-' + e.UF + QStringLiteral(" - ") +
                                      cep(e.CEP),
                                  kFontePeq, c);
            y += 39;
            if (!TValidStr::SoNumero(e.fone).isEmpty()) {
                clie.elements << valor(0, y, W, 13, QStringLiteral("Fone: ") + TValidStr::FormataFone(e.fone),
                                       kFontePeq, false, c);
                y += 13;
            }
        } else {
            clie.elements << rotulo(0, y, W, 13, QStringLiteral("  Consumidor não informado"), kFontePeq,
                                    false, c);
            y += 13;
        }
        clie.height = y + 2;
    }

    ReportBand qr = banda(QStringLiteral("RlBQr"), 148);
    {
        const Qt::Alignment c = Qt::AlignHCenter | Qt::AlignTop;
        ReportElement img;
        img.kind = ReportElement::Image;
        // The symbol is placed in a square of 100 pixels whatever its number of modules, centred
        // across the roll: (271 - 100) / 2 = 85.5.
        img.rect = QRectF((W - 100) / 2, 18, 100, 100);
        img.image = m_qr;
        // A note issued in contingency may have no protocol yet. Its two lines then stay empty but
        // keep their place, so the band has the same height in both cases.
        const bool temProt = !m_dados.nProt.trimmed().isEmpty();
        qr.elements
            << ReportElement::line(QRectF(0, 1, W, 0))
            << rotulo(0, 3, W, 13, QStringLiteral("Consulta via leitor de QR Code"), kFontePeq, true, c)
            << img
            << rotulo(0, 120, W, 13, temProt ? QStringLiteral("Protocolo de Autorização:") : QString(),
                      kFontePeq, true, c)
            << valor(0, 133, W, 13,
                     temProt ? m_dados.nProt.trimmed() + u' ' + dataHoraNaUF(m_dados.dhRecbto, kFmtDataHora)
                             : QString(),
                     kFontePeq, false, c);
    }

    // The paper asks for the designed bands whether they print or not, as the rolls were always cut; of the
    // title bands, the not-authorised mark only when it prints.
    m_alturaBandas = (bImprimeErro ? erro.height : 0) + emp.height + texto.height + itens.header.height +
                     cabTot.height + trib.height + trocoB.height + msg.height + ecf.height + clie.height +
                     qr.height;

    // This is the order on paper. The bands are copied here, after their heights and conditions
    // are final. A band added to this list must also enter the sum above, or the roll comes out
    // too short for it.
    m_rel.details << umaVez(erro) << umaVez(texto) << umaVez(emp) << itens << umaVez(cabTot) << pgtos
                  << umaVez(trib) << umaVez(trocoB) << umaVez(msg) << umaVez(ecf) << umaVez(clie)
                  << umaVez(qr);
    // Leaves the page with its height as soon as the object exists; the outputs set it again
    // before use.
    antesDeImprimir();
}

// ---------------------------------------------------------------------------------------------------------
// A4

namespace {
// 210 mm is about 794 pixels at 96 to the inch; taking off the 30 of each side margin leaves 734,
// so this follows the margins set in montar.
constexpr double kLargA4 = 734; // 210 mm less the margins, in report pixels
}

TRelNfceA4::TRelNfceA4(const TDadosDanfeNfce &dados) : TRelNfceA4(notaDoComponente(), dados) {}

TRelNfceA4::TRelNfceA4(const TNFe &nota, const TDadosDanfeNfce &dados) : TRelNfceBase(nota, dados)
{
    montar();
}

// Follows the same plan as the roll, with a receipt stub on top and texts side by side where the
// sheet has room. The page is fixed at 297 mm, so the heights of the bands are not added up here.
// Like the other, it appends to m_rel.details and must run once.
void TRelNfceA4::montar()
{
    const double W = kLargA4;
    const TIde &ide = m_nota.Ide;
    const TEmit &emi = m_nota.Emit;
    const TDest &dest = m_nota.Dest;
    const TTotal &tot = m_nota.Total;
    const Qt::Alignment dir = Qt::AlignRight | Qt::AlignTop;
    const Qt::Alignment centro = Qt::AlignHCenter | Qt::AlignTop;
    const QString numero = QStringLiteral("Nº ") + QString::number(ide.nNF);
    const QString serie = QStringLiteral("Série: ") + QString::number(ide.serie);

    m_rel.page.widthMm = 210;
    m_rel.page.heightMm = 297;
    m_rel.page.marginLeftPx = 30;
    m_rel.page.marginRightPx = 30;
    m_rel.page.marginTopPx = 30;
    m_rel.page.marginBottomPx = 30;

    auto frame = [](double x, double y, double w, double h) {
        ReportElement f;
        f.kind = ReportElement::Frame;
        f.rect = QRectF(x, y, w, h);
        return f;
    };

    // The frame takes 80 pixels and the row of dashes at 84 marks where the stub is torn off. The
    // receipt text has to end above the rule at 40, which is why the issuer's name is cut to 30
    // characters.
    ReportBand canhoto = banda(QStringLiteral("RLBCanhoto"), 96);
    canhoto.elements << frame(0, 0, W, 80) << ReportElement::line(QRectF(600, 0, 0, 80))
                     << memo(4, 4, 592, 30,
                             QStringLiteral("RECEBEMOS DE: ") + emi.xNome.toUpper().left(30) +
                                 QStringLiteral(
                                     " OS PRODUTOS E/OU SERVIÇOS CONSTANTES NA NOTA FISCAL ELETRÔNICA PARA "
                                     "CONSUMIDOR FINAL INDICADA AO LADO. EMISSÃO: ") +
                                 dataHoraNaUF(ide.dhEmi, QStringLiteral("dd/MM/yyyy")),
                             10)
                     << ReportElement::line(QRectF(0, 40, 600, 0))
                     << ReportElement::line(QRectF(150, 40, 0, 40))
                     << rotulo(4, 42, 140, 12, QStringLiteral("DATA RECEBIMENTO"), 8)
                     << rotulo(154, 42, 440, 12, QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), 8)
                     << rotulo(600, 6, W - 600, 20, QStringLiteral("NFC-e"), 16, true, centro)
                     << valor(600, 30, W - 600, 16, numero, 12, true, centro)
                     << valor(600, 50, W - 600, 16, serie, 12, false, centro)
                     << valor(0, 84, W, 12, QString(180, u'-'), 10, false, centro);

    ReportBand erro = banda(QStringLiteral("RLBErro"), 330);
    erro.elements << carimboErro(W, 330, 26);
    const bool comErro = bImprimeErro;
    erro.beforePrint = [comErro](ReportBand &) { return comErro; };

    // The frame is 104 high and the other 4 pixels separate it from the next band. As the frame
    // does not grow, the address is cut at its box here, while the roll breaks it into lines.
    ReportBand emp = banda(QStringLiteral("RlbDadosEmp"), 108);
    // The legal name comes first and larger here, with the trade name below it; the roll does it
    // the other way round.
    emp.elements << frame(0, 0, W, 104) << ReportElement::line(QRectF(560, 0, 0, 104))
                 << rotulo(4, 2, 300, 11, QStringLiteral("FANTASIA / RAZÃO SOCIAL"), 8)
                 << valor(4, 13, 552, 16, emi.xNome, 13, true) << valor(4, 29, 552, 14, emi.xFant, 11)
                 << rotulo(4, 46, 200, 11, QStringLiteral("CNPJ"), 8)
                 << valor(4, 57, 200, 14, TValidStr::FormataCNPJCPF(emi.CNPJ), 11)
                 << rotulo(210, 46, 200, 11, QStringLiteral("INSCRIÇÃO ESTADUAL"), 8)
                 << valor(210, 57, 200, 14, emi.IE, 11)
                 << rotulo(4, 74, 300, 11, QStringLiteral("ENDEREÇO"), 8)
                 << valor(4, 85, 552, 14,
                          emi.enderEmit.xLgr + u' ' + emi.enderEmit.nro + u' ' + emi.enderEmit.xBairro +
                              QStringLiteral("       ") + emi.enderEmit.xMun + u' ' + emi.enderEmit.UF +
                              u' ' + cep(emi.enderEmit.CEP),
                          11)
                 << rotulo(560, 10, W - 560, 18, QStringLiteral("NFC-e"), 14, true, centro)
                 << valor(560, 40, W - 560, 16, numero, 12, true, centro)
                 << valor(560, 62, W - 560, 16, serie, 12, false, centro);

    ReportBand texto = banda(QStringLiteral("RlBText"), 50);
    texto.elements
        << rotulo(0, 4, W, 16, QStringLiteral("DANFE NFC-e - Documento Auxiliar"), 13, true, centro)
        << rotulo(0, 20, W, 14, QStringLiteral("da Nota Fiscal de Consumidor Eletrônica"), 11, false, centro)
        << rotulo(0, 34, W, 14, QStringLiteral("NFC-e não permite aproveitamento de crédito de ICMS"), 11,
                  false, centro);

    auto linhaItem = std::make_shared<int>(0);
    ReportDetail itens;
    itens.count = [this] { return iContIten; };
    // Shared for the same reason as on the roll: the closures below read the row number after this
    // method has ended.
    itens.moveTo = [linhaItem](int r) { *linhaItem = r; };
    itens.header = banda(QStringLiteral("RlbCabItem"), 18);
    itens.header.elements << ReportElement::line(QRectF(0, 0, W, 0))
                          << rotulo(0, 2, 60, 14, QStringLiteral("Código"), 10, true)
                          << rotulo(64, 2, 380, 14, QStringLiteral("Descrição do Produto"), 10, true)
                          << rotulo(444, 2, 80, 14, QStringLiteral("Quantidade"), 10, true, dir)
                          << rotulo(530, 2, 50, 14, QStringLiteral("Unidade"), 10, true)
                          << rotulo(580, 2, 74, 14, QStringLiteral("Vl.Unitario"), 10, true, dir)
                          << rotulo(654, 2, W - 654, 14, QStringLiteral("Vl.Total"), 10, true, dir)
                          << ReportElement::line(QRectF(0, 17, W, 0));
    itens.detail = banda(QStringLiteral("RlBItens"), 16);
    auto item = [this, linhaItem]() -> const TLinhaItemNfce & { return CdsItens[*linhaItem]; };
    const QString mQtd = TValidStr::MaskQuant(true);
    const QString mUni = TValidStr::MaskVlrUni(true);
    const QString mTot = TValidStr::MaskVlrTot(true);
    // One line per item here, so all columns share the same height. Their positions and widths
    // repeat the header's, and changing one means changing the other.
    itens.detail.elements
        << campo(
               0, 1, 60, 14,
               [item] { return QStringLiteral("%1").arg(item().CODIGO, 6, 10, QLatin1Char('0')); }, 10)
        << campo(
               64, 1, 380, 14, [item] { return item().NOME; }, 10)
        << campo(
               444, 1, 80, 14, [item, mQtd] { return FormatFloat(mQtd, item().QUANTIDADE); }, 10, dir)
        << campo(
               530, 1, 50, 14, [item] { return item().UNIDADE; }, 10)
        << campo(
               580, 1, 74, 14, [item, mUni] { return FormatFloat(mUni, item().VLR_UNITARIO); }, 10, dir)
        << campo(
               654, 1, W - 654, 14, [item, mTot] { return FormatFloat(mTot, item().VLR_TOTAL); }, 10, dir);

    // Totals, payments and change share a block of 300 pixels at the right edge, 180 for the
    // caption and 120 for the amount. It starts at 734 - 300 = 434, and the amounts line up from
    // 614 on.
    const double xv = W - 300;
    // The lines run from 4 to 74, the payment heading stands at 78 and ends at 92, and the band
    // closes at 94. Another total line needs 14 more.
    ReportBand cabTot = banda(QStringLiteral("RlCabTot"), 94);
    {
        double y = 4;
        cabTot.elements << ReportElement::line(QRectF(0, 1, W, 0));
        auto linha = [&](const QString &rot, const QString &v, bool negrito) {
            cabTot.elements << rotulo(xv, y, 180, 14, rot, 11, negrito)
                            << valor(xv + 180, y, 120, 14, v, 11, negrito, dir);
            y += 14;
        };
        linha(QStringLiteral("QTD. TOTAL DE ITENS:"),
              QStringLiteral("%1").arg(iContIten, 3, 10, QLatin1Char('0')), false);
        linha(QStringLiteral("Valor dos Produtos R$:"), valorTot(tot.vProd), false);
        linha(QStringLiteral("Outras Despesas R$:"), valorTot(tot.vOutro), false);
        linha(QStringLiteral("Descontos R$:"), valorTot(tot.vDesc), false);
        linha(QStringLiteral("VALOR TOTAL R$:"), valorTot(tot.vNF), true);
        cabTot.elements << rotulo(xv, y + 4, 180, 14, QStringLiteral("FORMA DE PAGAMENTO"), 11, true)
                        << rotulo(xv + 180, y + 4, 120, 14, QStringLiteral("Valor Pago"), 11, true, dir);
    }

    auto linhaPgto = std::make_shared<int>(0);
    ReportDetail pgtos;
    pgtos.count = [this] { return iContPag; };
    pgtos.moveTo = [linhaPgto](int r) { *linhaPgto = r; };
    pgtos.detail = banda(QStringLiteral("RlBPgto"), 16);
    pgtos.detail.elements << campo(
                                 xv, 1, 180, 14, [this, linhaPgto] { return CdsPgto[*linhaPgto].NOME; }, 11)
                          << campo(
                                 xv + 180, 1, 120, 14,
                                 [this, linhaPgto] { return valorTot(CdsPgto[*linhaPgto].VALOR); }, 11, dir);

    ReportBand trib = banda(QStringLiteral("RlTotTrib"), 36);
    trib.elements << ReportElement::line(QRectF(0, 2, W, 0))
                  << rotulo(0, 4, 400, 14, QStringLiteral("Informação dos Tributos Totais Incidentes"), 10)
                  << rotulo(0, 18, 400, 14, QStringLiteral("(Lei Federal 12.741 /2012)"), 10)
                  << valor(xv + 180, 4, 120, 14, valorTot(tot.vTotTrib), 10, false, dir);

    ReportBand trocoB = banda(QStringLiteral("RLBTroco"), 32);
    trocoB.elements << rotulo(xv, 1, 180, 14, QStringLiteral("Montante Recebido:"), 11)
                    << campo(
                           xv + 180, 1, 120, 14, [this] { return valorTot(rPago); }, 11, dir)
                    << rotulo(xv, 16, 180, 14, QStringLiteral("Troco R$:"), 11, true)
                    << campo(
                           xv + 180, 16, 120, 14, [this] { return valorTot(troco()); }, 11, dir);
    // Must stay right after the change field for it to be the one made bold.
    trocoB.elements.last().bold = true;
    trocoB.beforePrint = [this](ReportBand &) { return troco() > 0; };

    ReportBand infAdc = banda(QStringLiteral("RLBInfAdc"), 34);
    const QString infCpl = m_nota.InfAdic.infCpl;
    infAdc.elements << ReportElement::line(QRectF(0, 2, W, 0))
                    << rotulo(0, 4, W, 14, QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"),
                              10, true, centro)
                    << memo(0, 19, W, 14, infCpl, 10);
    // Here any text that is not empty prints, with no trimming, while the roll asks for more than
    // one character.
    infAdc.beforePrint = [infCpl](ReportBand &) { return !infCpl.isEmpty(); };

    ReportBand ecf = banda(QStringLiteral("RlBDadosECF"), 114);
    ecf.elements << ReportElement::line(QRectF(0, 2, W, 0))
                 << rotulo(0, 4, W, 14, QStringLiteral("CHAVE DE ACESSO"), 11, true, centro)
                 << valor(0, 18, W, 14, TValidStr::FormataChaveNfe(TValidStr::SoNumero(m_nota.chave)), 11,
                          false, centro)
                 << valor(0, 32, W, 14, tipoEmissao(ide), 11, true, centro)
                 << valor(0, 46, W, 14, linhaNota(ide, dataHoraNaUF(ide.dhEmi, kFmtDataHora)), 11, false,
                          centro)
                 << rotulo(0, 60, W, 14, QStringLiteral("Via Consumidor"), 11, true, centro)
                 << rotulo(0, 74, W, 14, QStringLiteral("Consulte pela Chave de Acesso em :"), 11, false,
                           centro)
                 << memo(0, 88, W, 14, sUrlConsulta, 11, centro);

    ReportBand clie = banda(QStringLiteral("RlBClie"), 0);
    {
        clie.elements << ReportElement::line(QRectF(0, 2, W, 0))
                      << rotulo(0, 4, W, 14, QStringLiteral("CONSUMIDOR"), 11, true, centro);
        // With a document the three lines take the position from 18 to 60 and the band is 64 high;
        // without one, a single line takes it to 32 and the band is 36.
        double y = 18;
        if (!TValidStr::SoNumero(dest.CNPJCPF).isEmpty()) {
            const TEndereco &e = dest.enderDest;
            clie.elements << valor(0, y, W, 14, QStringLiteral("  ") + dest.xNome, 11, false, centro)
                          << valor(0, y + 14, W, 14,
                                   QStringLiteral("CNPJ / CPF: ") + TValidStr::FormataCNPJCPF(dest.CNPJCPF),
                                   11, false, centro)
                          << valor(0, y + 28, W, 14,
                                   e.xLgr + u' ' + e.nro + u' ' + e.xBairro + u' ' + e.xMun + u' ' + e.UF +
                                       QStringLiteral("   ") + cep(e.CEP),
                                   11, false, centro);
            y += 42;
        } else {
            // A recipient who gave a name but no document still appears by name on this layout;
            // the general wording is only for a blank name.
            clie.elements << valor(0, y, W, 14,
                                   dest.xNome.trimmed().isEmpty()
                                       ? QStringLiteral("  Consumidor não identificado")
                                       : QStringLiteral("  ") + dest.xNome,
                                   11, false, centro);
            y += 14;
        }
        clie.height = y + 4;
    }

    ReportBand qr = banda(QStringLiteral("RlBQr"), 152);
    {
        ReportElement img;
        img.kind = ReportElement::Image;
        img.rect = QRectF((W - 100) / 2, 20, 100, 100);
        img.image = m_qr;
        // Without a protocol the caption still prints, over fifteen zeros and no date, since
        // dhRecbto has a meaning only along with a protocol.
        const QString prot = m_dados.nProt.trimmed();
        qr.elements << ReportElement::line(QRectF(0, 2, W, 0))
                    << rotulo(0, 4, W, 14, QStringLiteral("Consulta via leitor de QR Code"), 11, true, centro)
                    << img
                    << rotulo(0, 122, W, 14, QStringLiteral("Protocolo de Autorização:"), 11, true, centro)
                    << valor(0, 136, W, 14,
                             prot.isEmpty() ? QStringLiteral("000000000000000")
                                            : prot + u' ' + dataHoraNaUF(m_dados.dhRecbto, kFmtDataHora),
                             11, false, centro);
    }

    // The order on the sheet: the stub comes first so that it can be torn off, then the stamp if
    // it applies, and the company comes before the title, the reverse of the roll.
    m_rel.details << umaVez(canhoto) << umaVez(erro) << umaVez(emp) << umaVez(texto) << itens
                  << umaVez(cabTot) << pgtos << umaVez(trib) << umaVez(trocoB) << umaVez(infAdc)
                  << umaVez(ecf) << umaVez(clie) << umaVez(qr);
}
