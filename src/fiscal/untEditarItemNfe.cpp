/*
 * Edits the CST, CFOP and NCM codes of the items of one operation in a grid held in memory. The
 * first show copies the items from the database into CdsItem, and the grid, the two change-all
 * buttons and the F3 lists change that copy alone. Closing is what saves: done runs
 * FormCloseQuery, which checks the codes and then writes the items in one transaction. A failed
 * check keeps the window open. TABELA and iCod_Venda must be set before the window is shown.
 */
#include "untEditarItemNfe.h"

#include "Lib.h"
#include "dialogs.h"
#include "guarded.h"
#include "keypreview.h"
#include "tcolor.h"
#include "untConsCFOP.h"
#include "untConsCST.h"
#include "untConsNCM.h"
#include "untdtmBrelvin.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCRLF = QStringLiteral("\r\n");
constexpr int clSkyBlue = 0xF0CAA6;

// The tables whose items the editor may change, and the column that links them to their operation. Nothing
// else ever reaches the SQL text.
QString colunaLigacao(const QString &tabela)
{
    // The comparison is exact, so the name must already be trimmed and in upper case, as FormShow
    // makes it: " venditem " becomes "VENDITEM" and gives CODIGO_VENDA. An unlisted name gives an
    // empty column, which FormShow takes as a refusal.
    if (tabela == u"VENDITEM" || tabela == u"VENDITEM_DEVOLVIDAS") return QStringLiteral("CODIGO_VENDA");
    if (tabela == u"COMPITEM" || tabela == u"DEVOLVECOMPITEM") return QStringLiteral("CODIGO_COMPRA");
    if (tabela == u"TRFSAIDAITEM") return QStringLiteral("CODIGO_TRANSF");
    return QString();
}

// The items as their grid shows them: the three codes can be typed over; the rest is sky blue.
class GradeItens : public QIdentityProxyModel
{
public:
    // The proxy keeps a reference to the query besides using it as source model, because setData
    // writes by field name through it. The query must therefore stay alive as long as the grid is
    // used.
    GradeItens(TQuery &itens, QObject *parent) : QIdentityProxyModel(parent), m_itens(itens)
    {
        setSourceModel(&itens);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        if (editavel(index.column())) f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole && index.isValid() && !editavel(index.column()))
            return fromTColor(clSkyBlue);
        // The editor opens with the text the cell displays, not with the raw value.
        if (role == Qt::EditRole) return QIdentityProxyModel::data(index, Qt::DisplayRole);
        return QIdentityProxyModel::data(index, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || !editavel(index.column())) return false;
        // The longest CST, CFOP and NCM. Subtracting 3 relies on these being fields 3, 4 and 5 in
        // the order given to defineFields: for CFOP, 4 - 3 = 1 picks the limit 4, so a six-digit
        // entry keeps its first four digits. Moving a field means changing this line too.
        static const int tamanhos[] = {3, 4, 8};
        const QString texto = TValidStr::SoNumero(value.toString()).left(tamanhos[index.column() - 3]);
        // setValue writes to the current row of the query, which need not be the row being edited,
        // so the row is set first.
        m_itens.setCurrentRow(index.row());
        m_itens.setValue(m_itens.fieldNames().at(index.column()), texto);
        return true;
    }

private:
    static bool editavel(int coluna)
    {
        return coluna >= TEditaItemNFE::kColunaCST && coluna <= TEditaItemNFE::kColunaNCM;
    }
    TQuery &m_itens;
};

