/*
 * Shows the change and delivery address of one recorded sale and prints its receipt. The
 * constructor builds the widgets and shows the current printer; the sale is read at the first
 * show, from iCod_Venda, which the opener must have set by then. The buttons and function keys
 * lead to Imprimir, which reads the printer set-up and the sale again, puts the editors' text in
 * as the address and hands the built copies to CupomVenda::Envia. The printer number is shared
 * through CheckoutGlobais, and its path is kept in Label_path. A print that succeeds closes the
 * window and the menu behind it; a failed one leaves it open for another try.
 */
#include "untEmite_CUPOM_PARCELAS.h"

#include "Lib.h"
#include "checkoutglobais.h"
#include "cupomvenda.h"
#include "dberror.h"
#include "dialogs.h"
#include "keypreview.h"
#include "receiptprinter.h"
#include "untImpressorasFD.h"
#include "untdtmBrelvin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TEmite_CUPOM_PARCELAS::TEmite_CUPOM_PARCELAS(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Emite_CUPOM_PARCELAS"));
    setWindowTitle(QStringLiteral("Cupom de Vendas(Tiket com Parcelas)"));
    // Must come first: the control pointers have no initial value, and both the key handler and
    // mostraImpressora use them.
    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *, QKeyEvent *e) {
        // Combinations with Ctrl or Alt are passed over, so Alt+F4 is not taken for F4. Shift is
        // not tested: Shift+F3 prints like F3.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        return tecla(e->key());
    });
    // The receipt starts on printer 10, whatever the checkout chose.
    CheckoutGlobais::sNrImpressora = QStringLiteral("10");
    mostraImpressora();
}

TEmite_CUPOM_PARCELAS::~TEmite_CUPOM_PARCELAS() = default;

