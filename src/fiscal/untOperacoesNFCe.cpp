/*
 * Runs a dialog that finds one row of NOTA_FISCAL and lets the operator query it at SEFAZ, cancel
 * it or void its number. A search by key, note number or sale ends in one loader, which copies the
 * row into member fields, fills the labels and enables the operations that the row's situation
 * allows. The operation handlers work from those fields without checking the situation again, so
 * the button states are the gate. After an operation the row is read again, which brings the
 * labels, fields and buttons back in line with the table.
 */
#include "untOperacoesNFCe.h"

#include "Lib.h"
#include "dbquery.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "guarded.h"
#include "keypreview.h"
#include "untNFE_0002.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The three ways to find a note; nothing typed reaches the SQL text but the value.
const QString kPorChave = QStringLiteral("CHAVE_NFE=:VALOR");
// Only this filter restricts the type. A key or a sale can also bring a row whose TIPO_NFE is not
// 5, which is then shown with the suffix " (NF-e)".
const QString kPorNumero = QStringLiteral("TIPO_NFE='5' And CODIGO_NF=:VALOR");
const QString kPorVenda = QStringLiteral("CODIGO_VENDA=:VALOR");

QLabel *rotulo(const QString &texto, QWidget *pai)
{
    auto *l = new QLabel(texto, pai);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The text can be selected with the mouse, so the operator can copy a key or a return message out
// of the window. The parent widget owns the label.
QLabel *valor(const char *nome, QWidget *pai)
{
    auto *l = new QLabel(pai);
    l->setObjectName(QString::fromLatin1(nome));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

TFrmOperacoesNFCe::TFrmOperacoesNFCe(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmOperacoesNFCe"));
    setWindowTitle(QStringLiteral("Operações da NFC-e"));
    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *, QKeyEvent *e) {
        // Ctrl and Alt combinations are left alone, so Ctrl+F6 does not start a cancellation.
        // Shift is not tested, so Shift+F6 acts as F6.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        switch (e->key()) {
        case Qt::Key_F1:
            reject();
            return true;
        case Qt::Key_F2:
            // The search has no guarded call of its own, so this caller adds it, as the button's
            // connection does. The handlers behind F5 to F7 wrap their own work.
            guarded([this] { btnLocalizarClick(); });
            return true;
        case Qt::Key_F5:
            // A shortcut calls the handler directly and a disabled button would not stop it.
            // Without this test, and the same one for F6 and F7, a key could start an operation
            // that the loaded note does not allow, or one with no note loaded.
            if (btnConsultar->isEnabled()) btnConsultarClick();
            return true;
        case Qt::Key_F6:
            if (btnCancelar->isEnabled()) btnCancelarClick();
            return true;
        case Qt::Key_F7:
            if (btnInutilizar->isEnabled()) btnInutilizarClick();
            return true;
        default:
            return false;
        }
    });
    // Has to follow montaTela, since it writes to the labels and buttons created there. It leaves
    // the three operations disabled until a search succeeds.
    limpa();
}

