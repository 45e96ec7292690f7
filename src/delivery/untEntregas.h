#pragma once

#include "dbquery.h"
#include "untDados.h"
#include "untQuadro.h"
#include "untfraMesa.h"

#include <QDialog>
#include <QString>
#include <memory>

class KeyPreview;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TComandoQuadro;

// One open delivery on the delivery board. A click on it does nothing.
class TframeEntregas : public TfraMesa
{
    Q_OBJECT
public:
    explicit TframeEntregas(QWidget *parent = nullptr);
    int iCodEntrega = 0;
};

// Caption and colour of a status letter on a delivery tile.
TStatusMesa statusEntrega(const QString &status);

// The delivery board: the open deliveries (MESA2 rows above the marker row) as tiles, three counters, and the
// pending command and number field that open, fill, edit, close and delete them, as the main window does for
// tables.
class TfrmEntregas : public QDialog
{
    Q_OBJECT
public:
    enum TOperacao {
        toNada,
        toIncluirItemEntrega,
        toAbrirEnt,
        toExcluindoEnt,
        toFinalizarEnt,
        toEditar,
        toChegou
    };

    explicit TfrmEntregas(QWidget *parent = nullptr);
    ~TfrmEntregas() override;

    TOperacao Operacao = toNada;
    void setOperacao(TOperacao op);
    static QString legendaOperacao(TOperacao op);
    // The manager approved a deletion since the last F4.
    bool aprovado() const;

    int iColCount = 3;
    int iRowCount = 1;
    TMesa Mesa;
    TMesaItem MesaItem;
    TCliente Cliente;
    // The number proposed for a new delivery by the last F2 (0 when none is pending).
    int iNrEntrega = 0;
    int iNrMesa = 0;
    TQuery QryPesquisaEntrega;

    // Controls
    QLabel *lblTitulo = nullptr;
    QPushButton *btnAbrirEntrega = nullptr;
    QPushButton *btnExcluiEnt = nullptr;
    QPushButton *btnFinalizandoEntrega = nullptr;
    QPushButton *btnEditarEntrega = nullptr;
    QPushButton *BtnPesquisarClie = nullptr;
    QPushButton *btnFiltarMesas = nullptr;
    QPushButton *BtnCadClie = nullptr;
    QPushButton *btn2 = nullptr;
    QPushButton *botao_sair = nullptr;
    QPushButton *btnControleEnt = nullptr;
    QLabel *lblNrEntrega = nullptr;
    QLineEdit *edtNrEntrega = nullptr;
    QLabel *lblOperacao = nullptr;
    QLabel *lblGerente = nullptr;
    QLineEdit *edtGerente = nullptr;
    QLabel *lblSenha = nullptr;
    QLineEdit *edtSenha = nullptr;
    QLabel *lblTxtEntAberta = nullptr;
    QLabel *lblEntAberta = nullptr;
    QLabel *lblTxtEntregaRua = nullptr;
    QLabel *lblEntregaRua = nullptr;
    QLabel *lblTxtCozinha = nullptr;
    QLabel *lblCozinha = nullptr;
    QScrollArea *scbMesas = nullptr;

    // Board
    void FormShow();
    void FormResize();
    void CarregarEntregas();
    // Order entry asks for it by name after each include or delete, so that the board behind it is current.
    Q_INVOKABLE void CriarEntrega();
    void CarregarEntregasCliente();
    void PesquisaEntrega();
    QList<TframeEntregas *> tiles() const;

    // Commands
    void AbrirMesa();
    void btnAbrirEntregaClick();
    void btnExcluiEntClick();
    void btnFinalizandoEntregaClick();
    void btnEditarEntregaClick();
    void BtnPesquisarClieClick();
    void btnFiltarMesasClick();
    void BtnCadClieClick();
    void btn2Click();
    void btnControleEntClick();
    void edtNrEntregaEnter();
    void edtGerenteExit();
    void edtSenhaExit();
    void PesquisaGerente();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void montarTela();
    bool teclaPreview(QWidget *target, QKeyEvent *event);
    void resetarNumero();
    void montarQuadro(TQuery &origem, bool filtrado);
    QList<CabecalhoQuadro::TContador> contadores() const;
    void atualizarContadores();
    // False when the manager's approval no longer holds: nothing was deleted and the deletion stays pending.
    bool excluirEntrega(int n, const QString &texto);

    KeyPreview *m_preview = nullptr;
    std::unique_ptr<TQuadro> m_quadro;
    std::unique_ptr<TComandoQuadro> m_comando;
    bool m_mostrada = false;
};
