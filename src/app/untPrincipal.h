#pragma once

#include "dbquery.h"
#include "untDados.h"
#include "untQuadro.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class KeyPreview;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStatusBar;
class SingleInstance;
class TComandoQuadro;
class TfraMesa;

// Pending command of the main window.
enum TOperacao { toNenhum, toAbrir, toTranferir, toExcluir, toFinalizar, toEditarMesa, toIncluirItem };

// The main window: the board of open tables and tabs, the command bar that drives them and the start-up of
// the program.
class TfrmPrincipal : public QMainWindow
{
    Q_OBJECT
public:
    // `pathAplicacao`: the program folder (the executable's when empty); its "PDF" folder is created here.
    explicit TfrmPrincipal(QWidget *parent = nullptr, const QString &pathAplicacao = QString());
    ~TfrmPrincipal() override;

    // Start-up settings: the configuration file (the executable's name with ".ini" when empty) and the name
    // that tells a second copy on this workstation that one already runs.
    QString sArquivoIni;
    QString sNomeInstancia = QStringLiteral("VornBrelvin.exe");

    int iColCount = 3;
    int iRowCount = 1;
    TMesa Mesa;
    TCliente Cliente;
    TQuery QryPesquisaEntrega;
    QString sRazao;
    QString sFantasia;

    TOperacao FOperacao = toNenhum;
    void setOperacao(TOperacao op);
    static QString legendaOperacao(TOperacao op);
    // The manager approved a deletion since the last F4.
    bool aprovado() const;

    // Controls
    QLabel *lblTitulo = nullptr;
    QPushButton *btnAbrirMesa = nullptr;
    QPushButton *btnTranferirMesa = nullptr;
    QPushButton *btnExcluirMesa = nullptr;
    QPushButton *btnFinalizarMesa = nullptr;
    QPushButton *btnEditarMesa = nullptr;
    QPushButton *btnDelivery = nullptr;
    QPushButton *BtnPesquisaClieMesa = nullptr;
    QPushButton *botao_sair = nullptr;
    QPushButton *btn4 = nullptr;
    QPushButton *BtnCadClie = nullptr;
    QPushButton *btnFiltarMesas = nullptr;
    QPushButton *btnMenuVenda = nullptr;
    QLabel *lblMesaComanda = nullptr;
    QLineEdit *edtNrMesa = nullptr;
    QLabel *lblOperacao = nullptr;
    QLabel *lblGerente = nullptr;
    QLineEdit *edtGerente = nullptr;
    QLabel *lblSenha = nullptr;
    QLineEdit *edtSenha = nullptr;
    QLabel *lblTxtOcupadas = nullptr;
    QLabel *LblMesasOcupadas = nullptr;
    QLabel *lblTxtReservadas = nullptr;
    QLabel *LblMesasReservadas = nullptr;
    QLabel *lblTxtCozinha = nullptr;
    QLabel *lblCozinha = nullptr;
    QScrollArea *scbMesas = nullptr;
    QStatusBar *SbInfo = nullptr;
    QList<QLabel *> SbInfoPanels;

    // Start-up once the window is shown: company dialog, access decision, board, formats, status bar, the
    // single-instance guard, caption, focus and the first build of the board. False when the window closed.
    bool FormShow();

    // Board
    static int colunasPara(int largura);
    static int linhasPara(int altura);
    void FormResize();
    void CarregarMesas();
    // Order entry asks for it by name after each include or delete, so that the board behind it is current.
    Q_INVOKABLE void CriarMesas();
    void CarregarMesasCliente();
    void PesquisaEntrega();
    QList<TfraMesa *> tiles() const;
    void FrameClick(int codMesa);

    // Commands
    void AbrirMesa();
    void btnAbrirMesaClick();
    void btnTranferirMesaClick();
    void btnExcluirMesaClick();
    void btnFinalizarMesaClick();
    void btnEditarMesaClick();
    void btnDeliveryClick();
    void BtnPesquisaClieMesaClick();
    void btn4Click();
    void BtnCadClieClick();
    void btnFiltarMesasClick();
    // The after-sale menu of a recorded sale asked by its number: the receipt or the A4 sheet printed again,
    // the sale's consumer note issued, queried or recovered.
    void btnMenuVendaClick();
    void edtNrMesaEnter();
    // Leaving the manager code and password fields.
    void edtGerenteExit();
    void edtSenhaExit();
    void PesquisaGerente();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void montarTela();
    // A company database of the configuration is a file opened by this process itself.
    bool bancoLocal() const;
    bool teclaPreview(QWidget *target, QKeyEvent *event);
    void resetarNumero();
    void montarQuadro(TQuery &origem, bool filtrado);
    QList<CabecalhoQuadro::TContador> contadores() const;
    void atualizarContadores();
    // False when the manager's approval no longer holds: nothing was deleted and the deletion stays pending.
    bool excluirMesa(int n, const QString &texto);

    KeyPreview *m_preview = nullptr;
    std::unique_ptr<TQuadro> m_quadro;
    std::unique_ptr<SingleInstance> m_instancia;
    std::unique_ptr<TComandoQuadro> m_comando;
};
