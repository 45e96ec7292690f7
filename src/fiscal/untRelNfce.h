#pragma once

#include "nfemodelo.h"
#include "nfeprocessada.h"
#include "report.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <vector>

class QWidget;

// A row of the items and of the payments, as the detail bands show them.
struct TLinhaItemNfce
{
    int CODIGO = 0;
    QString NOME;
    double QUANTIDADE = 0;
    QString UNIDADE;
    double VLR_UNITARIO = 0;
    double VLR_TOTAL = 0;
};

struct TLinhaPgtoNfce
{
    QString NOME;
    double VALOR = 0;
};

// The printed consumer's copy (DANFE NFC-e). Both layouts fill everything when they are created, from the
// given note or from note 0 of the fiscal component, and raise EAValidacException when there is no note or
// its QR code can not be drawn; the caller then prints, previews or saves the report.
class TRelNfceBase : public TNFeProcessada
{
public:
    virtual ~TRelNfceBase() = default;
    TRelNfceBase(const TRelNfceBase &) = delete;
    TRelNfceBase &operator=(const TRelNfceBase &) = delete;

    // The amount the customer handed over: what the note's payments add up to, which is the total plus the
    // change the note declares. A caller may set another before printing.
    double rPago = 0;

    // Lays the report out as it will be printed (the paper size included).
    ReportLayout layout();
    // Without a dialog, on the printer of that name; false with the reason in `error`.
    bool imprimir(const QString &impressora, QString *error);
    // On the workstation's NFC-e printer ([Fiscal] ImpressoraNFCe of the program's INI).
    bool imprimir(QString *error);
    void visualizar(QWidget *parent);
    bool salvarPdf(const QString &arquivo, QString *error);

    // The workstation's NFC-e printer.
    static QString impressoraNfce();
    // The published description of a payment-means code ("01" → "Dinheiro").
    static QString descricaoPagamento(const QString &tPag);
    // The QR code of `texto`, black modules on white with the quiet zone, `modulo` pixels per module; a null
    // image when the text can not be encoded.
    static QImage imagemQrCode(const QString &texto, int modulo = 4);

    // What the layout was filled with.
    QString sQrCode;
    QString sUrlConsulta;
    int iContIten = 0;
    int iContPag = 0;
    bool bImprimeErro = false;
    std::vector<TLinhaItemNfce> CdsItens;
    std::vector<TLinhaPgtoNfce> CdsPgto;

    // The PDF of an NFC-e made again from its saved XML, with the paper of the configuration; nothing is
    // written for an NF-e or a file that is not a readable note. Installed as the fiscal service's PDF
    // producer.
    static void gerarPdf(const QString &chave, const QString &arquivoXml, const QString &pdf);

protected:
    TRelNfceBase(const TNFe &nota, const TDadosDanfeNfce &dados);
    // Runs before every print, preview and file: what depends on `rPago`.
    virtual void antesDeImprimir() {}
    double troco() const;
    // A moment of the note as the company's state tells the time, whatever zone the workstation runs on.
    QString dataHoraNaUF(const QDateTime &momento, const QString &formato) const;

    TNFe m_nota;
    TDadosDanfeNfce m_dados;
    QImage m_qr;
    Report m_rel;
};

// The 80 mm receipt-roll layout.
class TRelNfce : public TRelNfceBase
{
public:
    explicit TRelNfce(const TDadosDanfeNfce &dados);
    TRelNfce(const TNFe &nota, const TDadosDanfeNfce &dados);

    // The paper length the receipt asks for: its bands, 24 per item and 16 per payment, at most 290 mm.
    int alturaPapelMm() const;

protected:
    void antesDeImprimir() override;

private:
    void montar();
    double m_alturaBandas = 0;
};

// The A4 layout, with the receipt stub at the top.
class TRelNfceA4 : public TRelNfceBase
{
public:
    explicit TRelNfceA4(const TDadosDanfeNfce &dados);
    TRelNfceA4(const TNFe &nota, const TDadosDanfeNfce &dados);

private:
    void montar();
};