// Runs the pick list for the kind asked for and returns the chosen code, or nothing when the user
// cancelled or the list has no current row. The CFOP list starts at `inicial` and the NCM list
// gets it as search text; the CST list does not use it.
std::optional<QString> escolheNaLista(TEditaItemNFE::Lista lista, const QString &inicial, QWidget *pai)
{
    // Reads the code while the dialog still exists; each case below keeps its dialog on the stack
    // until this returns.
    auto leCodigo = [](TfrmConsBase &frm) -> std::optional<QString> {
        if (frm.exec() != QDialog::Accepted || frm.lista().isEmpty() || frm.lista().eof())
            return std::nullopt;
        return frm.lista().field(QStringLiteral("CODIGO")).asString().trimmed();
    };
    switch (lista) {
    case TEditaItemNFE::Lista::CST: {
        TFCons_acadCST frm(pai);
        return leCodigo(frm);
    }
    case TEditaItemNFE::Lista::CFOP: {
        TFConsCodFiscal frm(pai);
        frm.sCodigo = inicial;
        return leCodigo(frm);
    }
    case TEditaItemNFE::Lista::NCM: {
        TConsulta_NCM frm(pai);
        frm.pesquisa->EditPesquisa->setText(inicial);
        return leCodigo(frm);
    }
    }
    return std::nullopt;
}

// A CST picked from the list is read as a number: leading zeros go.
QString comoNumero(const QString &codigo)
{
    bool ok = false;
    // "060" becomes "60" and "000" becomes "0". A code that is not a number is returned trimmed
    // but otherwise unchanged.
    const qlonglong n = codigo.trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : codigo.trimmed();
}

} // namespace

TEditaItemNFE::TEditaItemNFE(QWidget *parent) : QDialog(parent), CdsItem(dtmBrelvin().ConnBrelvin)
{
    setObjectName(QStringLiteral("EditaItemNFE"));
    setWindowTitle(QStringLiteral("EDITAR CST/CFOP/NCM DO ITEM DA NFC-E"));
    // CdsItem gets its fields here and its rows from FormShow, not from a SELECT of its own. The
    // order matters: the column constants, the limits in GradeItens and the stretched column all
    // count on it.
    CdsItem.defineFields({QStringLiteral("SEQUENCIA"), QStringLiteral("CODPROD"), QStringLiteral("NOME"),
                          QStringLiteral("CST"), QStringLiteral("CFOP"), QStringLiteral("NCM")});
    CdsItem.setDisplayFormat(QStringLiteral("SEQUENCIA"), QStringLiteral("000"));
    CdsItem.setDisplayFormat(QStringLiteral("CODPROD"), QStringLiteral("00000"));
    // Both uses of F3, in the grid and in the change-all field, go through this member, so
    // replacing it changes how a code is chosen in both.
    escolheCodigo = [this](Lista lista, const QString &inicial) {
        return escolheNaLista(lista, inicial, this);
    };
    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) {
        // Combinations with Ctrl or Alt are left alone, so that Alt+F1, for example, does not
        // close and save.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        if (e->key() == Qt::Key_F1) {
            close();
            return true;
        }
        if (e->key() == Qt::Key_F3) {
            teclaF3();
            return true;
        }
        Q_UNUSED(alvo);
        return false;
    });
    m_teclas->exempt(dbgItens);
}

TEditaItemNFE::~TEditaItemNFE() = default;

