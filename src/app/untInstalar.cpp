/*
 * Lets the user choose between up to two companies named in the INI file and points the program's
 * main connection at the chosen database. FormShow reads the databases, ports and account, then
 * fills one list per company, each through a connection of its own. Clicking a list records the
 * choice in one of two strings and clears the other. The Entrar button then configures the main
 * connection, proves it with a query and accepts the dialog. Globais::bLiberado carries the
 * outcome to the rest of the program: false on refusal, true just before accepting.
 */
#include "untInstalar.h"

#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "inifile.h"
#include "keypreview.h"
#include "tcolor.h"
#include "untGlobais.h"
#include "untdtmBrelvin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace {
// The random part gives each dialog its own connection names, so two instances never share one.
QString nomeConexao(const char *papel)
{
    return QStringLiteral("%1-%2").arg(QString::fromLatin1(papel),
                                       QUuid::createUuid().toString(QUuid::Id128));
}
} // namespace

TfrmInstalar::TfrmInstalar(const QString &arquivoIni, QWidget *parent)
    : QDialog(parent), m_arquivoIni(arquivoIni), ConnLista1(nomeConexao("ConnLista1")),
      ConnLista2(nomeConexao("ConnLista2")), qryLista1(ConnLista1), qryLista2(ConnLista2)
{
    montarTela();
    m_preview = new KeyPreview(this, [this](QWidget *t, QKeyEvent *e) { return teclaPreview(t, e); });
}

// The grids are child widgets, deleted by the base class after the query members are gone, so they
// must let go of their models here.
TfrmInstalar::~TfrmInstalar()
{
    // The lists go before their connections.
    DBGrid1->setModel(nullptr);
    DBGrid2->setModel(nullptr);
    qryLista1.close();
    qryLista2.close();
}

