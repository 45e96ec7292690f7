#pragma once

#include "dbquery.h"
#include "report.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// What a selection window hands to its report: the period and the code range as the user left them
// ("dd/MM/yy", "000000") and the kind of sale.
struct TSelecaoVendas
{
    QString sDataIni;
    QString sDataFim;
    QString sCodigoIni = QStringLiteral("000001");
    QString sCodigoFim = QStringLiteral("999999");
    bool bCancelada = false;

    // A two-digit year is of this century, as the date check reads it.
    static QDate data(const QString &ddMMyy);
    QDate dataIni() const { return data(sDataIni); }
    QDate dataFim() const { return data(sDataFim); }
    // The first 6 characters as a number; text that is not one is refused by the conversion, as when the
    // report is started with a code editor holding letters.
    static int codigo(const QString &texto);
};

// A share or a quotient whose divisor is 0 (or that gives no finite number) counts as 0: a sale whose goods
// and services cancel out still prints, with no shares.
double divide(double dividendo, double divisor);

// The shares of one sale in its goods and services. VLRTOT_PROD is the items' total (goods and services
// alike), VLRTOT_SERV the service items among them, and VLRENC_FIN what the bill adds to the items: service
// charge, delivery fee and covers, already less the discount. The services take the service items and their
// share of that net addition, in whole cents; the goods take what is left of the sale's total, so that the
// two columns add up to it on every line and in every sum.
struct TRateioVenda
{
    double vlrtemp1 = 0;
    double perc_prod = 0;
    double perc_serv = 0;
    double vlr_prod = 0;
    double vlr_serv = 0;
    static TRateioVenda calcula(double vlrTotProd, double vlrTotServ, double vlrEncFin);
    // The goods' part of the sale's total (VLRTOT_NOTA), as the summary lists print it.
    static double produtosDoTotal(const TRateioVenda &r, double vlrTotNota);
};

// The three sales reports share their page: company, title, date and page, the selection, the column titles,
// the signature at the foot; and their run: the query over the selection, the preview, a printer by name, a
// PDF file. Each report adds its groups, lines and sums.
class TRelVendas
{
public:
    virtual ~TRelVendas();

    TSelecaoVendas Selecao;
    TQuery Query1;
    Report relatorio;
    QString sRazaoSocial;

    // Reads the rows of the selection and lays out every page.
    ReportLayout prepara();
    // Modal print preview, from which the user prints (a printer of the system, or a PDF file).
    void visualiza(QWidget *parent);
    bool imprime(const QString &impressora, QString *erro);
    bool salvaPdf(const QString &arquivo, QString *erro);

    // Rows from which a progress window is shown while the pages are laid out.
    static constexpr int kLinhasComProgresso = 3000;

protected:
    TRelVendas(const TSelecaoVendas &selecao, const QString &titulo, const QString &rotuloCodigo);

    // The report's own clearing of its sums, at the start of every layout (a preview lays out again when it
    // prints).
    virtual void zeraAcumuladores() = 0;
    // The report's SQL is in Query1; this opens it over the selection and reads the company name.
    virtual void abre();
    void montaPagina(bool colunaTaxa);
    // The rows are the report's only detail; the layout reports its progress through it.
    ReportDetail &detalhe();
    // Cancellation data of the current row, from the top of a band of the given width; the band's height
    // grows by what it returns.
    double blocoCancelamento(ReportBand &banda, double topo);

    QString campoTexto(const char *campo) const;
    double campoValor(const char *campo) const;
    int campoInteiro(const char *campo) const;
    QString campoData(const char *campo) const;

    QWidget *m_pai = nullptr;

private:
    void antesDaDisposicao();
    QString m_titulo;
    QString m_rotuloCodigo;
    std::unique_ptr<QProgressDialog> m_progresso;
};

// Masks and places shared by the three reports.
namespace RelVendas {
inline const QString kMascaraValor = QStringLiteral("##,##0.00");
inline const QString kMascaraTotal = QStringLiteral(",##0.00");
inline const QString kMascaraCodigo = QStringLiteral("000000");
inline constexpr double kLargura = 734; // A4 less the margins, in report pixels
inline constexpr double kFonte = 11;
inline constexpr double kLinha = 16;

// The columns of the sale lines and of the sums under them: left and width.
struct Coluna
{
    double x;
    double largura;
};
inline constexpr Coluna kNtFiscal{0, 55};
inline constexpr Coluna kNrVenda{58, 55};
inline constexpr Coluna kEmissao{116, 55};
inline constexpr Coluna kVendedor{174, 130};
inline constexpr Coluna kAcrescimo{307, 70};
inline constexpr Coluna kDesconto{380, 70};
inline constexpr Coluna kTotalGeral{453, 85};
inline constexpr Coluna kTotalProdutos{541, 95};
inline constexpr Coluna kTotalServicos{639, 95};

// A text in a column, wrapped when longer than the column.
ReportElement texto(Coluna c, double y, std::function<QString()> valor, bool negrito = false);
// The name that heads a group (a customer, a seller), to the right edge and wrapped beyond it.
ReportElement nomeDoGrupo(double x, double y, std::function<QString()> valor);
ReportElement valor(Coluna c, double y, std::function<double()> v, bool negrito = false,
                    const QString &mascara = kMascaraTotal);
ReportElement rotulo(double x, double y, const QString &t, bool negrito = false);
ReportElement rotuloDireita(Coluna c, double y, const QString &t, bool negrito = false);
} // namespace RelVendas