void TEditaItemNFE::montaTela()
{
    auto *raiz = new QVBoxLayout(this);
    LbTabela = new QLabel(this);
    LbTabela->setObjectName(QStringLiteral("LbTabela"));
    raiz->addWidget(LbTabela);

    auto *linhaCst = new QHBoxLayout;
    linhaCst->addWidget(new QLabel(QStringLiteral("Alterar Todos CST / CSOSN para:"), this));
    EdtCstTodos = new QLineEdit(this);
    EdtCstTodos->setObjectName(QStringLiteral("EdtCstTodos"));
    EdtCstTodos->setMaxLength(3);
    TauxNumero::InstallKeyNumero(EdtCstTodos);
    linhaCst->addWidget(EdtCstTodos);
    btnAlterarCst = new QPushButton(QStringLiteral("Alterar"), this);
    btnAlterarCst->setObjectName(QStringLiteral("btnAlterarCst"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in one of the
    // fields could then press one and change every item.
    btnAlterarCst->setAutoDefault(false);
    linhaCst->addWidget(btnAlterarCst);
    LblCST = new QLabel(this);
    LblCST->setObjectName(QStringLiteral("LblCST"));
    linhaCst->addWidget(LblCST, 1);
    raiz->addLayout(linhaCst);

    auto *linhaCfop = new QHBoxLayout;
    linhaCfop->addWidget(new QLabel(QStringLiteral("Alterar Todos CFOP para:"), this));
    edtCfopTodos = new QLineEdit(this);
    edtCfopTodos->setObjectName(QStringLiteral("edtCfopTodos"));
    edtCfopTodos->setMaxLength(4);
    TauxNumero::InstallKeyNumero(edtCfopTodos);
    linhaCfop->addWidget(edtCfopTodos);
    btnAlterarCfop = new QPushButton(QStringLiteral("Alterar"), this);
    btnAlterarCfop->setObjectName(QStringLiteral("btnAlterarCfop"));
    btnAlterarCfop->setAutoDefault(false);
    linhaCfop->addWidget(btnAlterarCfop);
    linhaCfop->addStretch(1);
    raiz->addLayout(linhaCfop);

    dbgItens = new QTableView(this);
    dbgItens->setObjectName(QStringLiteral("dbgItens"));
    dbgItens->setModel(new GradeItens(CdsItem, dbgItens));
    dbgItens->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbgItens->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgItens->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                              QAbstractItemView::EditKeyPressed);
    // Section 2 is the product name, which takes the spare width. The section exists only once the
    // model is set, so this must come after setModel.
    dbgItens->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    raiz->addWidget(dbgItens, 1);

    auto *rodape = new QHBoxLayout;
    rodape->addStretch(1);
    bbtn_sair = new QPushButton(QStringLiteral("F1-Fechar"), this);
    bbtn_sair->setObjectName(QStringLiteral("bbtn_sair"));
    bbtn_sair->setAutoDefault(false);
    rodape->addWidget(bbtn_sair);
    raiz->addLayout(rodape);

    connect(btnAlterarCst, &QPushButton::clicked, this, &TEditaItemNFE::btnAlterarCstClick);
    connect(btnAlterarCfop, &QPushButton::clicked, this, &TEditaItemNFE::btnAlterarCfopClick);
    connect(bbtn_sair, &QPushButton::clicked, this, &QDialog::close);
    EdtCstTodos->installEventFilter(this);
    edtCfopTodos->installEventFilter(this);
    dbgItens->installEventFilter(this);
    resize(760, 440);
}

QString TEditaItemNFE::regime() const
{
    // Reads the tax regime from the configuration row each time it is asked. The CST lookups need
    // it, because a CST counts as valid only together with its regime. Without that row the result
    // is an empty text.
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("DFE_CRT"))
        .add(QStringLiteral("FROM CONFIG_DFE"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    return q.isEmpty() ? QString() : q.field(QStringLiteral("DFE_CRT")).asString();
}

QString TEditaItemNFE::linkLinha() const
{
    // The column comes from the fixed list above, and the operation's number stays a parameter:
    // whoever uses this line must set CODIGO. It is meaningful only after FormShow has accepted
    // TABELA.
    return QStringLiteral("Where ") + colunaLigacao(TABELA) + QStringLiteral(" = :CODIGO");
}

void TEditaItemNFE::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_mostrado) return;
    m_mostrado = true;
    // The lambda drops FormShow's own result, so m_carregou is what tells a refused load apart
    // from a good one. The delayed close calls QDialog::done directly and so goes past the
    // override that would check and save.
    if (!guarded([this] { FormShow(); }) || !m_carregou) {
        // Closed once the window is up: nothing was loaded, so nothing is checked.
        QTimer::singleShot(0, this, [this] { QDialog::done(QDialog::Rejected); });
        return;
    }
    dbgItens->setFocus();
}

