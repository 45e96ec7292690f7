/*
 * Lists neighbourhoods from one fixed query that the search object opens through a callback, and
 * lets the user register new ones without leaving the list. The registration runs as a modal
 * dialog; a save reports its code through aoGravar, which turns the search to that code. When the
 * dialog ends the search is run again.
 */
#include "untfrmConsBairro.h"

#include "calculadora.h"
#include "untCadBairro.h"
#include "untdtmBrelvin.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

TfrmConsBairro::TfrmConsBairro(QWidget *parent) : TfrmConsBase(parent), QryBairro(dtmBrelvin().ConnBrelvin)
{
    setWindowTitle(QStringLiteral("Consulta de Bairros"));
    btnCadastro = new QPushButton(QStringLiteral("F10 - Cadastro de Bairros"), this);
    btnCadastro->setObjectName(QStringLiteral("btnCadastro"));
    connect(btnCadastro, &QPushButton::clicked, this, &TfrmConsBairro::btnCadastroClick);

    QryBairro.add(QStringLiteral("SELECT CODIGO,DESCRICAO,VALOR_TAXA FROM ACADATIV"));
    QryBairro.setDisplayFormat(QStringLiteral("CODIGO"), QStringLiteral("00000"));
    QryBairro.setDisplayFormat(QStringLiteral("VALOR_TAXA"), QStringLiteral(",##0.00"));
    auto *p = new TPesquisa(this, QStringLiteral("RgpPesqVend"),
                            {
                                {Qt::Key_F4, QStringLiteral("F4 - Codigo"), QStringLiteral("Codigo"),
                                 QStringLiteral("CODIGO"), true, 0},
                                {Qt::Key_F5, QStringLiteral("F5 - Descricao"), QStringLiteral("Descricao"),
                                 QStringLiteral("DESCRICAO"), false, 0},
                            },
                            TPesquisa::Localiza);
    p->setReler([this] { QryBairro.open(); });
    p->setColunasGrid({QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), QStringLiteral("VALOR_TAXA")});
    inicializa(p, 1);
    p->pesquisa();
}

void TfrmConsBairro::montaBotoes(QHBoxLayout *botoes)
{
    botoes->addWidget(btnCadastro);
}

void TfrmConsBairro::pesquisaCodigo(int codigo)
{
    // The column goes first, so that the number set next is searched as a code and not as a
    // description.
    pesquisa->escolheColunaPorCampo(QStringLiteral("CODIGO"));
    pesquisa->EditPesquisa->setText(QString::number(codigo));
}

void TfrmConsBairro::btnCadastroClick()
{
    TfrmCadBairro cadastro(this);
    // The callback holds this window's pointer, which is sound because the dialog is local and
    // exec() returns before the window can go on.
    cadastro.aoGravar = [this](int codigo) { pesquisaCodigo(codigo); };
    cadastro.exec();
    // Runs whether or not anything was saved, so that the list does not depend on the callback to
    // be read again.
    pesquisa->pesquisa();
    activateWindow();
    pesquisa->EditPesquisa->setFocus();
}

bool TfrmConsBairro::teclaExtra(QKeyEvent *evento)
{
    if (evento->key() == Qt::Key_F10) {
        btnCadastroClick();
        return true;
    }
    // Plain F5 falls through to false, since it is the key of the Descricao column; only with Alt
    // does it open the calculator.
    if (evento->key() == Qt::Key_F5 && evento->modifiers() & Qt::AltModifier) {
        IniciaCalculadora();
        return true;
    }
    return false;
}