void TFrmOperacoesNFCe::montaTela()
{
    auto *raiz = new QVBoxLayout(this);
    auto *titulo = rotulo(QStringLiteral("OPERAÇÕES DA NFC-E"), this);
    QFont grande = titulo->font();
    grande.setPointSize(14);
    titulo->setFont(grande);
    titulo->setAlignment(Qt::AlignCenter);
    raiz->addWidget(titulo);

    auto *busca = new QGridLayout;
    edtChave = new QLineEdit(this);
    edtChave->setObjectName(QStringLiteral("edtChave"));
    // A key grouped in fours has 11 groups and 10 spaces, 54 characters in all, so it fits within
    // 60.
    edtChave->setMaxLength(60); // the 44 digits, typed or pasted with their spaces
    edtNrNota = new QLineEdit(this);
    edtNrNota->setObjectName(QStringLiteral("edtNrNota"));
    // Nine digits give at most 999999999, which fits in an int, so the toInt calls in the search
    // cannot overflow. The sale field has the same limit for the same reason.
    edtNrNota->setMaxLength(9);
    TauxNumero::InstallKeyNumero(edtNrNota);
    edtCodVenda = new QLineEdit(this);
    edtCodVenda->setObjectName(QStringLiteral("edtCodVenda"));
    edtCodVenda->setMaxLength(9);
    TauxNumero::InstallKeyNumero(edtCodVenda);
    btnLocalizar = new QPushButton(QStringLiteral("F2 - Localizar"), this);
    btnLocalizar->setObjectName(QStringLiteral("btnLocalizar"));
    busca->addWidget(new QLabel(QStringLiteral("Chave de Acesso:"), this), 0, 0);
    busca->addWidget(edtChave, 0, 1, 1, 3);
    busca->addWidget(new QLabel(QStringLiteral("Nº da NFC-e:"), this), 1, 0);
    busca->addWidget(edtNrNota, 1, 1);
    busca->addWidget(new QLabel(QStringLiteral("Nº da Venda:"), this), 1, 2);
    busca->addWidget(edtCodVenda, 1, 3);
    busca->addWidget(btnLocalizar, 0, 4, 2, 1);
    raiz->addLayout(busca);

    auto *dados = new QGridLayout;
    lblNota = valor("lblNota", this);
    lblVenda = valor("lblVenda", this);
    lblChave = valor("lblChave", this);
    lblSituacao = valor("lblSituacao", this);
    QFont negrito = lblSituacao->font();
    negrito.setBold(true);
    negrito.setPointSize(negrito.pointSize() + 2);
    lblSituacao->setFont(negrito);
    lblRetorno = valor("lblRetorno", this);
    lblRetorno->setWordWrap(true);
    dados->addWidget(rotulo(QStringLiteral("NFC-e:"), this), 0, 0);
    dados->addWidget(lblNota, 0, 1);
    dados->addWidget(rotulo(QStringLiteral("Venda:"), this), 0, 2);
    dados->addWidget(lblVenda, 0, 3);
    dados->addWidget(rotulo(QStringLiteral("Chave:"), this), 1, 0);
    dados->addWidget(lblChave, 1, 1, 1, 3);
    dados->addWidget(rotulo(QStringLiteral("Situação:"), this), 2, 0);
    dados->addWidget(lblSituacao, 2, 1, 1, 3);
    dados->addWidget(rotulo(QStringLiteral("Retorno:"), this), 3, 0);
    dados->addWidget(lblRetorno, 3, 1, 1, 3);
    dados->setColumnStretch(1, 1);
    dados->setColumnStretch(3, 2);
    raiz->addLayout(dados);
    raiz->addStretch();

    auto *botoes = new QHBoxLayout;
    btnConsultar = new QPushButton(QStringLiteral("F5 - Consultar na SEFAZ"), this);
    btnConsultar->setObjectName(QStringLiteral("btnConsultar"));
    btnCancelar = new QPushButton(QStringLiteral("F6 - Cancelar NFC-e"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnInutilizar = new QPushButton(QStringLiteral("F7 - Inutilizar Número"), this);
    btnInutilizar->setObjectName(QStringLiteral("btnInutilizar"));
    bbtn_sair = new QPushButton(QStringLiteral("F1-Fechar"), this);
    bbtn_sair->setObjectName(QStringLiteral("bbtn_sair"));
    for (QPushButton *b : {btnLocalizar, btnConsultar, btnCancelar, btnInutilizar, bbtn_sair}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter typed in a
        // search field would then press one of them.
        b->setAutoDefault(false);
        b->setMinimumHeight(34);
    }
    botoes->addWidget(btnConsultar);
    botoes->addWidget(btnCancelar);
    botoes->addWidget(btnInutilizar);
    botoes->addStretch();
    botoes->addWidget(bbtn_sair);
    raiz->addLayout(botoes);

    connect(btnLocalizar, &QPushButton::clicked, this, [this] { guarded([this] { btnLocalizarClick(); }); });
    connect(btnConsultar, &QPushButton::clicked, this, &TFrmOperacoesNFCe::btnConsultarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TFrmOperacoesNFCe::btnCancelarClick);
    connect(btnInutilizar, &QPushButton::clicked, this, &TFrmOperacoesNFCe::btnInutilizarClick);
    connect(bbtn_sair, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 300);
}

void TFrmOperacoesNFCe::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog is shown again. The flag limits the automatic
    // search to the first one, so iCod_Venda has to be set before then.
    if (m_mostrado) return;
    m_mostrado = true;
    if (iCod_Venda > 0) {
        edtCodVenda->setText(QString::number(iCod_Venda));
        // After the window is on screen, so that a message about the sale has the window behind it.
        QTimer::singleShot(0, this, [this] { guarded([this] { btnLocalizarClick(); }); });
    }
    // Runs before the queued search, which can still move the focus to the sale field if it finds
    // nothing.
    edtChave->setFocus();
}

// Builds the text for the situation label: "T" gives "T - TRANSMITIDA", a code outside the table
// such as "Z" gives "Z - DESCONHECIDA", and a blank one gives "NÃO TRANSMITIDA" with no code in
// front. The lookup is case-sensitive.
QString TFrmOperacoesNFCe::descricaoSituacao(const QString &situacao)
{
    static const QHash<QString, QString> nomes{
        {QStringLiteral("T"), QStringLiteral("TRANSMITIDA")},
        {QStringLiteral("L"), QStringLiteral("LOTE EM PROCESSAMENTO")},
        {QStringLiteral("I"), QStringLiteral("INUTILIZADA")},
        {QStringLiteral("C"), QStringLiteral("CANCELADA")},
        {QStringLiteral("D"), QStringLiteral("DENEGADA")},
        {QStringLiteral("R"), QStringLiteral("REJEITADA")},
        {QStringLiteral("G"), QStringLiteral("XML GERADO")},
        {QStringLiteral("P"), QStringLiteral("PENDENTE")},
        {QStringLiteral("X"), QStringLiteral("CONTINGÊNCIA")},
    };
    const QString s = situacao.trimmed();
    if (s.isEmpty()) return QStringLiteral("NÃO TRANSMITIDA");
    return s + QStringLiteral(" - ") + nomes.value(s, QStringLiteral("DESCONHECIDA"));
}

// Returns the window to the state of no note loaded. m_nfce keeps its old value, which does no
// harm because carrega sets it again before it can enable btnInutilizar.
void TFrmOperacoesNFCe::limpa()
{
    m_codigoNF = 0;
    m_chave.clear();
    m_situacao.clear();
    for (QLabel *l : {lblNota, lblVenda, lblChave, lblSituacao, lblRetorno})
        l->clear();
    for (QPushButton *b : {btnConsultar, btnCancelar, btnInutilizar})
        b->setEnabled(false);
}

// Loads the note that matches the filter and returns whether there was one. The filter text is
// joined to the SQL as it stands and must contain :VALOR, the parameter set below. Where several
// rows match, the descending order with First 1 picks the highest CODIGO_NF: a sale with notes 120
// and 135 shows 135.
bool TFrmOperacoesNFCe::carrega(const QString &filtro, const QVariant &valor)
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Select First 1"))
        .add(QStringLiteral("CODIGO_NF,CODIGO_VENDA,CHAVE_NFE,SITUACAO_NFE,SER_NOTA,TIPO_NFE,"))
        .add(QStringLiteral("ERRO_NFE,RETORNO_CONSULTA,RETORNO_ENVIO"))
        .add(QStringLiteral("From NOTA_FISCAL"))
        .add(QStringLiteral("Where ") + filtro)
        .add(QStringLiteral("Order By CODIGO_NF Desc"));
    q.setParam(QStringLiteral("VALOR"), valor);
    q.open();
    // Comes after open, so an exception from the query leaves the previous note loaded, and before
    // the empty test, so a search that finds nothing leaves no old note to act on.
    limpa();
    if (q.isEmpty()) return false;
    m_codigoNF = q.field(QStringLiteral("CODIGO_NF")).asInteger();
    m_chave = q.field(QStringLiteral("CHAVE_NFE")).asString().trimmed();
    m_situacao = q.field(QStringLiteral("SITUACAO_NFE")).asString().trimmed();
    m_nfce = q.field(QStringLiteral("TIPO_NFE")).asString().trimmed() == u"5";
    lblNota->setText(FormatFloat(QStringLiteral("000000"), m_codigoNF) +
                     (m_nfce ? QString() : QStringLiteral(" (NF-e)")));
    const int venda = q.field(QStringLiteral("CODIGO_VENDA")).asInteger();
    lblVenda->setText(venda > 0 ? FormatFloat(QStringLiteral("000000"), venda) : QString());
    lblChave->setText(m_chave.isEmpty() ? QStringLiteral("(sem chave)")
                                        : TValidStr::FormataChaveNfe(m_chave));
    lblSituacao->setText(descricaoSituacao(m_situacao));
    QString retorno = q.field(QStringLiteral("RETORNO_CONSULTA")).asString().trimmed();
    // The answer to a query takes precedence over the answer to the sending, which shows only
    // while the former is blank.
    if (retorno.isEmpty()) retorno = q.field(QStringLiteral("RETORNO_ENVIO")).asString().trimmed();
    const int erro = q.field(QStringLiteral("ERRO_NFE")).asInteger();
    // An error code above zero goes in front of the text, so code 204 gives "204 - " and then the
    // message.
    lblRetorno->setText(erro > 0 ? QString::number(erro) + QStringLiteral(" - ") + retorno : retorno);

    btnConsultar->setEnabled(!m_chave.isEmpty());
    // Cancelling needs both a key and situation T, while querying needs just the key.
    btnCancelar->setEnabled(!m_chave.isEmpty() && m_situacao == u"T");
    btnInutilizar->setEnabled(m_situacao != u"T" && m_situacao != u"C" && m_situacao != u"X" &&
                              m_situacao != u"I");
    return true;
}