bool TEditaItemNFE::FormShow()
{
    // Cleared first and set again only at the end, so that leaving early in any way counts as not
    // loaded and FormCloseQuery then writes nothing.
    m_carregou = false;
    TABELA = TABELA.trimmed().toUpper();
    LbTabela->setText(TABELA);
    CdsItem.emptyTable();
    if (colunaLigacao(TABELA).isEmpty()) {
        dialogs().error(QStringLiteral("Nome da TABELA Invalida"));
        return false;
    }
    TQuery q(dtmBrelvin().ConnBrelvin);
    // The left join keeps items whose product row is gone. The test for Null is needed because in
    // SQL a comparison with Null is not true, and those items would otherwise drop out. The NCM
    // comes from the product, the CST and CFOP from the item itself.
    q.add(QStringLiteral("Select"))
        .add(QStringLiteral("t.SEQ_PRODUTO,t.COD_PRODUTO,p.NOME,t.COD_STRIB,t.CFOP,p.REFERENCIA5"))
        .add(QStringLiteral("From ") + TABELA + QStringLiteral(" t"))
        .add(QStringLiteral("Left Join ACADPROD p On p.CODIGO = t.COD_PRODUTO"))
        .add(linkLinha())
        .add(QStringLiteral("And (p.TIPO_PRODUTO <> 'S' Or p.TIPO_PRODUTO is Null)"))
        .add(QStringLiteral("Order By t.COD_PRODUTO,t.SEQ_PRODUTO"));
    q.setParam(QStringLiteral("CODIGO"), iCod_Venda);
    q.open();
    if (q.isEmpty()) {
        dialogs().error(QStringLiteral("Não Foi Possivel Carregar o(s) Item(s) da TABELA: ") + TABELA +
                        kCRLF + QStringLiteral("CODIGO: ") + QString::number(iCod_Venda));
        return false;
    }
    // From here on the window works on this copy; the database is not changed until the closing
    // check has passed.
    for (q.first(); !q.eof(); q.next())
        CdsItem.appendRecord({q.field(QStringLiteral("SEQ_PRODUTO")).asInteger(),
                              q.field(QStringLiteral("COD_PRODUTO")).asInteger(),
                              q.field(QStringLiteral("NOME")).asString(),
                              q.field(QStringLiteral("COD_STRIB")).asString().trimmed(),
                              q.field(QStringLiteral("CFOP")).asString().trimmed(),
                              q.field(QStringLiteral("REFERENCIA5")).asString().trimmed()});
    CdsItem.setCurrentRow(0);
    dbgItens->setCurrentIndex(dbgItens->model()->index(0, kColunaCST));
    m_carregou = true;
    return true;
}

void TEditaItemNFE::btnAlterarCstClick()
{
    const QString cst = EdtCstTodos->text().trimmed();
    if (cst.isEmpty()) return;
    // Setting a value needs the row to be current, so the loop walks the current row down to the
    // last item. The code typed here is not checked against the table at this point;
    // FormCloseQuery does that for each item.
    for (int i = 0; i < CdsItem.recordCount(); ++i) {
        CdsItem.setCurrentRow(i);
        CdsItem.setValue(QStringLiteral("CST"), cst);
    }
}

void TEditaItemNFE::btnAlterarCfopClick()
{
    const QString cfop = edtCfopTodos->text().trimmed();
    // An empty field means no change, so the button cannot blank the CFOP of the items.
    if (cfop.isEmpty()) return;
    for (int i = 0; i < CdsItem.recordCount(); ++i) {
        CdsItem.setCurrentRow(i);
        CdsItem.setValue(QStringLiteral("CFOP"), cfop);
    }
}

// Looks the typed CST up for the configured regime and shows its description beside the field. An
// empty field passes, since the change-all CST is optional. An unknown code clears the
// description, warns and takes the focus back.
bool TEditaItemNFE::EdtCstTodosExit()
{
    const QString cst = EdtCstTodos->text().trimmed();
    if (cst.isEmpty()) return true;
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Select DESCRICAO"))
        .add(QStringLiteral("From ACADCST"))
        .add(QStringLiteral("Where CODIGO=:CODIG And REGIME=:REGIM"));
    q.setParam(QStringLiteral("CODIG"), cst);
    q.setParam(QStringLiteral("REGIM"), regime());
    q.open();
    LblCST->setText(q.isEmpty() ? QString() : q.field(QStringLiteral("DESCRICAO")).asString());
    if (q.isEmpty()) {
        dialogs().warning(QStringLiteral("CST Invalido"));
        EdtCstTodos->setFocus();
        return false;
    }
    return true;
}

