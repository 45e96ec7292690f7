/*
 * Keeps the neighbourhoods of ACADATIV and their delivery fees, with a list page and a form page.
 * sIE links the two: including and editing set it, saving chooses insert or update by it, and
 * saving, deleting or cancelling clears it on the way back to the list. The fee goes through the
 * same conversion when its field is left and again when the form is saved. A saved code is kept in
 * iUltimoGravado and told to aoGravar, so that the window's opener can use it.
 */
#include "untCadBairro.h"

#include "Lib.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "keypreview.h"
#include "untConsBase.h"
#include "untdtmBrelvin.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

TfrmCadBairro::TfrmCadBairro(QWidget *parent)
    : TfrmCadBase(parent), Qry(dtmBrelvin().ConnBrelvin), QryBairro(dtmBrelvin().ConnBrelvin)
{
    setWindowTitle(QStringLiteral("Cadastro de Bairros Para TAXA de Entrega"));
    QryBairro.add(QStringLiteral("SELECT CODIGO,DESCRICAO,VALOR_TAXA,FLAG_DELETA FROM ACADATIV"));
    QryBairro.setDisplayFormat(QStringLiteral("VALOR_TAXA"), QStringLiteral(",##0.00"));

    const auto edit = [this](const char *nome) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nome));
        return e;
    };
    edtCodigo = edit("edtCodigo");
    // The user never types the code: gravaInclusao takes it from the counter, and editing shows
    // the one already registered.
    edtCodigo->setReadOnly(true);
    edtCodigo->setFocusPolicy(Qt::NoFocus);
    edtNome = edit("edtNome");
    edtNome->setMaxLength(60);
    ForcaMaiusculas(edtNome);
    edtVlrTaxa = edit("edtVlrTaxa");
    TauxNumero::InstallValorDigitado(edtVlrTaxa);
    // The filter brings the field's loss of focus to eventFilter, which runs the fee check.
    edtVlrTaxa->installEventFilter(this);

    pesquisa = new TPesquisa(this, QStringLiteral("RgpPesqVend"),
                             {
                                 {Qt::Key_F4, QStringLiteral("F4 - Codigo"), QStringLiteral("Codigo"),
                                  QStringLiteral("CODIGO"), true, 0},
                                 {Qt::Key_F5, QStringLiteral("F5 - Descricao"), QStringLiteral("Descricao"),
                                  QStringLiteral("DESCRICAO"), false, 0},
                             },
                             TPesquisa::Localiza);
    pesquisa->setQuery(&QryBairro);
    // The search runs this whenever it needs the rows afresh; the SQL text set above stays the
    // same.
    pesquisa->setReler([this] { QryBairro.open(); });
    pesquisa->setColunasGrid(
        {QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), QStringLiteral("VALOR_TAXA")});

    ligaComandos();

    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) { return FormKeyDown(alvo, e); });
    pesquisa->escolheColuna(1);
    pesquisa->pesquisa();
    // There is nothing to delete until btnEditarClick loads a row.
    btnExcluir->setEnabled(false);
}

void TfrmCadBairro::montaTela()
{
    auto *form = new QWidget;
    auto *layForm = new QVBoxLayout(form);
    auto *campos = new QFormLayout;
    campos->addRow(QStringLiteral("Código"), edtCodigo);
    campos->addRow(QStringLiteral("Bairro"), edtNome);
    campos->addRow(QStringLiteral("Valor da Taxa"), edtVlrTaxa);
    layForm->addLayout(campos);
    layForm->addLayout(acoesFormulario());
    layForm->addStretch();

    montaPaginas(paginaLista(), form, 640, 480);

    // The two pages have separate Tab chains: search box to grid on the list, and name, fee and
    // buttons on the form. The code field is in neither, as it takes no focus.
    QWidget::setTabOrder(pesquisa->EditPesquisa, pesquisa->dbgConsulta);
    QWidget::setTabOrder(edtNome, edtVlrTaxa);
    QWidget::setTabOrder(edtVlrTaxa, btnGravar);
    QWidget::setTabOrder(btnGravar, btnCancelar);
    QWidget::setTabOrder(btnCancelar, btnExcluir);
}

// Returning true means the key has been dealt with. The command keys come first and work on both
// pages; everything after the page test belongs to the list, so the form's other keys keep their
// normal effect.
bool TfrmCadBairro::FormKeyDown(QWidget *alvo, QKeyEvent *evento)
{
    const int tecla = evento->key();
    if (teclaComando(tecla)) return true;
    if (Paginas->currentIndex() != kLista) return false;
    // Left and Right keep their usual meaning in this grid; only the pick lists use them to move rows.
    if (alvo == pesquisa->dbgConsulta && (tecla == Qt::Key_Left || tecla == Qt::Key_Right)) return false;
    if (pesquisa->trataTecla(alvo, evento)) return true;
    // Esc in the grid goes one control back. Left to QDialog, it would close the window.
    if (alvo == pesquisa->dbgConsulta && tecla == Qt::Key_Escape) {
        focusPreviousChild();
        return true;
    }
    return false;
}

