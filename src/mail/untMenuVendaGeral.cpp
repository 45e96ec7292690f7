/*
 * Offers the printing and fiscal-note actions for one recorded sale, each handler passing on the
 * sale number in iCod_Venda. The constructor creates the buttons, lays them out through montaTela,
 * asks EmiteNFCe whether the note panel shows, and connects the clicks. The number is read only
 * when a button is pressed, so it may be set after construction but must be set before the first
 * click. The sheet is built here with TRel_Venda_laser; the other three actions open their windows
 * by name through WindowOpener.
 */
#include "untMenuVendaGeral.h"

#include "Lib.h"
#include "dberror.h"
#include "dialogs.h"
#include "inifile.h"
#include "keypreview.h"
#include "untGlobais.h"
#include "untRelVendaLaser.h"
#include "windowopener.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tmenu_venda_geral::Tmenu_venda_geral(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("menu_venda_geral"));
    setWindowTitle(QStringLiteral("Menu Geral de Venda"));
    lblTitulo = new QLabel(QStringLiteral("IMPRIMIR"), this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    pnlNfe = new QWidget(this);
    pnlNfe->setObjectName(QStringLiteral("pnlNfe"));
    btnNfe = new QPushButton(QStringLiteral("&A - Emite NFE (NFeletrônica) ou Nota Fiscal "), pnlNfe);
    btnNfe->setObjectName(QStringLiteral("btnNfe"));
    btnOperacoesNfe = new QPushButton(QStringLiteral("&C - Consultar, Cancelar ou Inutilizar NFC-e"), pnlNfe);
    btnOperacoesNfe->setObjectName(QStringLiteral("btnOperacoesNfe"));
    btnFichaVenda = new QPushButton(QStringLiteral("&A - Emitir Ficha de Venda"), this);
    btnFichaVenda->setObjectName(QStringLiteral("btnFichaVenda"));
    btnCupomParcelas = new QPushButton(QStringLiteral("&B - Emitir Cupom - Parcelas"), this);
    btnCupomParcelas->setObjectName(QStringLiteral("btnCupomParcelas"));
    bbtn_sair = new QPushButton(QStringLiteral("F1-Fechar"), this);
    bbtn_sair->setObjectName(QStringLiteral("bbtn_sair"));
    // QDialog makes its push buttons auto-default, so Enter would press one of them. With that
    // off, a focused button answers to Space, its Alt letter or the mouse, and a stray Enter
    // prints nothing.
    for (QPushButton *b : {btnNfe, btnOperacoesNfe, btnFichaVenda, btnCupomParcelas, bbtn_sair})
        b->setAutoDefault(false);
    montaTela();
    // Hidden until the company's fiscal configuration is complete and the workstation is told so.
    pnlNfe->hide();
    // Showing a child before its dialog only lifts the explicit hide, and the panel then appears
    // along with the dialog. The setting is read once here, so a change in the INI counts from the
    // next menu opened.
    if (EmiteNFCe()) pnlNfe->show();

    connect(btnNfe, &QPushButton::clicked, this, &Tmenu_venda_geral::btnNfeClick);
    connect(btnOperacoesNfe, &QPushButton::clicked, this, &Tmenu_venda_geral::btnOperacoesNfeClick);
    connect(btnFichaVenda, &QPushButton::clicked, this, &Tmenu_venda_geral::btnFichaVendaClick);
    connect(btnCupomParcelas, &QPushButton::clicked, this, &Tmenu_venda_geral::btnCupomParcelasClick);
    connect(bbtn_sair, &QPushButton::clicked, this, &QDialog::reject);
    m_teclas = new KeyPreview(this, [this](QWidget *, QKeyEvent *e) {
        if (e->key() != Qt::Key_F1) return false;
        reject();
        return true;
    });
    btnFichaVenda->setFocus();
}

// Runs after the constructor has created the widgets, because it dereferences them. A hidden
// pnlNfe takes no room in the layout, so the remaining buttons move up.
void Tmenu_venda_geral::montaTela()
{
    QFont grande = lblTitulo->font();
    grande.setPointSize(16);
    grande.setBold(true);
    lblTitulo->setFont(grande);
    lblTitulo->setAlignment(Qt::AlignCenter);
    auto *nfe = new QVBoxLayout(pnlNfe);
    // Without margins of its own, the panel's buttons line up with those placed directly in the
    // dialog.
    nfe->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : {btnNfe, btnOperacoesNfe}) {
        b->setMinimumHeight(40);
        nfe->addWidget(b);
    }
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(lblTitulo);
    raiz->addWidget(pnlNfe);
    for (QPushButton *b : {btnFichaVenda, btnCupomParcelas}) {
        b->setMinimumHeight(40);
        raiz->addWidget(b);
    }
    raiz->addStretch();
    raiz->addWidget(bbtn_sair, 0, Qt::AlignRight);
    resize(420, 240);
}

// Spaces and case do not matter: "S", "sim" and " s " enable the notes, and so does exactly "1".
// Other values, such as "N", "10" or an empty one, leave them off.
bool Tmenu_venda_geral::EmiteNFCe()
{
    const TIniFile ini(Globais::ArquivoIni());
    const QString valor = ini.readString(QStringLiteral("Fiscal"), QStringLiteral("EmiteNFCe")).trimmed();
    return valor.startsWith(u'S', Qt::CaseInsensitive) || valor == u"1";
}

// The window's result is not used, so the menu stays open afterwards, as it does for
// btnOperacoesNfeClick.
void Tmenu_venda_geral::btnNfeClick()
{
    WindowOpener::open(QStringLiteral("TNFE_0002"), this, {{QStringLiteral("iCod_Venda"), iCod_Venda}});
}

void Tmenu_venda_geral::btnOperacoesNfeClick()
{
    WindowOpener::open(QStringLiteral("TFrmOperacoesNFCe"), this,
                       {{QStringLiteral("iCod_Venda"), iCod_Venda}});
}

void Tmenu_venda_geral::btnFichaVendaClick()
{
    // Both answers act, so neither is the safe one: Enter takes the first, printing.
    const bool imprimir = dialogs().confirm(QStringLiteral("Yes-(Imprimir) No-(Mandar Como E-mail)"), QString(),
                                            Dialogs::DefaultAnswer::Yes);
    try {
        // The constructor already runs the sheet's queries, so it has to stand inside the try for
        // a database error to reach the message box.
        TRel_Venda_laser ficha(iCod_Venda);
        if (imprimir) {
            ficha.preview(this);
        } else {
            // The customer's copy goes without the logo: a lighter message.
            ficha.bLogoLigado = false;
            TauxOtr::EnviaEmailVenda(iCod_Venda, ficha.QuickRep1, teVenda);
            ficha.bLogoLigado = true;
        }
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    // Also reached after a database error has been shown, so the menu closes then too.
    accept();
}

void Tmenu_venda_geral::btnCupomParcelasClick()
{
    // The receipt closes the menu once it has printed.
    if (WindowOpener::open(QStringLiteral("TEmite_CUPOM_PARCELAS"), this,
                           {{QStringLiteral("iCod_Venda"), iCod_Venda}}) == QDialog::Accepted)
        accept();
}