bool TEditaItemNFE::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == EdtCstTodos || watched == edtCfopTodos)) {
        // The check waits on a zero timer until the focus change is complete, because it may open
        // a warning and move the focus back itself, which would interfere with a change still
        // under way.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only the user moving on: not a message box or another window taking the focus.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible())
            QTimer::singleShot(0, this, [this] { guarded([this] { EdtCstTodosExit(); }); });
    } else if (event->type() == QEvent::FocusIn && watched == dbgItens) {
        // Entering the grid puts the cursor on the CST of the row it was on, or of the first row
        // when there was none.
        const QModelIndex atual = dbgItens->currentIndex();
        dbgItens->setCurrentIndex(dbgItens->model()->index(atual.isValid() ? atual.row() : 0, kColunaCST));
    }
    return QDialog::eventFilter(watched, event);
}

void TEditaItemNFE::pick(Lista lista, int coluna)
{
    const QModelIndex atual = dbgItens->currentIndex();
    if (!atual.isValid() || CdsItem.isEmpty()) return;
    // The bulk buttons and the closing check move the query's current row on their own, so it is
    // brought back to the grid's row before the field is read.
    CdsItem.setCurrentRow(atual.row());
    const QString campo = CdsItem.fieldNames().at(coluna);
    const std::optional<QString> escolhido = escolheCodigo(lista, CdsItem.field(campo).asString().trimmed());
    if (!escolhido) return;
    // The list ran its own event loop in the meantime, so the row is set again from the index
    // taken before it opened.
    CdsItem.setCurrentRow(atual.row());
    // Only the CST is turned into a number. An NCM can begin with a zero that belongs to it:
    // "01012100" would otherwise shrink to seven digits and no longer match its row in the table.
    CdsItem.setValue(campo, lista == Lista::CST ? comoNumero(*escolhido) : *escolhido);
}

void TEditaItemNFE::teclaF3()
{
    // F3 depends on where the focus is: in the change-all CST field it fills that field, in the
    // grid it fills the current cell if that is one of the three codes, and elsewhere it does
    // nothing.
    QWidget *foco = focusWidget();
    if (foco == EdtCstTodos) {
        if (const std::optional<QString> escolhido = escolheCodigo(Lista::CST, EdtCstTodos->text()))
            EdtCstTodos->setText(comoNumero(*escolhido));
        return;
    }
    if (foco != dbgItens) return;
    switch (dbgItens->currentIndex().column()) {
    case kColunaCST:
        pick(Lista::CST, kColunaCST);
        break;
    case kColunaCFOP:
        pick(Lista::CFOP, kColunaCFOP);
        break;
    case kColunaNCM:
        pick(Lista::NCM, kColunaNCM);
        break;
    default:
        break;
    }
}

