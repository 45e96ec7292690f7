/*
 * Issues the consumer note (NFC-e, model 65) of one sale, whose code must be in iCod_Venda before
 * the dialog is shown. The first show resets the emission form and loads the sale, its items and
 * the stored settings; a failed load closes the screen. The issue button then runs a fixed chain:
 * CFOP check, fresh read of the sale, data checks, earlier notes, issuer and customer,
 * certificate, the note's rows in one transaction, and finally the emission. The flag m_fechar,
 * raised by fechaTela, tells the steps still running that the screen is on its way out, so they
 * stop asking for focus or repeating messages. Transfere carries the sale's queries and receives
 * the number, CFOP and moment of the note.
 */
#include "untNFE_0002.h"

#include "Lib.h"
#include "clock.h"
#include "diario.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "guarded.h"
#include "keypreview.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"
#include "webservice.h"
#include "windowopener.h"
#include "reparte.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kCRLF = QStringLiteral("\r\n");
// Resting caption of LbStat; LbStatClick puts it back when a query fails, so that an older answer
// does not stay on screen.
const QString kStatusServico = QStringLiteral("Staus Serviço");

// Compares the exact two-character text, so "1" or an empty code is refused, as are codes in the
// gaps of the list such as "06". The caller cuts the stored value to two characters first.
bool codigoPagamentoValido(const QString &c)
{
    static const QStringList validos{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                                     QStringLiteral("04"), QStringLiteral("05"), QStringLiteral("10"),
                                     QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"),
                                     QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16"),
                                     QStringLiteral("17"), QStringLiteral("18"), QStringLiteral("19"),
                                     QStringLiteral("90"), QStringLiteral("98"), QStringLiteral("99")};
    return validos.contains(c);
}

// Accepts "01" to "09" and "99"; "00", "10" and a single digit are refused. The size is tested
// before the characters are read, since at() must not be called beyond the end of the string.
bool bandeiraValida(const QString &b)
{
    if (b == u"99") return true;
    return b.size() == 2 && b.at(0) == u'0' && b.at(1) >= u'1' && b.at(1) <= u'9';
}

} // namespace

TNFE_0002::TNFE_0002(QWidget *parent)
    : QDialog(parent), QryVenda(Transfere.QryVenda), QryVendItem(Transfere.QryVendItem)
{
    setObjectName(QStringLiteral("NFE_0002"));
    setWindowTitle(QStringLiteral("Emissão de NF-e de Venda "));
    // Both callbacks reach into this dialog. They are set before montaTela has created the edits,
    // so they must not be called until the constructor has finished building the screen.
    Transfere.mostraCliente = [this](const QString &codigo, const QString &nome) {
        EdtCodCli->setText(codigo);
        EdtNomeCli->setText(nome);
    };
    Transfere.fechaTela = [this] { fechaTela(); };
    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) {
        // Combinations with Ctrl or Alt are not taken as the plain function keys. F1 and F7 work
        // wherever the focus is, while F3 is answered only from the CFOP edit.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        switch (e->key()) {
        case Qt::Key_F1:
            close();
            return true;
        case Qt::Key_F3:
            if (alvo == DBEdit_cfop) {
                guarded([this] { ConsultaCfop(); });
                return true;
            }
            return false;
        case Qt::Key_F7:
            guarded([this] { BitBtn_CFOPClick(); });
            return true;
        default:
            return false;
        }
    });
    m_teclas->navigateFrom(DBMemo1);
}

TNFE_0002::~TNFE_0002() = default;