bool TfrmCadBairro::eventFilter(QObject *watched, QEvent *event)
{
    // The check is limited to a visible window showing the form page. The event is still passed on
    // afterwards, so the field handles its own loss of focus as usual.
    if (watched == edtVlrTaxa && event->type() == QEvent::FocusOut &&
        Paginas->currentIndex() == kFormulario && isVisible()) {
        const auto razao = static_cast<QFocusEvent *>(event)->reason();
        // Another window coming up (a message, a menu) is not leaving the field.
        if (razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason) edtVlrTaxaExit();
    }
    return QDialog::eventFilter(watched, event);
}

// The form starts empty with sIE at "I", which makes btnGravarClick insert a row; the code appears
// only after the insert succeeds.
void TfrmCadBairro::btnIncluirClick()
{
    Paginas->setCurrentIndex(kFormulario);
    edtCodigo->clear();
    edtNome->clear();
    edtVlrTaxa->clear();
    sIE = QStringLiteral("I");
    Bairro.Clear();
    btnExcluir->setEnabled(false);
    edtNome->setFocus();
}

void TfrmCadBairro::btnEditarClick()
{
    // An empty list has no current row to read, so the edit stops before touching the form.
    if (!pesquisa->temLinha()) {
        dialogs().warning(QStringLiteral("Nenhum BAIRRO selecionado"));
        Paginas->setCurrentIndex(kLista);
        return;
    }
    sIE = QStringLiteral("E");
    // The code is copied because saving and deleting use Bairro.iBairro as their key, whatever row
    // the list stands on by then.
    Bairro.iBairro = QryBairro.field(QStringLiteral("CODIGO")).asInteger();
    sCodigo = QString::number(Bairro.iBairro);
    edtCodigo->setText(sCodigo);
    edtNome->setText(QryBairro.field(QStringLiteral("DESCRICAO")).asString());
    edtVlrTaxa->setText(
        FormatFloat(QStringLiteral(",##0.00"), QryBairro.field(QStringLiteral("VALOR_TAXA")).asFloat()));
    Paginas->setCurrentIndex(kFormulario);
    btnExcluir->setEnabled(true);
    edtNome->setFocus();
}

// The fee as typed, rounded to cents; what it cannot hold is refused with its reason in `motivo`.
static double taxaDigitada(const QLineEdit *e, QString &motivo)
{
    // A result of 0 may be a real fee or a refused text, so callers must look at `motivo` first;
    // it is empty when the fee was accepted. A typed 2.349 comes back as 2.35.
    double v = 0;
    if (!TauxNumero::LeValorDigitado(e->text(), TauxNumero::kCasasValor, TauxNumero::kInteirosValor, v,
                                     &motivo))
        return 0;
    return TauxNumero::RoundABNT(v, 2, 0.00001);
}

void TfrmCadBairro::edtVlrTaxaExit()
{
    QString motivo;
    const double valor = taxaDigitada(edtVlrTaxa, motivo);
    // Only a text that could be read is rewritten in the standard format; a refused one stays as
    // typed for the user to correct.
    if (motivo.isEmpty()) edtVlrTaxa->setText(TValidStr::FormatTot(valor));
    // A negative fee converts without a reason in `motivo`, so it is tested apart and gets the
    // general message.
    if (!motivo.isEmpty() || valor < 0) {
        dialogs().warning(motivo.isEmpty() ? QStringLiteral("Valor da Taxa Invalido") : motivo);
        // Focus is still on its way to the next control: send it back once it has arrived.
        QTimer::singleShot(0, edtVlrTaxa, [this] { edtVlrTaxa->setFocus(); });
    }
}

void TfrmCadBairro::btnGravarClick()
{
    // The name is checked trimmed, so spaces alone do not count. The first failed check ends the
    // save with the form and sIE untouched, and the user can correct and save again.
    if (edtNome->text().trimmed().isEmpty()) {
        dialogs().warning(QStringLiteral("Obrigatorio preencher o BAIRRO"));
        edtNome->setFocus();
        return;
    }
    // The fee is checked again here: a click on "Gravar" also arrives after a refused fee.
    QString motivo;
    const double taxa = taxaDigitada(edtVlrTaxa, motivo);
    if (!motivo.isEmpty() || taxa < 0) {
        dialogs().warning(motivo.isEmpty() ? QStringLiteral("Valor da Taxa Invalido") : motivo);
        edtVlrTaxa->setFocus();
        return;
    }
    if (sIE == QLatin1String("I")) {
        // A failed write returns before sIE is cleared, so the form stays in the same mode for
        // another try.
        if (!gravaInclusao(taxa)) return;
        dialogs().information(QStringLiteral("Bairro Gravado com o Codigo Nr:  \n") +
                              QString::number(Bairro.iBairro));
    } else if (sIE == QLatin1String("E")) {
        if (!gravaAlteracao(taxa)) return;
        dialogs().information(QStringLiteral("Bairro Alterado com o Codigo Nr:  \n") +
                              QString::number(Bairro.iBairro));
    } else {
        return;
    }
    iUltimoGravado = Bairro.iBairro;
    // With sIE empty, another save request finds no mode and does nothing.
    sIE.clear();
    voltaLista(Bairro.iBairro);
}