void TEmite_CUPOM_PARCELAS::montaTela()
{
    const auto rotulo = [this](const char *nome, const QString &texto = QString()) {
        auto *l = new QLabel(texto, this);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    const auto botao = [this](const char *nome, const QString &texto) {
        auto *b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // one; here that could start a print.
        b->setAutoDefault(false);
        return b;
    };

    Label_impressora = rotulo("Label_impressora");
    Label_path = rotulo("Label_path");
    lblTroco = rotulo("lblTroco", QStringLiteral("TROCO"));
    Edit_TROCO = rotulo("Edit_TROCO");
    QFont grande = Edit_TROCO->font();
    grande.setBold(true);
    grande.setPointSize(grande.pointSize() + 6);
    Edit_TROCO->setFont(grande);
    lblTroco->setFont(grande);

    PanelEndereco = new QGroupBox(QStringLiteral("Endereço de Entrega"), this);
    PanelEndereco->setObjectName(QStringLiteral("PanelEndereco"));
    // The editors are children of the group box, so enabling or disabling PanelEndereco acts on
    // all of them at once.
    const auto editor = [this](const char *nome) {
        auto *e = new QLineEdit(PanelEndereco);
        e->setObjectName(QString::fromLatin1(nome));
        return e;
    };
    EdtClieCod = editor("EdtClieCod");
    EdtClieNome = editor("EdtClieNome");
    EdtClieEnder = editor("EdtClieEnder");
    EdtClieBairro = editor("EdtClieBairro");
    EdtClieCid = editor("EdtClieCid");
    EdtClieUF = editor("EdtClieUF");
    EdtClieCep = editor("EdtClieCep");
    EdtClieFone = editor("EdtClieFone");
    lblNomeConv = new QLabel(PanelEndereco);
    lblNomeConv->setObjectName(QStringLiteral("lblNomeConv"));
    lblObsSituacao = new QLabel(PanelEndereco);
    lblObsSituacao->setObjectName(QStringLiteral("lblObsSituacao"));
    auto *grade = new QGridLayout(PanelEndereco);
    int linha = 0;
    // Adds one row to the grid and moves `linha` on, so the order of the calls is the order on
    // screen. A lone field spans columns 1 and 2; a second field takes column 2. The third call,
    // for example, fills row 2 with the district in column 1 and the UF in column 2.
    const auto par = [&](const QString &texto, QWidget *a, QWidget *b = nullptr) {
        grade->addWidget(new QLabel(texto, PanelEndereco), linha, 0);
        grade->addWidget(a, linha, 1, 1, b ? 1 : 2);
        if (b) grade->addWidget(b, linha, 2);
        ++linha;
    };
    par(QStringLiteral("Cliente:"), EdtClieCod, EdtClieNome);
    par(QStringLiteral("Endereço:"), EdtClieEnder);
    par(QStringLiteral("Bairro / UF:"), EdtClieBairro, EdtClieUF);
    par(QStringLiteral("Cidade / CEP:"), EdtClieCid, EdtClieCep);
    par(QStringLiteral("Fone:"), EdtClieFone);
    par(QStringLiteral("Convênio:"), lblNomeConv);
    par(QStringLiteral("Observação:"), lblObsSituacao);

    btnImprimir1 = botao("btnImprimir1", QStringLiteral("F3-Imprimir 1 cópia"));
    btnImprimir2 = botao("btnImprimir2", QStringLiteral("F6-Imprimir 2 cópias"));
    btnEntrega1 = botao("btnEntrega1", QStringLiteral("F5-1 cópia p/ Entrega"));
    btnEntrega2 = botao("btnEntrega2", QStringLiteral("F7- 2 Cópias p/ Entrega"));
    btnEndereco = botao("btnEndereco", QStringLiteral("F4-Endereço"));
    btnFechar = botao("btnFechar", QStringLiteral("F1-&Fechar"));
    // Created disabled: the address is the customer's registry address and stays read-only.
    btnEndereco->setEnabled(false);
    connect(btnImprimir1, &QPushButton::clicked, this, [this] { Imprimir(1, false); });
    connect(btnImprimir2, &QPushButton::clicked, this, [this] { Imprimir(2, false); });
    connect(btnEntrega1, &QPushButton::clicked, this, [this] { Imprimir(1, true); });
    connect(btnEntrega2, &QPushButton::clicked, this, [this] { Imprimir(2, true); });
    connect(btnEndereco, &QPushButton::clicked, this, &TEmite_CUPOM_PARCELAS::btnEnderecoClick);
    // Leaving this way does not touch bImpresso, so it stays false unless a receipt was printed.
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);

    auto *raiz = new QVBoxLayout(this);
    auto *impressora = new QHBoxLayout;
    impressora->addWidget(new QLabel(QStringLiteral("Impressora:"), this));
    impressora->addWidget(Label_impressora, 1);
    impressora->addWidget(Label_path, 1);
    raiz->addLayout(impressora);
    auto *troco = new QHBoxLayout;
    troco->addStretch();
    troco->addWidget(lblTroco);
    troco->addWidget(Edit_TROCO);
    raiz->addLayout(troco);
    raiz->addWidget(PanelEndereco, 1);
    auto *botoes = new QGridLayout;
    botoes->addWidget(btnImprimir1, 0, 0);
    botoes->addWidget(btnImprimir2, 0, 1);
    botoes->addWidget(btnEntrega1, 1, 0);
    botoes->addWidget(btnEntrega2, 1, 1);
    botoes->addWidget(btnEndereco, 2, 0);
    botoes->addWidget(btnFechar, 2, 1);
    raiz->addLayout(botoes);
    const QList<QWidget *> ordem{btnImprimir1, btnImprimir2, btnEntrega1,
                                 btnEntrega2,  btnEndereco,  btnFechar};
    // Links each button to the one before it: six buttons give five pairs, from btnImprimir1 to
    // btnFechar.
    for (int i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);
    resize(620, 440);
}

// Function keys go through the buttons' own click, so a key can do no more than its button. The
// key of a disabled button does nothing but still returns true; keys not listed return false.
bool TEmite_CUPOM_PARCELAS::tecla(int key)
{
    const auto aperta = [](QPushButton *b) {
        if (b->isEnabled()) b->click();
        return true;
    };
    switch (key) {
    case Qt::Key_F1:
        return aperta(btnFechar);
    case Qt::Key_F3:
        return aperta(btnImprimir1);
    case Qt::Key_F4:
        return aperta(btnEndereco);
    case Qt::Key_F5:
        return aperta(btnEntrega1);
    case Qt::Key_F6:
        return aperta(btnImprimir2);
    case Qt::Key_F7:
        return aperta(btnEntrega2);
    case Qt::Key_F10:
        ImpressoraClick();
        return true;
    default:
        return false;
    }
}

void TEmite_CUPOM_PARCELAS::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the window is shown again; the flag keeps the sale from
    // being loaded twice and the editors from being overwritten.
    if (m_mostrado) return;
    m_mostrado = true;
    FormShow();
}

