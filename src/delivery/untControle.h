#pragma once

#include "dbquery.h"
#include "untDados.h"
#include "untfraMesa.h"

#include <QDialog>
#include <QTime>

class KeyPreview;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TQuadro;

// A delivery sale on its way, on the dispatch control. A click on it does nothing.
class TframeControle : public TfraMesa
{
    Q_OBJECT
public:
    explicit TframeControle(QWidget *parent = nullptr);
    int iCodEntrega = 0;
    QLabel *lblCliente = nullptr;
    QLabel *lblEndereco = nullptr;

    static constexpr int clNaRua = 32768; // 0x008000
    // "Aberta: hh:nn" since the time of day the order left, which may have been before midnight.
    static QString textoSaida(const QString &hrSaida, const QDateTime &now);
};

// The dispatch control: today's delivery sales still on their way (VENDAS.ENTREGA 'SIM') as tiles; their
// arrival is confirmed here, their items and add-ons looked at, and they can be filtered by delivery person.
class TfrmControle : public QDialog
{
    Q_OBJECT
public:
    enum TOperacao { ToNada, toChegou, toItensEntrega };

    explicit TfrmControle(QWidget *parent = nullptr);
    ~TfrmControle() override;

    TOperacao Operacao = ToNada;
    void setOperacao(TOperacao op);
    static QString legendaOperacao(TOperacao op);

    int iColCount = 3;
    int iRowCount = 1;
    TMesa Mesa;
    TVendedor Vendedor;
    int iNrMesa = 0;
    TQuery QryPesquisaEntrega;

    QLabel *lblTitulo = nullptr;
    QPushButton *btnChegou = nullptr;
    QPushButton *btnPesquisarEntregador = nullptr;
    QPushButton *btnAtualizar = nullptr;
    QPushButton *botao_sair = nullptr;
    QLabel *lblNrEntrega = nullptr;
    QLineEdit *edtNrEntrega = nullptr;
    QLabel *lblOperacao = nullptr;
    QLabel *lblTxtEntRua = nullptr;
    QLabel *lblEntRua = nullptr;
    QScrollArea *scbMesas = nullptr;

    void FormShow();
    void FormResize();
    void OpenDataSet();
    void CriarControle();
    void PesquisaEntrega();
    void LocalizarEntrega();
    QList<TframeControle *> tiles() const;

    void btnChegouClick();
    void btnPesquisarEntregadorClick();
    void btnAtualizarClick();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void montarTela();
    bool teclaPreview(QWidget *target, QKeyEvent *event);
    void montarQuadro(TQuery &origem);
    void atualizarContador();
    void resetarNumero();

    KeyPreview *m_preview = nullptr;
    TQuadro *m_quadro = nullptr;
    bool m_mostrada = false;
};