// Tries the fields in a fixed order of key, note number, sale, and uses the first that is not
// blank after SoNumero. With a key and a sale both filled in, the sale is ignored, even if the key
// is not found. Returns true only when a note was loaded.
bool TFrmOperacoesNFCe::btnLocalizarClick()
{
    const QString chave = TValidStr::SoNumero(edtChave->text());
    const QString numero = TValidStr::SoNumero(edtNrNota->text());
    const QString venda = TValidStr::SoNumero(edtCodVenda->text());
    if (!chave.isEmpty()) {
        if (!TValidNf::ChaveValida(chave)) {
            // This path never reaches carrega, so the previous note has to be cleared here.
            // Otherwise its buttons would stay enabled beneath the error message.
            limpa();
            dialogs().error(QStringLiteral("Chave NF-e / NFC-e Invalida"));
            edtChave->setFocus();
            return false;
        }
        if (carrega(kPorChave, chave)) return true;
        dialogs().error(QStringLiteral("Nota Fiscal com a Chave: ") + chave + kCRLF +
                        QStringLiteral("Não Encontrada na Tabela de Nota Fiscal"));
        edtChave->setFocus();
        return false;
    }
    if (!numero.isEmpty()) {
        // Leading zeros do not matter, since 000123 is searched as 123.
        if (carrega(kPorNumero, numero.toInt())) return true;
        dialogs().error(QStringLiteral("Nota Fiscal Nº: ") + QString::number(numero.toInt()) + kCRLF +
                        QStringLiteral("Não Encontrado na Tabela de Nota Fiscal"));
        edtNrNota->setFocus();
        return false;
    }
    if (!venda.isEmpty()) {
        if (carrega(kPorVenda, venda.toInt())) return true;
        dialogs().warning(QStringLiteral("Nenhuma NFC-e foi emitida para a Venda Nr: ") +
                          FormatFloat(QStringLiteral("000000"), venda.toInt()));
        edtCodVenda->setFocus();
        return false;
    }
    limpa();
    dialogs().warning(QStringLiteral("Informe a Chave de Acesso, o Nº da NFC-e ou o Nº da Venda"));
    edtChave->setFocus();
    return false;
}