void TfrmInstalar::montarTela()
{
    setObjectName(QStringLiteral("frmInstalar"));
    setWindowTitle(QStringLiteral("Selecione a Empresa"));
    setModal(true);
    resize(520, 320);

    auto grade = [this](const char *name, TQuery *model) {
        auto *g = new QTableView(this);
        g->setObjectName(QString::fromLatin1(name));
        g->setModel(model);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        g->horizontalHeader()->setStretchLastSection(true);
        return g;
    };
    DBGrid1 = grade("DBGrid1", &qryLista1);
    DBGrid2 = grade("DBGrid2", &qryLista2);
    qryLista1.setDisplayLabel(QStringLiteral("NOMEFANTASIA"), QStringLiteral("FANTASIA"));
    qryLista2.setDisplayLabel(QStringLiteral("NOMEFANTASIA"), QStringLiteral("FANTASIA"));

    auto *lblData = new QLabel(QStringLiteral("Data Atual :"), this);
    lblData->setObjectName(QStringLiteral("lblData"));
    lblDataAtual = new QLabel(this);
    lblDataAtual->setObjectName(QStringLiteral("lblDataAtual"));
    auto *lblHora = new QLabel(QStringLiteral("Hora Atual :"), this);
    lblHora->setObjectName(QStringLiteral("lblHora"));
    lblHoraAtual = new QLabel(this);
    lblHoraAtual->setObjectName(QStringLiteral("lblHoraAtual"));

    botao_Entrar = new QPushButton(QStringLiteral("Entrar"), this);
    botao_Entrar->setObjectName(QStringLiteral("botao_Entrar"));
    botao_Sair = new QPushButton(QStringLiteral("Sair"), this);
    botao_Sair->setObjectName(QStringLiteral("botao_Sair"));
    // Push buttons in a QDialog are auto-default, and Enter pressed elsewhere would click one;
    // with this off, Enter is free to move the focus.
    for (QPushButton *b : {botao_Entrar, botao_Sair})
        b->setAutoDefault(false);

    auto *relogio = new QGridLayout;
    relogio->addWidget(lblData, 0, 0);
    relogio->addWidget(lblDataAtual, 1, 0);
    relogio->addWidget(lblHora, 0, 1);
    relogio->addWidget(lblHoraAtual, 1, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(botao_Entrar);
    botoes->addWidget(botao_Sair);
    auto *tela = new QVBoxLayout(this);
    tela->addWidget(DBGrid1);
    tela->addWidget(DBGrid2);
    tela->addLayout(relogio);
    tela->addLayout(botoes);

    connect(DBGrid1, &QTableView::clicked, this, &TfrmInstalar::DBGrid1Click);
    connect(DBGrid2, &QTableView::clicked, this, &TfrmInstalar::DBGrid2Click);
    connect(botao_Entrar, &QPushButton::clicked, this, &TfrmInstalar::botao_EntrarClick);
    connect(botao_Sair, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmInstalar::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event can come more than once; the flag makes the centring and FormShow happen only
    // the first time.
    if (!m_mostrado) {
        m_mostrado = true;
        // Subtracts half the dialog from the centre of the usable screen: for an area of 1920 x
        // 1040 at the origin and a dialog of 520 x 320, (959, 519) - (259, 159) puts it at (700,
        // 360).
        if (const QScreen *tela = screen()) move(tela->availableGeometry().center() - rect().center());
        // From inside the dialog's own loop, so that the dialog may close itself.
        QTimer::singleShot(0, this, &TfrmInstalar::FormShow);
    }
}

// Joins a database and port with the account and answer limit that FormShow stored, so it is
// useful only after those were read. The lists and the main connection thus log in alike.
TConnectionParams TfrmInstalar::parametros(const QString &database, int porta) const
{
    TConnectionParams p;
    p.database = database;
    p.userName = m_conta.userName;
    p.password = m_conta.password;
    p.port = porta;
    p.answerLimitSeconds = m_tempoResposta;
    return p;
}

void TfrmInstalar::colorir(QTableView *grid, int tcolor)
{
    QPalette p = grid->palette();
    p.setColor(QPalette::Base, fromTColor(tcolor));
    grid->setPalette(p);
}

// Database errors pass through to the caller, which decides whether the dialog can go on.
void TfrmInstalar::listar(TConnection &conn, TQuery &query, QTableView *grid, const QString &database,
                          int porta)
{
    conn.configure(parametros(database, porta));
    // The query object is reused, and add appends, so old text has to go first.
    query.clearSql();
    // The alias must match the field name that montarTela gave its display label to.
    query.add(QStringLiteral("SELECT")).add(QStringLiteral("FANTASIA AS NOMEFANTASIA"));
    query.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
    query.open();
    grid->horizontalHeader()->setStretchLastSection(true);
}

void TfrmInstalar::FormShow()
{
    // Set here too, so that a direct call before the dialog is shown does not run a second time
    // from showEvent.
    m_mostrado = true;
    // Nothing may reach a database before a company was chosen.
    {
        TConnectionParams vazio = dtmBrelvin().ConnBrelvin.params();
        vazio.database.clear();
        dtmBrelvin().ConnBrelvin.configure(vazio);
    }
    const TIniFile ini(m_arquivoIni);
    sDataBase = ini.readString(QStringLiteral("VORN1"), QStringLiteral("Database")).trimmed();
    iPorta = ini.readInteger(QStringLiteral("VORN1"), QStringLiteral("Porta"), 3050);
    if (iPorta <= 0) iPorta = 3050;
    // The first company is chosen from the start, so Entrar works without a click on a list.
    sSelecionar = sDataBase;
    sSelecionar2.clear();

    // A line longer than the reader takes would give a path cut short, and a misleading error later.
    if (sDataBase.isEmpty() || ini.longLine() > 0) {
        Globais::bLiberado = false;
        // longLine() doubles as the line's number, and 0 means none was too long; the extra
        // sentence is then left out and only the general message appears.
        const QString linha = ini.longLine() > 0
                                  ? QStringLiteral("A linha %1 de %2 passa de %3 caracteres.\r")
                                        .arg(ini.longLine())
                                        .arg(m_arquivoIni)
                                        .arg(TIniFile::kMaxLine)
                                  : QString();
        dialogs().error(QStringLiteral("Não foi possivel carregar o arquivo de configuração\r") + linha +
                        QStringLiteral("Entre em contato com o suporte técnico do sistema."));
        // reject() only closes the dialog; the return is what stops the rest of the set-up from
        // running.
        reject();
        return;
    }
    m_tempoResposta = ini.readInteger(QStringLiteral("Acesso"), QStringLiteral("TempoResposta"), 30);
    // Zero or a negative limit falls back to 30 seconds, as a missing entry does.
    if (m_tempoResposta <= 0) m_tempoResposta = 30;
    QString erro;
    // The account has to be complete before the first list is opened, since both lists log in with
    // it.
    if (!readDbAccount(ini, m_conta, erro)) {
        Globais::bLiberado = false;
        dialogs().error(erro);
        reject();
        return;
    }

    // A failure here is shown but does not end the set-up: the second company is still listed and
    // can be chosen.
    try {
        listar(ConnLista1, qryLista1, DBGrid1, sDataBase, iPorta);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    const QDateTime agora = appClock().now();
    lblDataAtual->setText(agora.toString(QStringLiteral("dd/MM/yy")));
    lblHoraAtual->setText(agora.toString(QStringLiteral("hh:mm")));
    botao_Entrar->setFocus();

    sDataBase2 = ini.readString(QStringLiteral("VORN2"), QStringLiteral("Database")).trimmed();
    iPorta2 = ini.readInteger(QStringLiteral("VORN2"), QStringLiteral("Porta"), 3050);
    if (iPorta2 <= 0) iPorta2 = 3050;
    // Without a second database its list is hidden, and teclaPreview relies on that visibility
    // before moving the focus there.
    DBGrid2->setVisible(!sDataBase2.isEmpty());
    if (!sDataBase2.isEmpty()) {
        try {
            listar(ConnLista2, qryLista2, DBGrid2, sDataBase2, iPorta2);
        } catch (const EDatabaseError &e) {
            dialogs().error(e.message());
        }
    }
}

void TfrmInstalar::DBGrid1Click()
{
    // One string is filled and the other cleared, so at most one company is selected at any time;
    // the aqua background shows which.
    sSelecionar = sDataBase;
    sSelecionar2.clear();
    colorir(DBGrid1, TColors::clAqua);
    colorir(DBGrid2, TColors::clWhite);
    botao_Entrar->setEnabled(true);
}

void TfrmInstalar::DBGrid2Click()
{
    sSelecionar2 = sDataBase2;
    // Clearing the first company matters because FormShow preselected it.
    sSelecionar.clear();
    colorir(DBGrid2, TColors::clAqua);
    colorir(DBGrid1, TColors::clWhite);
    botao_Entrar->setEnabled(true);
}

void TfrmInstalar::botao_EntrarClick()
{
    // Both strings are empty only when no database is selected; the dialog then stays open.
    if (sSelecionar.isEmpty() && sSelecionar2.isEmpty()) {
        dialogs().warning(QStringLiteral("Selecione alguma Empresa"));
        Globais::bLiberado = false;
        return;
    }
    // Disabled while the attempt lasts; the failure and success paths below each enable it again.
    botao_Entrar->setEnabled(false);
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    try {
        // Closed before configuring, so that the query below connects with the new parameters.
        conn.close();
        conn.configure(parametros(selecionado(), portaSelecionada()));
        TQuery q(conn);
        // RDB$DATABASE holds exactly one row, so this returns one timestamp. It also proves that
        // the database answers with this account before the dialog accepts.
        q.add(QStringLiteral("Select CURRENT_TIMESTAMP From RDB$DATABASE"));
        q.open();
        // The column has no alias, so it is found by position, through whatever name the server
        // gave it.
        QDateTime servidor = q.field(q.fieldNames().value(0)).asDateTime();
        const QTime hora = servidor.time();
        // Drops the fraction. With the server at 10:00:05, a local clock at 10:00:05.900 is 900 ms
        // away and stays, while one at 10:00:06.000 is 1000 ms away and is set.
        servidor.setTime(QTime(hora.hour(), hora.minute(), hora.second()));
        // The server's time comes to the second: a clock already within that second is left alone rather than
        // set back by its fraction. A workstation that may not change its clock keeps its own time.
        if (qAbs(appClock().now().msecsTo(servidor)) >= 1000) (void)appClock().setSystemTime(servidor);
    } catch (const EDatabaseError &e) {
        // The user may choose again or leave.
        botao_Entrar->setEnabled(true);
        dialogs().error(e.message());
        return;
    }
    botao_Entrar->setEnabled(true);
    // Set before accept(), so the flag is already right when the caller regains control.
    Globais::bLiberado = true;
    accept();
}

// Returns true for a key it has dealt with and false for one left to the normal handling.
bool TfrmInstalar::teclaPreview(QWidget *target, QKeyEvent *event)
{
    // Down leaves the first list whatever the current row, which costs nothing because each list
    // shows only the record with CODIGO 1.
    if (event->key() == Qt::Key_Down && target == DBGrid1 && DBGrid2->isVisible()) {
        DBGrid2->setEnabled(true);
        DBGrid2->setFocus();
        return true;
    }
    if (event->key() == Qt::Key_Up && target == DBGrid2) {
        DBGrid1->setFocus();
        return true;
    }
    // Enter and Esc move between controls even from the lists.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((enter || event->key() == Qt::Key_Escape) && (target == DBGrid1 || target == DBGrid2)) {
        // Enter goes forward in the focus chain and Esc goes backward, so Esc in a list moves the
        // focus instead of rejecting the dialog.
        QWidget *next = enter ? target->nextInFocusChain() : target->previousInFocusChain();
        // The focus chain is a ring that also holds labels and hidden widgets, so anything Tab
        // could not reach is passed over, such as a hidden second list. Coming back to the target
        // ends the search and leaves the focus where it was.
        while (next && next != target &&
               !(next->isVisible() && next->isEnabled() && next->window() == this &&
                 (next->focusPolicy() & Qt::TabFocus)))
            next = enter ? next->nextInFocusChain() : next->previousInFocusChain();
        if (next) next->setFocus();
        return true;
    }
    return false;
}
