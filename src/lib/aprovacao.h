#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

// A manager's approval of a protected command (deleting a table, a delivery): the code typed in the manager
// field must be a seller whose TIPO_VENDEDOR is "G", and the password typed must be that seller's own. The
// fields are checked whenever the focus leaves them, by keys or by the mouse, and the command asks again
// with confirmar() at the moment it acts, so that no way of moving between the fields lets a waiter's code
// or password through. One object per window, over that window's own fields.
class TAprovacaoGerente : public QObject
{
public:
    // `edtNumero`: where the focus goes once the approval is granted. `abandonar`: what the window does when
    // the user gives up after a code that is not a manager's (hide the fields, drop the command, focus the
    // number).
    TAprovacaoGerente(QLineEdit *edtGerente, QLineEdit *edtSenha, QLineEdit *edtNumero,
                      std::function<void()> abandonar, QObject *parent = nullptr);

    // The window showed the fields for a new command: both emptied, the code focused, nothing approved.
    void iniciar();
    // The command ended or another one was chosen: the approval is withdrawn and the fields check nothing.
    void encerrar();
    bool ativa() const { return m_ativa; }
    bool aprovado() const { return m_ativa && m_aprovado; }

    // Leaving the code field: a manager's code moves on to the password; anything else is refused with the
    // choice of giving up.
    void gerenteExit();
    // Leaving the password field: the approval is granted when the code is a manager's and the password his.
    void senhaExit();
    // Right before the protected command writes: the code and password now in the fields must still be a
    // manager's. Otherwise the same messages as the fields, the approval withdrawn, and false.
    bool confirmar();
    // F3 in the code field: the waiter search, whose chosen seller's code goes into the field; a seller who is
    // no manager is said so at once.
    void pesquisarGerente(QWidget *parent);

    static bool EhGerente(int codigo);
    static bool SenhaDoGerente(int codigo, const QString &senha);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int codigoDigitado() const;
    void verificarDepois(QLineEdit *campo);

    QPointer<QLineEdit> m_gerente;
    QPointer<QLineEdit> m_senha;
    QPointer<QLineEdit> m_numero;
    std::function<void()> m_abandonar;
    // A field entered since its last check: leaving it must check it.
    QHash<QObject *, bool> m_pendente;
    bool m_ativa = false;
    bool m_aprovado = false;
    bool m_checando = false;
};