void TNFE_0002::montaTela()
{
    auto *raiz = new QVBoxLayout(this);
    auto *titulo = new QLabel(QStringLiteral("EMISSAO DE NFC-E"), this);
    QFont f = titulo->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    titulo->setFont(f);
    titulo->setAlignment(Qt::AlignCenter);
    raiz->addWidget(titulo);

    auto *grade = new QGridLayout;
    int linha = 0;
    grade->addWidget(new QLabel(QStringLiteral("Venda Nr:"), this), linha, 0);
    LbCodVenda = new QLabel(this);
    LbCodVenda->setObjectName(QStringLiteral("LbCodVenda"));
    grade->addWidget(LbCodVenda, linha++, 1);

    grade->addWidget(new QLabel(QStringLiteral("Cliente:"), this), linha, 0);
    auto *cliente = new QHBoxLayout;
    EdtCodCli = new QLineEdit(this);
    EdtCodCli->setObjectName(QStringLiteral("EdtCodCli"));
    EdtCodCli->setReadOnly(true);
    EdtCodCli->setFocusPolicy(Qt::NoFocus);
    EdtCodCli->setMaximumWidth(90);
    EdtNomeCli = new QLineEdit(this);
    EdtNomeCli->setObjectName(QStringLiteral("EdtNomeCli"));
    EdtNomeCli->setReadOnly(true);
    EdtNomeCli->setFocusPolicy(Qt::NoFocus);
    cliente->addWidget(EdtCodCli);
    cliente->addWidget(EdtNomeCli, 1);
    grade->addLayout(cliente, linha++, 1);

    grade->addWidget(new QLabel(QStringLiteral("CFOP (F3):"), this), linha, 0);
    auto *cfop = new QHBoxLayout;
    DBEdit_cfop = new QLineEdit(QStringLiteral("000"), this);
    DBEdit_cfop->setObjectName(QStringLiteral("DBEdit_cfop"));
    // Matches the four characters that ConsultaCfop keeps from a picked code.
    DBEdit_cfop->setMaxLength(4);
    DBEdit_cfop->setMaximumWidth(90);
    TauxNumero::InstallKeyNumero(DBEdit_cfop);
    LbCfop = new QLabel(this);
    LbCfop->setObjectName(QStringLiteral("LbCfop"));
    cfop->addWidget(DBEdit_cfop);
    cfop->addWidget(LbCfop, 1);
    grade->addLayout(cfop, linha++, 1);

    grade->addWidget(new QLabel(QStringLiteral("Presença:"), this), linha, 0);
    CbPresenca = new QComboBox(this);
    CbPresenca->setObjectName(QStringLiteral("CbPresenca"));
    CbPresenca->addItems({QStringLiteral("01 - Operação presencial"),
                          QStringLiteral("04 - NFC-e em operação com entrega em domicílio")});
    grade->addWidget(CbPresenca, linha++, 1);

    grade->addWidget(new QLabel(QStringLiteral("Mensagem:"), this), linha, 0);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setReadOnly(true);
    DBMemo1->setMaximumHeight(70);
    grade->addWidget(DBMemo1, linha++, 1);

    grade->addWidget(new QLabel(QStringLiteral("Layout do Nome:"), this), linha, 0);
    CbLayoutNomeProduto = new QComboBox(this);
    CbLayoutNomeProduto->setObjectName(QStringLiteral("CbLayoutNomeProduto"));
    // Editable so that FormShow can show a stored layout that is not in the list. With NoInsert,
    // typed text is not added to the items; otherwise findText in CbLayoutNomeProdutoExit would
    // find it and store it as a valid layout.
    CbLayoutNomeProduto->setEditable(true);
    CbLayoutNomeProduto->setInsertPolicy(QComboBox::NoInsert);
    CbLayoutNomeProduto->addItems(
        {QStringLiteral("A - Nome"), QStringLiteral("B - Referência 1 + Nome"),
         QStringLiteral("C - Nome + Referência1"), QStringLiteral("D - Nome + Referência2"),
         QStringLiteral("E - Referência2 + Nome"), QStringLiteral("F - Nome + Nr.lote + Laboratório "),
         QStringLiteral("G - Nome + Laboratório"), QStringLiteral("H - Nome + Nr.lote + Fornecedor"),
         QStringLiteral("I - Nome + Fornecedor"), QStringLiteral("J- Aplicação + Referencia4")});
    grade->addWidget(CbLayoutNomeProduto, linha++, 1);
    raiz->addLayout(grade);

    DBRadioGroup1 = new QGroupBox(QStringLiteral("Forma de Emissão da NFE ?"), this);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    auto *forma = new QVBoxLayout(DBRadioGroup1);
    rbNormal = new QRadioButton(QStringLiteral("1-Normal"), DBRadioGroup1);
    rbNormal->setObjectName(QStringLiteral("rbNormal"));
    rbContingencia = new QRadioButton(QStringLiteral("2-Contingência"), DBRadioGroup1);
    rbContingencia->setObjectName(QStringLiteral("rbContingencia"));
    forma->addWidget(rbNormal);
    forma->addWidget(rbContingencia);
    auto *grupo = new QButtonGroup(DBRadioGroup1);
    grupo->addButton(rbNormal, 1);
    grupo->addButton(rbContingencia, 2);
    rbNormal->setChecked(true);
    forma->addWidget(new QLabel(QStringLiteral("Motivo da Contingência (mín. 15 caracteres"), DBRadioGroup1));
    Edit_motivo = new QLineEdit(QStringLiteral("SEFAZ COM IMPOSSIBILIDADE DE TRANSMISSÃO"), DBRadioGroup1);
    Edit_motivo->setObjectName(QStringLiteral("Edit_motivo"));
    Edit_motivo->setMaxLength(100);
    // The reason matters only in contingency; FormShow and DBRadioGroup1Change switch this edit
    // according to bContigencia.
    Edit_motivo->setEnabled(false);
    forma->addWidget(Edit_motivo);
    raiz->addWidget(DBRadioGroup1);

    auto *status = new QHBoxLayout;
    LbStat = new QLabel(kStatusServico, this);
    LbStat->setObjectName(QStringLiteral("LbStat"));
    LbStat->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter turns the mouse release on this label into
    // LbStatClick.
    LbStat->installEventFilter(this);
    status->addWidget(LbStat, 1);
    BtnConsulta = new QPushButton(QStringLiteral("Consultar Status Sefaz"), this);
    BtnConsulta->setObjectName(QStringLiteral("BtnConsulta"));
    status->addWidget(BtnConsulta);
    raiz->addLayout(status);

    auto *botoes = new QHBoxLayout;
    BitBtn_CFOP = new QPushButton(QStringLiteral("F7 - Alterar CST / CFOP / NCM dos Itens"), this);
    BitBtn_CFOP->setObjectName(QStringLiteral("BitBtn_CFOP"));
    botao_NFE = new QPushButton(QStringLiteral("F9 - Gerar e Transmitir NFE para SEFAZ"), this);
    botao_NFE->setObjectName(QStringLiteral("botao_NFE"));
    bbtn_sair = new QPushButton(QStringLiteral("F1-Fechar"), this);
    bbtn_sair->setObjectName(QStringLiteral("bbtn_sair"));
    for (QPushButton *b : {BtnConsulta, BitBtn_CFOP, botao_NFE, bbtn_sair}) {
        // Buttons of a QDialog are auto-default unless told otherwise, and Enter in a field could
        // then press one of them. One of these issues a fiscal note, so each has to be pressed on
        // purpose.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    raiz->addLayout(botoes);

    LbStaNf = new QLabel(this);
    LbStaNf->setObjectName(QStringLiteral("LbStaNf"));
    LbStaNf->setFrameShape(QFrame::StyledPanel);
    raiz->addWidget(LbStaNf);

    // Mouse, arrow keys or space: the form follows the button that is checked.
    connect(rbContingencia, &QRadioButton::toggled, this,
            [this] { guarded([this] { DBRadioGroup1Change(); }); });
    connect(BtnConsulta, &QPushButton::clicked, this, [this] { guarded([this] { BtnConsultaClick(); }); });
    connect(BitBtn_CFOP, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn_CFOPClick(); }); });
    connect(botao_NFE, &QPushButton::clicked, this, [this] { guarded([this] { botao_NFEClick(); }); });
    connect(bbtn_sair, &QPushButton::clicked, this, &QDialog::close);
    // These two filters deliver the FocusOut events from which eventFilter runs the exit handlers
    // of the CFOP edit and of the layout box.
    DBEdit_cfop->installEventFilter(this);
    CbLayoutNomeProduto->installEventFilter(this);
    setTabOrder(DBEdit_cfop, CbPresenca);
    setTabOrder(CbPresenca, DBMemo1);
    setTabOrder(DBMemo1, CbLayoutNomeProduto);
    setTabOrder(CbLayoutNomeProduto, rbNormal);
    setTabOrder(rbNormal, Edit_motivo);
    setTabOrder(Edit_motivo, BtnConsulta);
    setTabOrder(BtnConsulta, BitBtn_CFOP);
    setTabOrder(BitBtn_CFOP, botao_NFE);
    setTabOrder(botao_NFE, bbtn_sair);
    resize(720, 560);
}