void TFrmOperacoesNFCe::recarrega()
{
    if (m_codigoNF <= 0) return;
    // The operation may have changed the note, or another workstation removed it meanwhile.
    const QString chave = m_chave;
    const bool achou = chave.isEmpty() ? carrega(kPorNumero, m_codigoNF) : carrega(kPorChave, chave);
    // By this point carrega has already emptied the window, so the warning appears with no note
    // loaded and the operations disabled.
    if (!achou) dialogs().warning(QStringLiteral("A nota não está mais na Tabela de Nota Fiscal"));
}

void TFrmOperacoesNFCe::btnConsultarClick()
{
    const QString chave = m_chave;
    // Both calls share one block, so an exception in the query skips the recovery step. The reload
    // has a block of its own and does not depend on the first one finishing its work.
    guarded([&] {
        TValidNf::ConsultarNFe(chave);
        // Authorised while nothing recorded it: the sale gets what the issue would have stored, and the
        // consumer's copy is printed now.
        TNFE_0002::RecuperaAutorizada(chave, this);
    });
    guarded([this] { recarrega(); });
}

void TFrmOperacoesNFCe::btnCancelarClick()
{
    // The key comes from the loaded note and not from the search field, so text typed after the
    // search does not change which note is cancelled.
    const QString chave = m_chave;
    guarded([&] { TValidNf::CancelaNFe(chave, true); });
    guarded([this] { recarrega(); });
}

void TFrmOperacoesNFCe::btnInutilizarClick()
{
    // Copied before the question is shown, so the number the operator confirms is the number sent.
    // Declining returns at once, with no operation and no reload.
    const int numero = m_codigoNF;
    if (!dialogs().confirm(QStringLiteral("Confirma a INUTILIZAÇÃO do número ") + QString::number(numero) +
                               QStringLiteral(" ?\r\nO número não poderá mais ser usado."),
                           QStringLiteral("Inutilizar")))
        return;
    // 65 is the fiscal document model of the NFC-e and 55 that of the NF-e. The choice follows the
    // type read with the loaded row.
    const QString modelo = m_nfce ? QStringLiteral("65") : QStringLiteral("55");
    guarded([&] { TValidNf::InutilizaNFe(numero, modelo, 0, QString()); });
    guarded([this] { recarrega(); });
}