// Returns true when the window may close, having saved the items on the way. The codes of the
// whole list are checked first, and writing starts only when none was refused. Errors in the
// database calls leave as exceptions, which done handles.
bool TEditaItemNFE::FormCloseQuery()
{
    if (!m_carregou) return true;
    const QString sRegime = regime();
    TQuery cst(dtmBrelvin().ConnBrelvin);
    cst.add(QStringLiteral("Select CODIGO"))
        .add(QStringLiteral("From ACADCST"))
        .add(QStringLiteral("Where CODIGO=:CODIG And REGIME=:REGIM"));
    TQuery cfop(dtmBrelvin().ConnBrelvin);
    cfop.add(QStringLiteral("Select CODIGO"))
        .add(QStringLiteral("From ACADCFOP"))
        .add(QStringLiteral("Where CODIGO=:CODIG"));
    TQuery ncm(dtmBrelvin().ConnBrelvin);
    ncm.add(QStringLiteral("Select CODIGO"))
        .add(QStringLiteral("From NCM"))
        .add(QStringLiteral("Where CODIGO=:CODIG"));
    QString erros;
    // The messages are gathered over the whole list, so the user sees the problems together: one
    // item with a wrong CST and a wrong NCM gives two lines. The three queries are prepared once
    // and opened again with new parameters for each item.
    for (int i = 0; i < CdsItem.recordCount(); ++i) {
        CdsItem.setCurrentRow(i);
        const QString prod = CdsItem.field(QStringLiteral("CODPROD")).asString();
        cst.setParam(QStringLiteral("CODIG"), CdsItem.field(QStringLiteral("CST")).asString());
        cst.setParam(QStringLiteral("REGIM"), sRegime);
        cst.open();
        if (cst.isEmpty()) erros += QStringLiteral("CST Invalido Prod:") + prod + kCRLF;
        cfop.setParam(QStringLiteral("CODIG"), CdsItem.field(QStringLiteral("CFOP")).asString());
        cfop.open();
        if (cfop.isEmpty()) erros += QStringLiteral("CFOP Invalido Prod:") + prod + kCRLF;
        ncm.setParam(QStringLiteral("CODIG"), CdsItem.field(QStringLiteral("NCM")).asString());
        ncm.open();
        if (ncm.isEmpty()) erros += QStringLiteral("NCM Invalido Prod:") + prod + kCRLF;
    }
    if (!erros.isEmpty()) {
        dialogs().error(erros);
        dbgItens->setFocus();
        return false;
    }

    TTransaction tr(dtmBrelvin().ConnBrelvin);
    TQuery prod(dtmBrelvin().ConnBrelvin);
    // The NCM is stored on the product, so the change reaches beyond this operation. When a
    // product appears in several items, the last one written stays: with sequences 1 and 4 of the
    // same product, the NCM of sequence 4 wins, as the items were loaded in that order.
    prod.add(QStringLiteral("Update ACADPROD Set"))
        .add(QStringLiteral("REFERENCIA5=:NCM"))
        .add(QStringLiteral("Where CODIGO=:CODIG"));
    TQuery item(dtmBrelvin().ConnBrelvin);
    item.add(QStringLiteral("Update ") + TABELA + QStringLiteral(" Set"))
        .add(QStringLiteral("COD_STRIB=:CST,CFOP=:CFOP"))
        .add(linkLinha())
        .add(QStringLiteral("And SEQ_PRODUTO=:SEQ_PRODUT"));
    for (int i = 0; i < CdsItem.recordCount(); ++i) {
        CdsItem.setCurrentRow(i);
        prod.setParam(QStringLiteral("NCM"), CdsItem.field(QStringLiteral("NCM")).asString());
        prod.setParam(QStringLiteral("CODIG"), CdsItem.field(QStringLiteral("CODPROD")).asInteger());
        // The number of rows changed is not looked at here, because the load also admits items
        // whose product no longer exists.
        prod.execSql();
        item.setParam(QStringLiteral("CST"), CdsItem.field(QStringLiteral("CST")).asString());
        item.setParam(QStringLiteral("CFOP"), CdsItem.field(QStringLiteral("CFOP")).asString());
        // This parameter belongs to the line added by linkLinha. Together with the sequence it
        // limits the update to the one item of this operation.
        item.setParam(QStringLiteral("CODIGO"), iCod_Venda);
        item.setParam(QStringLiteral("SEQ_PRODUT"), CdsItem.field(QStringLiteral("SEQUENCIA")).asInteger());
        // Another workstation may have removed the item meanwhile: then nothing is written at all.
        if (item.execSql() == 0)
            throw EAValidacException(
                QStringLiteral("O item ") + CdsItem.field(QStringLiteral("SEQUENCIA")).displayText() +
                QStringLiteral(" (Prod:") + CdsItem.field(QStringLiteral("CODPROD")).asString() +
                QStringLiteral(") não existe mais na TABELA ") + TABELA +
                QStringLiteral(": nada foi gravado"));
    }
    // Reached only after the loop has written the last item; an exception in the loop skips it.
    tr.commit();
    return true;
}

// QDialog sends close, Esc, accept and reject through here, so each of these saves the items
// first; the window has no way to discard the edits once they were loaded.
void TEditaItemNFE::done(int r)
{
    bool pode = false;
    // `pode` turns true only when FormCloseQuery itself returned true, so a refused check and a
    // failed save both leave the window open with the edits still in the grid.
    if (!guarded([&] { pode = FormCloseQuery(); }) || !pode) return;
    QDialog::done(r);
}
