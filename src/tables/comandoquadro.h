#pragma once

#include <QString>
#include <functional>
#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QWidget;
class TAprovacaoGerente;
struct TCliente;

// The MESA2 row a typed number names, as a board window's command reads it before acting (all empty when
// there is none).
struct TMesaDigitada
{
    bool existe = false;
    double vlrTotal = 0;
    int garcom = 0;
    int cliente = 0;
    QString observacao;
    QString status;
};

// The number field and the manager's fields under the commands of a board window (tables, deliveries), and
// what both windows do alike with them and with the number typed. The pending command, its captions and the
// messages stay each window's own.
class TComandoQuadro
{
public:
    // What a deletion came to.
    enum TExclusao {
        exDesistiu, // the user answered no
        exRecusada, // the manager's approval no longer holds: nothing deleted, the deletion stays pending
        exFeita,
        exFalhou // the database refused; the user was told
    };

    // `janela`: the board window that owns the fields. `semComando`: the window drops its pending command,
    // when the user gives up after a code that is not a manager's.
    TComandoQuadro(QWidget *janela, QLineEdit *edtNumero, QLabel *lblGerente, QLineEdit *edtGerente,
                   QLabel *lblSenha, QLineEdit *edtSenha, std::function<void()> semComando);
    ~TComandoQuadro();

    bool aprovado() const;
    void encerrarAprovacao();
    void mostrarGerente(bool visivel);
    // Leaving the manager's code, leaving his password, F3 in the code: see TAprovacaoGerente.
    void gerenteExit();
    void senhaExit();
    void pesquisarGerente();

    // The number field ready for the command just chosen, emptied first when `limpar`.
    void prepararNumero(bool limpar);
    // The number back to "000", ready to be typed over.
    void zerarNumero();
    // A number the command cannot take: `mensagem`, then the number back to "000".
    void recusar(const QString &mensagem);
    // The command needs an open row and the number has none: `mensagem`, and the approval ends.
    void semLinha(const QString &mensagem);

    // A deletion chosen: when MESA2 has rows `condicao` (the window's range of numbers) the manager's fields
    // are shown for a new approval; otherwise they stay hidden.
    void pedirGerente(const QString &condicao);
    // Enter in the number field while a deletion (`excluindo`) waits for the manager: the focus goes to the
    // manager's code and the number goes nowhere. False when the number may act.
    bool aguardarGerente(bool excluindo);
    // `pergunta` answered yes, the approval checked again at this moment, then the row with its lines goes in
    // one transaction.
    TExclusao excluir(int codigo, const QString &pergunta);

    // Keys in the manager's fields: F3 in the code searches the sellers, leaving either field by keys checks
    // it. True when the key was taken.
    bool teclaGerente(QWidget *target, QKeyEvent *event);

    static TMesaDigitada LerMesa(int codigo);
    // Order entry on an open row, `legenda` naming it.
    static void AbrirPedido(QWidget *parent, int codigo, const QString &legenda, double vlrTotal);
    // The customer search; true when a customer was chosen (his code is then in `cliente`).
    static bool PesquisarCliente(QWidget *parent, TCliente &cliente);
    // The customer register, opened from a board to check a customer.
    static void CadastrarClientes(QWidget *parent, TCliente &cliente);

private:
    QWidget *m_janela;
    QLineEdit *m_numero;
    QLabel *m_lblGerente;
    QLineEdit *m_edtGerente;
    QLabel *m_lblSenha;
    QLineEdit *m_edtSenha;
    // Owned here, not by the window: it calls back into this object and must not outlive it.
    std::unique_ptr<TAprovacaoGerente> m_aprovacao;
};