void TEmite_CUPOM_PARCELAS::FormShow()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    // Hidden until the sale has been read, so that the error paths, which return early, never show
    // an amount.
    lblTroco->hide();
    Edit_TROCO->hide();
    try {
        const CupomVenda::TDados venda = CupomVenda::LeVenda(conn, iCod_Venda);
        Edit_TROCO->setText(TValidStr::FormatTot(venda.rTroco));
        const CupomVenda::TEndereco &e = venda.Entrega;
        EdtClieCod->setText(e.sCodigo);
        EdtClieNome->setText(e.sNome);
        EdtClieEnder->setText(e.sEndereco);
        EdtClieBairro->setText(e.sBairro);
        EdtClieCid->setText(e.sCidade);
        EdtClieUF->setText(e.sUF);
        EdtClieCep->setText(e.sCep);
        EdtClieFone->setText(e.sFone);
        lblNomeConv->setText(venda.sNomeConv);
        lblObsSituacao->setText(venda.sObsSituacao);
    } catch (const EAValidacException &e) {
        // Nothing to print: say so and go back to the menu.
        dialogs().error(e.message());
        // The window stays up until the timer fires; tecla checks isEnabled, so this stops the
        // print keys as well as the mouse.
        for (QPushButton *b : {btnImprimir1, btnImprimir2, btnEntrega1, btnEntrega2})
            b->setEnabled(false);
        // This runs inside the show event. The zero timer puts the reject off until the event loop
        // is reached, when the dialog has finished showing.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    lblTroco->show();
    Edit_TROCO->show();
    PanelEndereco->setEnabled(false);
    btnImprimir1->setFocus();
}

// Label_path is more than display: Imprimir passes its text to LeImpressora. Call this after every
// change of sNrImpressora, or the receipt goes to the former printer. Both labels are cleared on
// failure, so a new name is never left beside an old path.
void TEmite_CUPOM_PARCELAS::mostraImpressora()
{
    try {
        Label_impressora->setText(TValidStr::Retorna_Impressora(CheckoutGlobais::sNrImpressora));
        Label_path->setText(TValidStr::Retorna_PathImpre(CheckoutGlobais::sNrImpressora));
    } catch (const EDatabaseError &) {
        // Without a printer table the path stays blank; printing says so when it is tried.
        Label_impressora->clear();
        Label_path->clear();
    }
}

void TEmite_CUPOM_PARCELAS::ImpressoraClick()
{
    // An empty answer leaves the printer and labels as they were. Otherwise the text is used no
    // further: mostraImpressora takes the number from CheckoutGlobais.
    if (TImpressorasFD::Escolhe(this).isEmpty()) return;
    mostraImpressora();
}

void TEmite_CUPOM_PARCELAS::btnEnderecoClick()
{
    PanelEndereco->setEnabled(true);
    EdtClieCod->setFocus();
}

bool TEmite_CUPOM_PARCELAS::Imprimir(int iCopias, bool bEntrega)
{
    iNrCopia = iCopias;
    sEntrega = bEntrega ? QStringLiteral("S") : QStringLiteral("N");
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    try {
        // Read again at the moment of printing: what the window showed may be minutes old.
        TTransaction leitura(conn);
        // Read in the same transaction as the sale, so one commit serves both.
        const TPosPrinterSettings impressora = CupomVenda::LeImpressora(conn, Label_path->text());
        CupomVenda::TDados venda = CupomVenda::LeVenda(conn, iCod_Venda);
        // Committed before anything is sent, so a slow or stopped printer does not hold the
        // transaction open.
        leitura.commit();
        // Filled by position, in the field order of TEndereco, where the UF comes before the city.
        // All eight are strings, so a swap would compile and print in the wrong place.
        venda.Entrega = {EdtClieCod->text(), EdtClieNome->text(), EdtClieEnder->text(), EdtClieBairro->text(),
                         EdtClieUF->text(),  EdtClieCid->text(),  EdtClieCep->text(),   EdtClieFone->text()};
        CupomVenda::Envia(impressora, CupomVenda::Copias(venda, iNrCopia, bEntrega));
    } catch (const EPrinterError &e) {
        dialogs().error(e.message());
        return false;
    } catch (const EAValidacException &e) {
        dialogs().error(e.message());
        return false;
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return false;
    }
    // Reached only when Envia returned without throwing. Set before accept(), so the result is in
    // place when the dialog ends.
    bImpresso = true;
    fechaMenu();
    accept();
    return true;
}

// The after-sale menu has done its work once the receipt is out; it closes when this window has.
void TEmite_CUPOM_PARCELAS::fechaMenu()
{
    // Climbs from the parent and stops at the first widget of exactly this class. The name is
    // compared as text, so renaming the menu class would still compile but leave the menu open;
    // without a match nothing is closed.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (qstrcmp(w->metaObject()->className(), "Tmenu_venda_geral") == 0) {
            // Queued, so the menu gets its close from the event loop and not while Imprimir,
            // running in its child window, still has accept() to call.
            QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
            return;
        }
    }
}