// Closes the screen from inside any of its handlers. The flag goes up at once, so that pending
// focus checks and a new issue are refused, but the closing waits for the event loop: the caller,
// which may be showEvent or a step of the issue chain, can return first. The timer is tied to this
// object and is dropped if the dialog is destroyed earlier.
void TNFE_0002::fechaTela()
{
    m_fechar = true;
    botao_NFE->setEnabled(false);
    QTimer::singleShot(0, this, [this] { QDialog::done(QDialog::Rejected); });
}

void TNFE_0002::focaCfop()
{
    // While the screen is closing, a focus change would only start another CFOP check, so the
    // request is ignored.
    if (!m_fechar) DBEdit_cfop->setFocus();
}

// Loading happens here and not in the constructor because iCod_Venda is set after construction. A
// window can receive more than one show event, so m_mostrado keeps a later one from resetting the
// emission form and reloading over the user's choices. The screen closes if FormShow fails or
// answers false; a failure of FormCreate alone does not close it.
void TNFE_0002::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_mostrado) return;
    m_mostrado = true;
    bool carregou = false;
    guarded([this] { FormCreate(); });
    if (!guarded([&] { carregou = FormShow(); }) || !carregou) fechaTela();
}

void TNFE_0002::FormCreate()
{
    // Checking rbNormal may uncheck rbContingencia, whose toggled signal would run
    // DBRadioGroup1Change. The signal is held back because the flag and the stored form are both
    // set directly in this method.
    const QSignalBlocker semTroca(rbContingencia);
    rbNormal->setChecked(true);
    bContigencia = false;
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Select"))
        .add(QStringLiteral("a.CODIGO,"))
        .add(QStringLiteral("b.CODIGO As CDVENDEDOR,b.NOME As NMVENDEDOR "))
        .add(QStringLiteral("From VENDAS a "))
        .add(QStringLiteral("Left Join ACADVEND b On b.CODIGO = a.VENDEDOR "))
        .add(QStringLiteral("Where a.CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), iCod_Venda);
    q.open();
    // For sale 42 with no row found the text is "Venda Nr: 000042 Vendedor: 000-": the number is
    // padded to six digits, the seller to three, and the name stays empty.
    sNrVenda_Vendedor = QStringLiteral("Venda Nr: ") + FormatFloat(QStringLiteral("000000"), iCod_Venda) +
                        u' ' + QStringLiteral("Vendedor: ") +
                        FormatFloat(QStringLiteral("000"),
                                    q.isEmpty() ? 0 : q.field(QStringLiteral("CDVENDEDOR")).asInteger()) +
                        u'-' + (q.isEmpty() ? QString() : q.field(QStringLiteral("NMVENDEDOR")).asString());
    // Each opening starts with the stored NFC-e form at "1", in step with the radio button above.
    // If FormShow then selects contingency, DBRadioGroup1Change writes "2" over it.
    TQuery up(dtmBrelvin().ConnBrelvin);
    up.add(QStringLiteral("UPDATE CONFIG_DFE SET"))
        .add(QStringLiteral("NFCE_FORMA_EMISSAO=:NFCE_FORMA_EMISSA"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    up.setParam(QStringLiteral("NFCE_FORMA_EMISSA"), QStringLiteral("1"));
    up.execSql();
}

// Answers false when the sale or its items cannot be loaded, after telling the user, and showEvent
// then closes the screen. The sale is opened before its items, and the settings are read only once
// both are there.
bool TNFE_0002::FormShow()
{
    LbCodVenda->setText(QString::number(iCod_Venda));
    if (!AbreQryVenda(iCod_Venda)) {
        dialogs().error(QStringLiteral("Venda Nr:") + QString::number(iCod_Venda) +
                        QStringLiteral(" Não Localizada(001)"));
        botao_NFE->setEnabled(false);
        return false;
    }
    if (!AbreQryVendItem()) {
        dialogs().error(QStringLiteral("(001)Não Foi Possivel Localizar o(s) Item(s) da Venda"));
        return false;
    }
    TQuery p3(dtmBrelvin().ConnBrelvin);
    p3.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("MENSAGEM_NFCE_VENDA,MOSTRA_CONTIGENCIA"))
        .add(QStringLiteral("FROM PARAMETRO3"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    p3.open();
    DBMemo1->setPlainText(p3.isEmpty() ? QString()
                                       : p3.field(QStringLiteral("MENSAGEM_NFCE_VENDA")).asString());
    DBRadioGroup1->setVisible(!p3.isEmpty() &&
                              p3.field(QStringLiteral("MOSTRA_CONTIGENCIA")).asString() == u"S");

    // The choice shows the stored form; the state behind it (flag, reason, stored NFC-e form) follows what
    // it shows, so that the screen never issues in a form other than the one on it.
    const QString forma = coluna(QStringLiteral("CONFIG_DFE"), QStringLiteral("NFE_FORMA_EMISSAO")).left(1);
    // Checking the button fires toggled, and DBRadioGroup1Change sets bContigencia and stores "2"
    // before the next line runs. The line that enables Edit_motivo must therefore stay below this
    // one. Any other stored value leaves the normal form that FormCreate set.
    if (forma == u"2") rbContingencia->setChecked(true);
    DBEdit_cfop->setFocus();
    Edit_motivo->setEnabled(bContigencia);
    const QString layout = coluna(QStringLiteral("PARAMETRO2"), QStringLiteral("LAYOUT_NOME_NFE"));
    const int i = CbLayoutNomeProduto->findText(layout);
    // A stored text equal to an item selects that item. One that matches none is only displayed,
    // and CbLayoutNomeProdutoExit will not write it back, so opening and leaving the screen keeps
    // the stored value.
    if (i >= 0)
        CbLayoutNomeProduto->setCurrentIndex(i);
    else
        CbLayoutNomeProduto->setEditText(layout);
    return true;
}

// Looks the typed code up among the outgoing operations and shows its description; an unknown
// code, or one registered for another kind of operation, clears the label, warns and brings the
// focus back. It serves the focus change, the pick list and the issue button, which goes on only
// when the answer is true.
bool TNFE_0002::DBEdit_cfopExit()
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("DESCRICAO"))
        .add(QStringLiteral("FROM ACADCFOP"))
        .add(QStringLiteral("WHERE CODIGO=:CODIG And CONTROLE = 'SAIDA'"));
    q.setParam(QStringLiteral("CODIG"), DBEdit_cfop->text().trimmed());
    q.open();
    LbCfop->setText(q.isEmpty() ? QString() : q.field(QStringLiteral("DESCRICAO")).asString());
    if (q.isEmpty()) {
        dialogs().warning(
            QStringLiteral("Código Fiscal de Operação não cadastrado - OU Nao é CONTROLE DE SAIDA"));
        focaCfop();
        return false;
    }
    return true;
}

// Opens the pick list on the code now in the edit. Closing the list without accepting, or
// accepting without a code, leaves the edit untouched; a chosen code goes through the same check
// as a typed one, which also refreshes the description.
void TNFE_0002::ConsultaCfop()
{
    QVariantMap saida;
    if (WindowOpener::open(QStringLiteral("TFConsCodFiscal"), this,
                           {{QStringLiteral("sCodigo"), DBEdit_cfop->text().trimmed()}},
                           &saida) != QDialog::Accepted)
        return;
    const QString codigo = saida.value(QStringLiteral("CODIGO")).toString().trimmed();
    if (codigo.isEmpty()) return;
    DBEdit_cfop->setText(TValidStr::SoNumero(codigo).left(4));
    DBEdit_cfopExit();
}

// Runs when contingency is switched on and also when it is switched off, since the two buttons
// exclude each other and this one toggles in both cases. It keeps the flag, the reason edit and
// the stored form in step: "2" for contingency, "1" for normal.
void TNFE_0002::DBRadioGroup1Change()
{
    bContigencia = rbContingencia->isChecked();
    Edit_motivo->setEnabled(bContigencia);
    TQuery up(dtmBrelvin().ConnBrelvin);
    up.add(QStringLiteral("UPDATE CONFIG_DFE SET"))
        .add(QStringLiteral("NFCE_FORMA_EMISSAO=:NFCE_FORMA_EMISSAO"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    up.setParam(QStringLiteral("NFCE_FORMA_EMISSAO"),
                bContigencia ? QStringLiteral("2") : QStringLiteral("1"));
    up.execSql();
}

void TNFE_0002::CbLayoutNomeProdutoExit()
{
    // The whole item text is stored: the drop-down shows it back, and the description reads its letter.
    const QString texto = CbLayoutNomeProduto->currentText();
    // Text that is not one of the items is left out of the database, without a message.
    if (CbLayoutNomeProduto->findText(texto) < 0) return;
    TQuery up(dtmBrelvin().ConnBrelvin);
    up.add(QStringLiteral("UPDATE PARAMETRO2 SET"))
        .add(QStringLiteral("LAYOUT_NOME_NFE=:LAYOUT_NOME_NF"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    up.setParam(QStringLiteral("LAYOUT_NOME_NF"), texto);
    up.execSql();
}

// Asks the tax authority's service for its status and writes the answer to the fiscal log and the
// label. The web service is configured for model 65 before the query. Status 107 with the text
// "Serviço em Operação" and a mean time of 1 shows as "107 - Serviço em Operação (TM: 001)".
void TNFE_0002::LbStatClick()
{
    try {
        TValidNf::Carregar_WebService(QStringLiteral("65"));
        const TRetornoStatusServico r = webServiceDoComponente().statusServico();
        Diario::fiscal(QStringLiteral("Status do serviço: %1 %2").arg(r.cStat).arg(r.xMotivo));
        LbStat->setText(QString::number(r.cStat) + QStringLiteral(" - ") + r.xMotivo +
                        QStringLiteral(" (TM: ") + FormatFloat(QStringLiteral("000"), r.tMed) + u')');
    } catch (const std::exception &e) {
        // EAValidacException carries its own message text; for any other exception what() is read
        // as UTF-8. The error is caught here, inside the click, so that the label can be reset
        // after the message.
        const QString erro = dynamic_cast<const EAValidacException *>(&e)
                                 ? static_cast<const EAValidacException &>(e).message()
                                 : QString::fromUtf8(e.what());
        dialogs().error(
            QStringLiteral("NÃO FOI POSSIVEL CONSULTAR O STATUS DO SERVIÇO\r\nTENTE NOVAMENTE!\r\n\r\n") +
            erro);
        LbStat->setText(kStatusServico);
    }
}

void TNFE_0002::BtnConsultaClick()
{
    TauxOtr::ConsultaStatusSefaz();
}

// The editor works on the sale's rows in VENDITEM, so the items are read again however it was
// closed; otherwise the checks of conferencias would look at the old CST and NCM. If no items can
// be read the screen has nothing to issue and closes.
void TNFE_0002::BitBtn_CFOPClick()
{
    WindowOpener::open(
        QStringLiteral("TEditaItemNFE"), this,
        {{QStringLiteral("iCod_Venda"), iCod_Venda}, {QStringLiteral("TABELA"), QStringLiteral("VENDITEM")}});
    if (!AbreQryVendItem()) {
        dialogs().error(QStringLiteral("(002)Não Foi Possivel Localizar o(s) Item(s) da Venda"));
        fechaTela();
    }
}

bool TNFE_0002::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == DBEdit_cfop || watched == CbLayoutNomeProduto)) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only the user moving on: not a message box or another window taking the focus. The issue button
        // checks the CFOP again itself when it is pressed.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible() &&
            !m_fechar) {
            if (watched == DBEdit_cfop) {
                // During FocusOut the next focus widget is not settled yet, so the check waits for
                // the event loop and then looks where the focus went. If it went to the issue
                // button the check is skipped, because botao_NFEClick does its own and a wrong
                // CFOP would be reported twice. The closing flag is tested again because it may
                // have been raised meanwhile.
                QTimer::singleShot(0, this, [this] {
                    if (focusWidget() != botao_NFE && !m_fechar) guarded([this] { DBEdit_cfopExit(); });
                });
            } else {
                guarded([this] { CbLayoutNomeProdutoExit(); });
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == LbStat) {
        guarded([this] { LbStatClick(); });
        // The release ends here and is not passed on to the label.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Reads one column of the settings row with CODIGO 1. Table and column names cannot be bound as
// parameters and are joined into the SQL text, so pass fixed names and no user input. A missing
// row gives an empty string, which the caller cannot tell from an empty column.
QString TNFE_0002::coluna(const QString &tabela, const QString &nome)
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT"))
        .add(nome)
        .add(QStringLiteral("FROM ") + tabela)
        .add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    return q.isEmpty() ? QString() : q.field(nome).asString();
}

// Turns the instalments into amounts handed over, adding the change to the last one. Instalments
// of 10.00 and 20.00 with 5.00 of change become 1000 and 2000 + 500 cents, that is 10.00 and
// 25.00. Adding in whole cents avoids binary rounding remainders. With no instalments the result
// is empty and the change is not placed anywhere.
QList<double> TNFE_0002::valoresPagos(const QList<double> &parcelas, double troco)
{
    QList<double> valores;
    for (qsizetype i = 0; i < parcelas.size(); ++i) {
        qint64 c = Centavos(parcelas[i]);
        if (i == parcelas.size() - 1) c += Centavos(troco);
        valores << double(c) / 100.0;
    }
    return valores;
}

// ---- The issue flow, up to the note's rows

void TNFE_0002::botao_NFEClick()
{
    // Refuses a second call while a note is being issued or the screen is closing, even if the
    // call did not come from a click.
    if (!botao_NFE->isEnabled() || m_fechar) return;
    // The CFOP edit's own check runs when the focus leaves it; a click on this button may come first.
    if (!DBEdit_cfopExit()) return;
    // The sale as it stands now: another workstation may have cancelled it or issued its note meanwhile.
    if (!AbreQryVenda(iCod_Venda)) {
        // If the load itself has asked the screen to close, no second message is shown on top.
        if (!m_fechar)
            dialogs().error(QStringLiteral("Venda Nr:") + QString::number(iCod_Venda) +
                            QStringLiteral(" Não Localizada(001)"));
        return;
    }
    if (!AbreQryVendItem()) {
        if (!m_fechar)
            dialogs().error(QStringLiteral("(001)Não Foi Possivel Localizar o(s) Item(s) da Venda"));
        return;
    }

    // The moment of the note, in the company's state whatever the workstation's zone.
    const QDateTime agora = TValidNf::AgoraFiscal();
    // A refusal here leaves the button enabled, so the user can correct the data and press it
    // again. Refusals further down come after it was disabled, and another attempt needs the
    // screen to be opened anew.
    if (!conferencias(agora)) return;
    // Past the checks: one note per opening of the screen.
    botao_NFE->setEnabled(false);
    if (!notaAnterior()) {
        focaCfop();
        return;
    }

    QString erro;
    if (!TValidNf::CarregaEmitente(false, erro, tnNFCe)) {
        dialogs().error(QStringLiteral("Erro ao Carregar dados do Emitente\r\n") + erro);
        return;
    }
    if (!TValidNf::CarregaDestinatario(QryVenda[QStringLiteral("COD_CLIENTE")].asInteger(), tdCliente, true,
                                       erro, tnNFCe)) {
        dialogs().error(QStringLiteral("Erro ao Carregar dados do Cliente\r\n") + erro);
        return;
    }
    if (!certificadoAssina(agora)) {
        focaCfop();
        return;
    }
    // The same instant serves the certificate check, the note's rows and the emission, so it is
    // handed over before gravaNota starts.
    Transfere.agora = agora;
    if (!gravaNota()) {
        focaCfop();
        return;
    }
    // Reached only after gravaNota has committed, so the note's rows are already in the database
    // when the emission starts.
    emite(agora);
}

// Checks the sale before anything is written or numbered. Folders, value limit and status stop at
// the first failure, while problems of items and payments are gathered and shown together, so that
// the user can correct them in one go. The contingency reason comes last.
bool TNFE_0002::conferencias(const QDateTime &agora)
{
    Q_UNUSED(agora);
    TQuery p3(dtmBrelvin().ConnBrelvin);
    p3.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("VLR_MAX_NOTAFISCAL"))
        .add(QStringLiteral("FROM PARAMETRO3"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    p3.open();
    // Without a settings row the limit is zero, and any sale with a positive total is refused
    // below.
    const double vlrMax = p3.isEmpty() ? 0.0 : p3.field(QStringLiteral("VLR_MAX_NOTAFISCAL")).asFloat();
    m_sUsaMonitor = coluna(QStringLiteral("CONFIG_DFE"), QStringLiteral("NFCE_USA_MONITOR"));

    const QString pastaXml = TValidNf::PathNfeXML();
    // The blank test is needed because QDir on an empty path means the current directory, which
    // exists and would pass.
    if (pastaXml.trimmed().isEmpty() || !QDir(pastaXml).exists()) {
        dialogs().error(QStringLiteral("Caminho para Salvar XML das NFe / NFCe Invalido\r\n") + u'"' +
                        pastaXml + u'"');
        return false;
    }
    const QString pastaSchema = TValidNf::PathNfeSchema();
    if (pastaSchema.trimmed().isEmpty() || !QDir(pastaSchema).exists()) {
        dialogs().error(QStringLiteral("Caminho p/ Ler os Schemas das NFe / NFCe Invalido\r\n") + u'"' +
                        pastaSchema + u'"');
        return false;
    }
    // In cents, so that a sale of exactly the limit passes and one cent more does not.
    if (Centavos(QryVenda[QStringLiteral("VLRTOT_NOTA")].asFloat()) > Centavos(vlrMax)) {
        dialogs().warning(QStringLiteral("Valor da nota MAIOR que o permitido"));
        return false;
    }
    if (QryVenda[QStringLiteral("STATUS")].asString() != u"N") {
        dialogs().error(QStringLiteral("Esta Venda está CANCELADA e/ou DEVOLVIDA ,portanto Não Gera NFC-e"));
        return false;
    }

    // The button can be pressed again after a refusal, so the messages of the previous attempt are
    // dropped first.
    m_sMensagens.clear();
    m_bErro = false;
    auto falha = [this](const QString &texto) {
        m_sMensagens += texto + kCRLF;
        m_bErro = true;
    };
    const QString cfop = DBEdit_cfop->text().trimmed();
    // One CFOP goes to the whole note, so it is looked up once before the loop. If it is missing,
    // it is reported for each item, and a single item can add up to four lines: product, NCM, CFOP
    // and CST.
    TQuery cfopExiste(dtmBrelvin().ConnBrelvin);
    cfopExiste.add(QStringLiteral("Select CODIGO From ACADCFOP")).add(QStringLiteral("Where CODIGO=:CODIG"));
    cfopExiste.setParam(QStringLiteral("CODIG"), cfop);
    cfopExiste.open();
    for (QryVendItem.first(); !QryVendItem.eof(); QryVendItem.next()) {
        const QString prod = QryVendItem[QStringLiteral("COD_PRODUTO")].asString();
        if (QryVendItem[QStringLiteral("CODPROD")].asInteger() < 1)
            falha(QStringLiteral("PRODUTO não localizado Prod:") + prod);
        if (QryVendItem[QStringLiteral("CODNCM")].asString().trimmed().isEmpty())
            falha(QStringLiteral("NCM Invalido Prod:") + prod);
        if (cfopExiste.isEmpty()) falha(QStringLiteral("CFOP Invalido Prod:") + prod);
        if (QryVendItem[QStringLiteral("CODCST")].asString().trimmed().isEmpty())
            falha(QStringLiteral("CST Invalido Prod:") + prod);
    }

    // The left join keeps an instalment whose card administrator is not registered; its CGC comes
    // back empty and is reported below, where an inner join would drop the row silently. A sale
    // with no rows here passes this part.
    TQuery pg(dtmBrelvin().ConnBrelvin);
    pg.add(QStringLiteral("Select"))
        .add(QStringLiteral("p.PARCELA,p.NRDOCTO_CARTAO,"))
        .add(QStringLiteral("m.TPMOEDA_NCFE,m.BAND_CARD,m.CODIGO As CODMOE,"))
        .add(QStringLiteral("f.CODIGO As CODFOR,f.CGC "))
        .add(QStringLiteral("From PARCRECE p "))
        .add(QStringLiteral("Inner Join TPMOEDAS m On m.CODIGO = p.MOEDA_APAGAR "))
        .add(QStringLiteral("Left Join ACADFORN f On f.CODIGO = m.ADMIN_CARTAO "))
        .add(QStringLiteral("Where p.LANCTO=:LANCT"))
        .add(QStringLiteral("Order By p.PARCELA"));
    pg.setParam(QStringLiteral("LANCT"), QryVenda[QStringLiteral("LANCTO_CTARECEBER")].asInteger());
    pg.open();
    for (pg.first(); !pg.eof(); pg.next()) {
        const QString moeda = pg[QStringLiteral("CODMOE")].asString();
        const QString codigo = pg[QStringLiteral("TPMOEDA_NCFE")].asString().left(2);
        if (!codigoPagamentoValido(codigo)) {
            falha(QStringLiteral("TIPO MOEDA NFC-e Invalida Moeda:") + moeda);
            // With an invalid payment code it is unknown whether card data is required, so the
            // card checks are skipped for this instalment.
            continue;
        }
        // Codes 03 and 04 are credit and debit card in the NF-e layout; other payments need none
        // of the card data checked below.
        if (codigo != u"03" && codigo != u"04") continue;
        if (!bandeiraValida(pg[QStringLiteral("BAND_CARD")].asString().left(2))) {
            falha(QStringLiteral("BANDEIRA DO CARTÃO Invalida Moeda:") + moeda);
            continue;
        }
        // Only digits count, so a CGC holding nothing but punctuation is treated as missing. This
        // and the document number are tested independently and can both be reported for one
        // instalment.
        if (TValidStr::SoNumero(pg[QStringLiteral("CGC")].asString()).isEmpty())
            falha(QStringLiteral("CNPJ ADMIN CARTÃO Invalido Moeda:") + moeda);
        if (pg[QStringLiteral("NRDOCTO_CARTAO")].asString().trimmed().isEmpty())
            falha(QStringLiteral("NR. DOCUMENTO Invalido Parcela:") +
                  pg[QStringLiteral("PARCELA")].asString());
    }

    if (m_bErro) {
        dialogs().error(m_sMensagens);
        focaCfop();
        return false;
    }
    // Spaces at the ends do not count: "SEM INTERNET" has 12 characters and is refused. In the
    // normal form the reason is not checked at all.
    if (bContigencia && Edit_motivo->text().trimmed().size() < 15) {
        dialogs().warning(QStringLiteral("O Motivo deve ter no Mínimo 15 caracteres"));
        Edit_motivo->setFocus();
        return false;
    }
    return true;
}

// Decides from the notes the sale already has whether a new one may be issued; true means go on.
// Authorised, in process and pending notes end the matter with a message, cancelled, rejected and
// similar ones leave the choice to the user, and a contingency note has to be transmitted instead.
// A situation not named here, including an empty one, lets the issue proceed.
bool TNFE_0002::notaAnterior()
{
    const QString n =
        FormatFloat(QStringLiteral("00000"), QryVenda[QStringLiteral("NOTAFISCAL_EMITIDA")].asInteger());
    const QString s = QryVenda[QStringLiteral("SITUACAO_NFE")].asString().trimmed();
    const QString abertura = QStringLiteral("Para Esta venda JÁ EXISTE a NFEC-e ( ") + n;
    const QString pergunta = QStringLiteral(" - (Yes)-Aborta (No)-Gerar nova NFE ?");
    if (s == u"T") {
        dialogs().information(abertura + QStringLiteral(" ) com Situação TRANSMITIDA"));
        return false;
    }
    // A sale is declared once: an authorised note stands even when the sale's current note is another one
    // (a later issue that was rejected, or a sale issued twice before).
    TQuery autorizada(dtmBrelvin().ConnBrelvin);
    // Searches all notes of the sale and not just its current one; with several authorised, the
    // message names the one with the highest number.
    autorizada.add(QStringLiteral("Select First 1 CODIGO_NF From NOTA_FISCAL"))
        .add(QStringLiteral("Where TIPO_REGISTRO='V' And CODIGO_VENDA=:CODIG And SITUACAO_NFE='T'"))
        .add(QStringLiteral("Order By CODIGO_NF Desc"));
    autorizada.setParam(QStringLiteral("CODIG"), iCod_Venda);
    autorizada.open();
    if (!autorizada.isEmpty()) {
        dialogs().information(
            QStringLiteral("Para Esta venda JÁ EXISTE a NFEC-e ( ") +
            FormatFloat(QStringLiteral("00000"), autorizada.field(QStringLiteral("CODIGO_NF")).asInteger()) +
            QStringLiteral(" ) com Situação TRANSMITIDA"));
        return false;
    }
    // The fate of a note in process or pending is still open, so no new one is offered: both could
    // end up authorised for the same sale.
    if (s == u"L") {
        dialogs().information(abertura + QStringLiteral(" ) com Situação LOTE EM PROCESSAMENTO"));
        return false;
    }
    if (s == u"P") {
        dialogs().information(abertura + QStringLiteral(" ) com Situação PENDENTE"));
        return false;
    }
    static const QHash<QString, QString> perguntas{{QStringLiteral("I"), QStringLiteral("INUTILIZADA")},
                                                   {QStringLiteral("C"), QStringLiteral("CANCELADA")},
                                                   {QStringLiteral("D"), QStringLiteral("DENEGADA")},
                                                   {QStringLiteral("R"), QStringLiteral("REJEITADA")}};
    // Yes means abort in this question, so the answer is negated: Yes returns false and stops the
    // issue, No returns true and a new note follows.
    if (perguntas.contains(s))
        return !dialogs().confirm(abertura + QStringLiteral(" ) com Situação ") + perguntas.value(s) +
                                  pergunta);
    if (s == u"G")
        return !dialogs().confirm(
            QStringLiteral("Para Esta venda JÁ FOI GERADO um XML da NFEC-e ( ") + n +
            QStringLiteral(
                " ) - Favor CONSULTAR NFE antes de Gerar nova NFE, (Yes)-Aborta (No)-Gerar nova NFE ?"));
    // Either answer returns false, because the contingency note already stands for this sale and a
    // second one must not be created. Yes transmits it now and closes the screen; No just goes
    // back.
    if (s == u"X") {
        if (dialogs().confirm(QStringLiteral("Para Esta venda JÁ EXISTE a NFEC-e-e: ") + n +
                              QStringLiteral(" em CONTINGÊNCIA ") + kCRLF +
                              QStringLiteral("OBRIGATÓRIO TRANSMITIR ESTA NFE PARA A SEFAZ!") + kCRLF +
                              QStringLiteral("Deseja Transmitir esta NF-E agora ?"))) {
            const QString chave = QryVenda[QStringLiteral("CHAVE_NFE")].asString();
            try {
                TValidNf::TransmitirContigencia(chave);
            } catch (...) {
                // The loaded notes are cleared on failure as on success, so that this one does not
                // stay in the component for its next use. The original exception then goes on to
                // the caller with its type intact.
                componenteNFe().NotasFiscais.clear();
                fechaTela();
                throw;
            }
            componenteNFe().NotasFiscais.clear();
            fechaTela();
        }
        return false;
    }
    return true;
}

// The certificate is opened and checked, and the component configured with it, before the note takes its
// number: a certificate that cannot sign stops here and takes none.
bool TNFE_0002::certificadoAssina(const QDateTime &agora)
{
    // Only validation errors become a message and a false answer here; any other exception passes
    // to the guarded call around the click.
    try {
        TValidNf::ConfereCertificado(agora);
        TValidNf::Carregar_WebService(QStringLiteral("65"));
    } catch (const EAValidacException &e) {
        dialogs().error(e.message());
        return false;
    }
    return true;
}

// Takes a number and writes the note with its items in one transaction, answering true only after
// the commit. Any failure rolls everything back and is then either retried or reported and
// answered with false, so a half-written note does not remain. iNroNota keeps the number of the
// last try.
bool TNFE_0002::gravaNota()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    const QString cfop = DBEdit_cfop->text().trimmed();
    // Status and key as read at the start of this issue; the lock below compares them with the row
    // as it is by then.
    const QString situacaoVista = QryVenda[QStringLiteral("SITUACAO_NFE")].asString();
    const QString chaveVista = QryVenda[QStringLiteral("CHAVE_NFE")].asString();
    // Two workstations taking the "NFC" counter at the same moment meet at its row: the second one takes
    // the next number on a new try.
    for (int tentativa = 1;; ++tentativa) {
        try {
            // The number is taken inside the try, so a collision on the counter is also handled by
            // the catch below, and each new try asks for a fresh number.
            iNroNota = TauxNumero::Procura_Lancto_FD(
                QStringLiteral("NFC"), QStringLiteral("Nota Fiscal Consumidor"), QString(), QString());
            conn.startTransactionIfNone();

            // The sale must still be the one the checks saw; the row stays locked until the commit, so that
            // another workstation issuing the same sale now waits and then finds it changed.
            TQuery trava(conn);
            // Setting STATUS to itself changes nothing but locks the row, and the Where repeats
            // what the checks saw. If another station has meanwhile moved the situation from empty
            // to T, no row matches and the count is 0. Coalesce is needed because a null column
            // would not equal the empty text.
            trava.add(QStringLiteral("Update VENDAS Set STATUS=STATUS"))
                .add(QStringLiteral("Where CODIGO=:CODIG And STATUS='N'"))
                .add(QStringLiteral(
                    "And Coalesce(SITUACAO_NFE,'')=:SITUACA And Coalesce(CHAVE_NFE,'')=:CHAVE_NF"));
            trava.setParam(QStringLiteral("CODIG"), iCod_Venda);
            trava.setParam(QStringLiteral("SITUACA"), situacaoVista);
            trava.setParam(QStringLiteral("CHAVE_NF"), chaveVista);
            int achou = 0;
            try {
                achou = trava.execSql();
            } catch (const EDatabaseError &e) {
                // A conflict means another station holds or has changed the row. It leaves the
                // count at 0 and so gets the same answer as a changed sale; other database errors
                // go on to the catch below.
                if (!e.isConflict()) throw;
            }
            if (achou == 0)
                throw EAValidacException(
                    QStringLiteral("A Venda Nr: ") + QString::number(iCod_Venda) +
                    QStringLiteral(" foi alterada por outra estação (cancelada ou com NFC-e "
                                   "emitida).\r\nFeche e abra esta tela novamente."));

            TQuery ins(conn);
            // The note's own row goes in before its items, identified by type 5 and the new
            // number; 65 is the fiscal model of the NFC-e.
            ins.add(QStringLiteral("Insert Into NOTA_FISCAL"))
                .add(QStringLiteral("(TIPO_NFE,CODIGO_NF,COD_MOD_SPED,TIPO_REGISTRO,SER_NOTA,NRO_NOTA)"))
                .add(QStringLiteral("Values"))
                .add(QStringLiteral("(:TIPO_NF,:CODIGO_N,:COD_MOD_SPE,:TIPO_REGISTR,:SER_NOT,:NRO_NOT)"));
            ins.setParam(QStringLiteral("TIPO_NF"), QStringLiteral("5"));
            ins.setParam(QStringLiteral("CODIGO_N"), iNroNota);
            ins.setParam(QStringLiteral("COD_MOD_SPE"), QStringLiteral("65"));
            ins.setParam(QStringLiteral("TIPO_REGISTR"), QStringLiteral("V"));
            ins.setParam(QStringLiteral("SER_NOT"), QStringLiteral("99"));
            ins.setParam(QStringLiteral("NRO_NOT"), QString::number(iNroNota));
            try {
                ins.execSql();
            } catch (const EDatabaseError &e) {
                // Rethrown as a validation error so that the message shown and logged names the
                // step and the note number beside the database's own text.
                throw EAValidacException(QStringLiteral("Falha(003) ao INCLUIR a NFC-e de Nr: ") +
                                         FormatFloat(QStringLiteral("00000"), iNroNota) + kCRLF +
                                         e.message());
            }
            // Items left under this type and number would otherwise mix with those copied from the
            // sale next.
            TQuery del(conn);
            del.add(QStringLiteral("Delete From ITEM_NOTA_FISCAL"))
                .add(QStringLiteral("Where TIPO_NFE=:TIPO_NF And CODIGO_NF=:CODIGO_N"));
            del.setParam(QStringLiteral("TIPO_NF"), QStringLiteral("5"));
            del.setParam(QStringLiteral("CODIGO_N"), iNroNota);
            try {
                del.execSql();
            } catch (const EDatabaseError &e) {
                throw EAValidacException(
                    QStringLiteral("Falha(003) ao EXCLUIR o(s) Item(s) da NFC-e de Nr: ") +
                    QString::number(iNroNota) + kCRLF + e.message());
            }
            // The two move calls below work for this sale and number, so these values are set
            // first, and again on each try because the number changes.
            Transfere.iCod_Venda = iCod_Venda;
            Transfere.iNroNota = iNroNota;
            Transfere.sCfop = cfop;
            MoveProdutos_VenditemParaNotaItem();
            // The sale lost its items or could not be read: that was told, and the screen closes.
            if (m_fechar) throw EAValidacException(QString());
            Move_TblVendaParaNota();
            // An empty message marks a failure the user has already been told about: the catch
            // still rolls back but shows and logs nothing.
            if (m_fechar) throw EAValidacException(QString());
            conn.commit();
            return true;
        } catch (const std::exception &e) {
            // The rollback comes before any message box, so the lock on the sale is not held while
            // the user reads.
            conn.rollbackIfOpen();
            const auto *banco = dynamic_cast<const EAValidacBancoException *>(&e);
            // Repeatable database errors get three tries in all: after the first and second the
            // loop starts over with a new number, after the third the error is reported.
            if (banco && banco->podeRepetir() && tentativa < 3) continue;
            const auto *validac = dynamic_cast<const EAValidacException *>(&e);
            const QString msg = validac ? validac->message() : QString::fromUtf8(e.what());
            if (msg.isEmpty()) return false;
            // Logged under the number this try had taken, although its rows were rolled back.
            TValidNf::SalvaLogErro(QString::number(iNroNota), msg);
            dialogs().error(msg);
            return false;
        }
    }
}