// The code and the row are obtained in the same transaction, so when the insert fails the rollback
// covers the counter as well.
bool TfrmCadBairro::gravaInclusao(double taxa)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    TTransaction tr(conn);
    int codigo = 0;
    try {
        // The catch below is wider than the one for the insert because this routine reports
        // failure with EAValidacException rather than EDatabaseError.
        codigo = TauxNumero::Procura_Lancto_FD(QStringLiteral("TPV"), QStringLiteral("Tipo de atividade"),
                                               QStringLiteral("CODIGO"), QStringLiteral("ACADATIV"));
    } catch (const std::exception &) {
        conn.rollbackIfOpen();
        dialogs().warning(QStringLiteral("Erro(001) ao Encontrar CODIGO do BAIRRO"));
        return false;
    }
    try {
        Qry.clearSql();
        Qry.add(QStringLiteral("INSERT INTO ACADATIV"))
            .add(QStringLiteral("(CODIGO,DESCRICAO,VALOR_TAXA)"))
            .add(QStringLiteral("VALUES"))
            .add(QStringLiteral("(:CODIG,:DESCRICA,:VALOR_TAX)"));
        Qry.setParam(QStringLiteral("CODIG"), codigo);
        Qry.setParam(QStringLiteral("DESCRICA"), edtNome->text());
        Qry.setParam(QStringLiteral("VALOR_TAX"), taxa);
        Qry.execSql();
        tr.commit();
        // A screen further up may have left a transaction open: the new neighbourhood must not wait for it.
        conn.commitIfOpen();
    } catch (const EDatabaseError &) {
        conn.rollbackIfOpen();
        dialogs().warning(QStringLiteral("Erro(001) ao INCLUIR BAIRRO"));
        return false;
    }
    // The window takes the new code only after the commit, so a failed insert never shows or
    // announces a code that was not stored.
    Bairro.iBairro = codigo;
    sCodigo = QString::number(codigo);
    edtCodigo->setText(sCodigo);
    // The callback is optional, and calling an empty std::function would throw.
    if (aoGravar) aoGravar(codigo);
    return true;
}

// Returns true only after the commit. An update that touched no row is raised as a database error
// on purpose, so it shares the rollback and the message of a real failure.
bool TfrmCadBairro::gravaAlteracao(double taxa)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    try {
        TTransaction tr(conn);
        Qry.clearSql();
        Qry.add(QStringLiteral("UPDATE ACADATIV SET"))
            .add(QStringLiteral("DESCRICAO=:DESCRICA,VALOR_TAXA=:VALOR_TAX"))
            .add(QStringLiteral("WHERE CODIGO=:CODIG"));
        Qry.setParam(QStringLiteral("DESCRICA"), edtNome->text());
        Qry.setParam(QStringLiteral("VALOR_TAX"), taxa);
        Qry.setParam(QStringLiteral("CODIG"), Bairro.iBairro);
        // A neighbourhood deleted meanwhile by another workstation was not saved: say so.
        if (Qry.execSql() == 0) throw EDatabaseError(QStringLiteral("ACADATIV %1").arg(Bairro.iBairro), 0);
        tr.commit();
        conn.commitIfOpen();
    } catch (const EDatabaseError &) {
        conn.rollbackIfOpen();
        dialogs().warning(QStringLiteral("Erro(001) ao EDITAR BAIRRO"));
        return false;
    }
    if (aoGravar) aoGravar(Bairro.iBairro);
    return true;
}

void TfrmCadBairro::btnExcluirClick()
{
    if (sIE != QLatin1String("E")) return;
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    try {
        // The flag is read again: a customer saved meanwhile elsewhere may have put the neighbourhood in use.
        Qry.clearSql();
        Qry.add(QStringLiteral("SELECT FLAG_DELETA FROM ACADATIV"))
            .add(QStringLiteral("WHERE CODIGO=:CODIG"));
        Qry.setParam(QStringLiteral("CODIG"), Bairro.iBairro);
        Qry.open();
        // "N" refuses the deletion before the user is asked anything; any other value leads to the
        // confirmation.
        if (Qry.field(QStringLiteral("FLAG_DELETA")).asString() == QLatin1String("N")) {
            dialogs().warning(QStringLiteral("O Registro Não pode ser Excluído"));
        } else if (dialogs().confirm(QStringLiteral("Confirma exclusão do Bairro ?"))) {
            apagaSeLivre(Qry, QStringLiteral("ACADATIV"), Bairro.iBairro);
        }
    } catch (const EDatabaseError &e) {
        conn.rollbackIfOpen();
        dialogs().error(e.message());
    }
    // Refused, declined, failed or done, the deletion ends on the list; 0 is passed because there
    // is no saved row to return to.
    sIE.clear();
    voltaLista(0);
}

void TfrmCadBairro::btnCancelarClick()
{
    sIE.clear();
    // Nothing was written, so the list is not read again.
    Paginas->setCurrentIndex(kLista);
    pesquisa->EditPesquisa->setFocus();
}
