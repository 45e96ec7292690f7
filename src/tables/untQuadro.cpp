/*
 * Keeps a scrolling grid of table or delivery tiles in step with rows read from MESA2, reusing the
 * widgets of the previous build wherever it can. A build runs in a fixed order: iniciar sets the
 * measures and offers the old tiles for reuse, proxima is called once per row in ascending number,
 * and mostrar destroys what was not reused and shows what is new. The selection is kept as number
 * plus opening time, outside the tiles, so it survives rebuilds. The free functions around the
 * board open the queries that feed it, fill the tiles and build the header controls above it.
 */
#include "untQuadro.h"

#include "Lib.h"
#include "clock.h"
#include "dbquery.h"
#include "focuscolour.h"
#include "formatfloat.h"
#include "tcolor.h"
#include "untDados.h"
#include "untdtmBrelvin.h"
#include "untfraMesa.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// The scroll area takes ownership of the content widget, and the rows and tiles hang below that
// widget. There is no destructor here, so the board must not be used once the area is gone.
TQuadro::TQuadro(QScrollArea *area, TNovaMesa nova) : m_area(area), m_nova(std::move(nova))
{
    m_area->setFrameShape(QFrame::NoFrame);
    // The board is read, never typed into: Esc from the number field must not land here, where the command
    // keys that act only from the number field would silently stop.
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_conteudo = new QWidget;
    m_conteudo->setObjectName(QStringLiteral("pnlQuadro"));
    auto *linhas = new QVBoxLayout(m_conteudo);
    linhas->setContentsMargins(0, 0, 0, 0);
    linhas->setSpacing(0);
    // This stretch stays the last item of the layout: proxima inserts each row before it, which
    // keeps a few rows at the top instead of spread over the height.
    linhas->addStretch(1);
    // Handed over only now because QScrollArea expects the widget to have its layout already.
    m_area->setWidget(m_conteudo);
}

void TQuadro::esvaziar()
{
    // Row panels own their tiles.
    qDeleteAll(m_linhas);
    // Rows created in an unfinished build are in m_novos as well as in m_linhas, and tiles are in
    // m_postos or m_anteriores. All of them died with the row panels, so every list is cleared
    // together or it would hold dangling pointers. The selection is left alone, since filtrar
    // empties the board without ending it.
    m_linhas.clear();
    m_postos.clear();
    m_anteriores.clear();
    m_novos.clear();
}

void TQuadro::iniciar(int colunas, int linhas)
{
    // The room the board has, scroll bar included (the share of the width leaves it room): at the first
    // show the viewport has not been laid out yet and would still have its default size.
    iniciar(colunas, linhas, m_area->maximumViewportSize());
}

void TQuadro::iniciar(int colunas, int linhas, QSize area)
{
    // Column and row counts below 1 count as 1, which keeps the divisions here and in proxima
    // valid. With an area of 1000 by 603, 6 columns and 4 rows, a tile is 980 / 6 = 163 wide and a
    // row 600 / 4 = 150 high.
    m_colunas = std::max(1, colunas);
    m_altura = std::max(1, (area.height() - 3) / std::max(1, linhas));
    m_largura = std::max(1, (area.width() - 20) / m_colunas);
    // A build that failed half-way left tiles never shown: the board starts over.
    if (!m_novos.isEmpty())
        esvaziar();
    // The tiles of the last build are on offer to this one (with those a failed build had not taken yet).
    for (const TPosto &p : std::as_const(m_postos))
        m_anteriores.emplace(p.codigo, p.tile);
    m_postos.clear();
    // proxima sets this again when the selected row turns up. criar relies on the flag describing
    // the current build only, so each build has to pass through here.
    m_selecaoVista = false;
}

bool TQuadro::selecionada(int codigo, const QDateTime &abertura) const
{
    // Both parts must match: table 5 closed and opened again has the same number but another
    // HORA_INICIO, and is not selected.
    return m_selecao && m_selecao->codigo == codigo && m_selecao->abertura == abertura;
}

TfraMesa *TQuadro::proxima(int codigo, const QDateTime &abertura)
{
    // The place follows from how many tiles this build has put so far. With 3 columns, the eighth
    // tile has index 7 and goes to row 2, column 1, both counted from zero.
    const int indice = int(m_postos.size());
    const int fila = indice / m_colunas;
    const int coluna = indice % m_colunas;
    if (fila == m_linhas.size()) {
        auto *linha = new QWidget(m_conteudo);
        auto *linhas = static_cast<QVBoxLayout *>(m_conteudo->layout());
        linhas->insertWidget(linhas->count() - 1, linha);
        m_linhas << linha;
        m_novos << linha;
    }
    QWidget *linha = m_linhas.at(fila);
    // The first tile of a row renames the panel and sets its height again, because a reused row
    // may now start with another number or have other measures.
    if (coluna == 0) {
        linha->setObjectName(QStringLiteral("pnlMesa%1").arg(codigo));
        linha->setFixedHeight(m_altura);
    }

    TfraMesa *tile = nullptr;
    // Suppose the last build had 1, 2, 3 and this one has 1, 3, 4. Numbers 1 and 3 find their own
    // tiles; 4 finds none, and the lowest one left is 2, which is below 4 and so can no longer be
    // asked for. Its tile is renumbered as 4. Rows out of order would lose their own tiles to
    // other numbers this way.
    auto mesmo = m_anteriores.find(codigo);
    // Numbers come in ascending order: a number of the last build below this one that no row took is gone
    // from the board, and its tile serves this newcomer.
    if (mesmo == m_anteriores.end() && !m_anteriores.empty() && m_anteriores.begin()->first < codigo)
        mesmo = m_anteriores.begin();
    if (mesmo != m_anteriores.end()) {
        tile = mesmo->second;
        // Taken off the offer at once: whatever is still in m_anteriores when mostrar runs is
        // deleted.
        m_anteriores.erase(mesmo);
        if (tile->parentWidget() != linha) {
            // A widget given another parent is hidden until shown again.
            tile->setParent(linha);
            m_novos << tile;
        }
    } else {
        tile = m_nova(linha);
        m_novos << tile;
    }
    m_postos.append({tile, codigo, abertura});

    tile->setObjectName(QStringLiteral("fraMesa%1").arg(codigo));
    tile->iCodMesa = codigo;
    tile->setFixedWidth(m_largura);
    // As a row laid out from the left would place it: a pixel of margin, two between tiles.
    tile->setGeometry(1 + coluna * (m_largura + 2), 1, m_largura, std::max(0, m_altura - 2));
    const bool cinza = selecionada(codigo, abertura);
    m_selecaoVista = m_selecaoVista || cinza;
    tile->setBackground(cinza ? TfraMesa::clSelecionada : TfraMesa::clFundo);
    return tile;
}

void TQuadro::mostrar()
{
    // Leftover tiles go before leftover rows. They are children of row panels, so deleting the
    // rows first would destroy some of them and leave this loop deleting them a second time.
    for (const auto &[codigo, tile] : m_anteriores)
        delete tile;
    m_anteriores.clear();
    // Rounded up: 7 tiles in 3 columns need (7 + 2) / 3 = 3 rows. Tiles in use were already moved
    // to one of these rows by proxima, so the panels deleted below hold none of them.
    const qsizetype linhas = (m_postos.size() + m_colunas - 1) / m_colunas;
    for (qsizetype i = linhas; i < m_linhas.size(); ++i)
        delete m_linhas.at(i);
    m_linhas.resize(linhas);
    for (QWidget *w : std::as_const(m_novos))
        w->setVisible(true);
    // An empty list marks the build as finished; iniciar takes anything left in it as a sign of a
    // failed one and starts over.
    m_novos.clear();
}

void TQuadro::selecionar(int codigo)
{
    // A number that is not on the board just clears the selection, and the second loop then puts
    // every tile on the plain background.
    m_selecao.reset();
    for (const TPosto &p : std::as_const(m_postos)) {
        if (p.codigo == codigo) m_selecao = TSelecao{p.codigo, p.abertura};
    }
    for (const TPosto &p : std::as_const(m_postos))
        p.tile->setBackground(selecionada(p.codigo, p.abertura) ? TfraMesa::clSelecionada
                                                                : TfraMesa::clFundo);
}

void TQuadro::reconstruir(const std::function<void()> &montar)
{
    // Not hidden while it is rebuilt: nothing is painted before the build returns, and hiding and showing
    // again hundreds of tiles would cost more than the build itself.
    try {
        montar();
    } catch (...) {
        // Hides a half-built board, then lets the exception go on to the caller. The next build
        // that succeeds shows the area again.
        m_area->hide();
        throw;
    }
    m_area->show();
}

void TQuadro::criar(TQuery &origem, const QList<CabecalhoQuadro::TContador> &contadores,
                    const TMontagem &montar)
{
    reconstruir([&] {
        origem.close();
        origem.open();
        if (!origem.isEmpty()) {
            montar(origem);
        } else {
            esvaziar();
            // With no rows montar is not run, so neither is iniciar, and the flag would still tell
            // of the previous build. Resetting it makes the check below drop the selection.
            m_selecaoVista = false;
            for (const CabecalhoQuadro::TContador &c : contadores)
                c.valor->setText(QStringLiteral("0"));
        }
        // The whole board has every open row: the selected one is not among them, it closed.
        if (!m_selecaoVista) m_selecao.reset();
    });
}

// Unlike criar, this leaves the selection as it is: the selected row may be open and merely belong
// to another customer, and it is grey again when the whole board returns.
bool TQuadro::filtrar(TQuery &filtro, const TMontagem &montar)
{
    bool achou = false;
    reconstruir([&] {
        filtro.close();
        filtro.open();
        achou = !filtro.isEmpty();
        if (achou)
            montar(filtro);
        else
            esvaziar();
    });
    // Must come after reconstruir, which shows the area whenever nothing was thrown.
    if (!achou) m_area->hide();
    return achou;
}

// Only puts the tiles: the caller has to run iniciar before and mostrar after. The query must be
// open, in ascending CODIGO.
void TQuadro::montarMesas(TQuery &origem, TMesa &mesa, const TMarcaMesa &marcar)
{
    // Read once, so that every tile of the build measures its elapsed time against the same
    // moment.
    const QDateTime agora = appClock().now();
    TNomesVendedores garcons;
    for (origem.first(); !origem.eof(); origem.next()) {
        const int codigo = origem.field(QStringLiteral("CODIGO")).asInteger();
        mesa.sStatus = origem.field(QStringLiteral("STATUS")).asString();
        const QDateTime abertura = origem.field(QStringLiteral("HORA_INICIO")).asDateTime();
        TfraMesa *tile = proxima(codigo, abertura);
        marcar(tile, codigo, mesa.sStatus);

        const int garcom = origem.field(QStringLiteral("GARCOM")).asInteger();
        tile->lblGarcom->setText(garcons.nome(garcom));
        mesa.iVendedor = garcom;

        preencherMesa(tile, origem, abertura, agora);
    }
}

TNomesVendedores::TNomesVendedores() : m_qry(dtmBrelvin().ConnBrelvin)
{
    m_qry.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME AS NOMEGARCOM"));
    m_qry.add(QStringLiteral("FROM ACADVEND")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
}

// The query runs only for a code not seen before. A code without a row in ACADVEND gives an empty
// name, which is remembered too, so it is not looked up again for the next tile.
QString TNomesVendedores::nome(int codigo)
{
    auto nome = m_nomes.constFind(codigo);
    if (nome == m_nomes.constEnd()) {
        m_qry.close();
        m_qry.setParam(QStringLiteral("CODIG"), codigo);
        m_qry.open();
        nome = m_nomes.insert(codigo, m_qry.isEmpty() ? QString()
                                                      : m_qry.field(QStringLiteral("NOMEGARCOM")).asString());
    }
    return *nome;
}

void preencherMesa(TfraMesa *tile, TQuery &origem, const QDateTime &abertura, const QDateTime &agora)
{
    tile->lblObservacao->setText(origem.field(QStringLiteral("OBSERVACAO")).asString());
    tile->lblVlrTotal->setText(
        FormatFloat(QStringLiteral("R$ ###,###,#0.00"), origem.field(QStringLiteral("VLR_TOTAL")).asFloat()));
    tile->lblTempoAberta->setText(
        TfraMesa::textoTempo(abertura, origem.field(QStringLiteral("HORA_ULTIMO")).asDateTime(), agora));
}

// The condition becomes part of the SQL text, so it must be a complete boolean expression on
// MESA2. The order by number is what proxima needs to reuse tiles correctly.
void AbrirMesasDoQuadro(TQuery &q, const QString &condicao)
{
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT"));
    q.add(QStringLiteral("M.CODIGO,M.HORA_INICIO,M.HORA_ULTIMO,M.GARCOM,M.OBSERVACAO,M.VLR_TOTAL,M.STATUS"));
    q.add(QStringLiteral("FROM MESA2 M"));
    q.add(QStringLiteral("WHERE ") + condicao);
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.open();
}

// The condition is joined to the customer test with AND, so one containing OR needs its own
// parentheses. The LEFT JOIN keeps rows whose customer is not in ACADCLIE; their NOMECLIENTE is
// null.
void AbrirMesasDoCliente(TQuery &q, const QString &condicao, int cliente)
{
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT"));
    q.add(QStringLiteral(
        "M.CODIGO,M.HORA_INICIO,M.CLIENTE,M.HORA_ULTIMO,M.GARCOM,M.OBSERVACAO,M.VLR_TOTAL,M.STATUS,"));
    q.add(QStringLiteral("C.NOME AS NOMECLIENTE"));
    q.add(QStringLiteral("FROM MESA2 M"));
    q.add(QStringLiteral("LEFT JOIN ACADCLIE C ON C.CODIGO=M.CLIENTE"));
    q.add(QStringLiteral("WHERE ") + condicao + QStringLiteral(" AND CLIENTE=:CLIENTE"));
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.setParam(QStringLiteral("CLIENTE"), cliente);
    q.open();
}

namespace CabecalhoQuadro {

QLabel *titulo(QWidget *parent, const QString &caption)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QStringLiteral("lblTitulo"));
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    l->setFont(f);
    return l;
}

QPushButton *botao(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without focus, a click on the button leaves the cursor in the number field.
    b->setFocusPolicy(Qt::NoFocus);
    // Inside a QDialog buttons are auto-default, and Enter in a field could press one of them.
    b->setAutoDefault(false);
    return b;
}

QLabel *rotulo(QWidget *parent, const char *name, const QString &caption)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit *campo(QWidget *parent, const char *name, int larguraMaxima)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(larguraMaxima);
    TauxNumero::InstallKeyNumero(e);
    yellowWhileFocused(e);
    return e;
}

void destacarNumero(QLineEdit *numero, QLabel *operacao)
{
    numero->setText(QStringLiteral("000"));
    QFont grande = numero->font();
    grande.setBold(true);
    grande.setPointSizeF(grande.pointSizeF() * 1.5);
    numero->setFont(grande);
    // The caption takes the field's whole enlarged font, family included, so both match: from 10
    // points each becomes 15.
    operacao->setFont(grande);
}

void campoSenha(QLineEdit *senha)
{
    senha->setMaxLength(4);
    senha->setEchoMode(QLineEdit::Password);
    // 35 is the character code of "#".
    senha->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
}

void mostrar(std::initializer_list<QWidget *> widgets, bool visivel)
{
    for (QWidget *w : widgets)
        w->setVisible(visivel);
}

QGridLayout *comandos(std::initializer_list<QPushButton *> botoes,
                      std::initializer_list<QPushButton *> largos)
{
    auto *grade = new QGridLayout;
    int posicao = 0;
    for (QPushButton *b : botoes) {
        // Ignoring the width hint stops long captions from widening their column; the minimum of
        // 60 still holds.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setMinimumWidth(60);
        b->setMinimumHeight(34);
        // Positions count cells, not buttons: a normal, a wide and another normal button start at
        // 0, 1 and 3, and the next at 4. A wide one should start no later than the fifth column,
        // or it reaches into a seventh.
        const int largura = std::find(largos.begin(), largos.end(), b) != largos.end() ? 2 : 1;
        grade->addWidget(b, posicao / 6, posicao % 6, 1, largura);
        posicao += largura;
    }
    return grade;
}

QHBoxLayout *linhaDoNumero(QLabel *rotulo, QLineEdit *numero, QLabel *operacao,
                           std::initializer_list<QWidget *> resto)
{
    auto *linha = new QHBoxLayout;
    linha->addWidget(rotulo);
    linha->addWidget(numero);
    linha->addSpacing(12);
    linha->addWidget(operacao, 1);
    for (QWidget *w : resto)
        linha->addWidget(w);
    return linha;
}

void destacarContador(QLabel *texto, QLabel *valor, int tcolor)
{
    for (QLabel *l : {texto, valor}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, fromTColor(tcolor));
        l->setPalette(p);
    }
}

QHBoxLayout *linhaDeContadores(const QList<TContador> &contadores)
{
    auto *linha = new QHBoxLayout;
    for (const TContador &c : contadores) {
        if (linha->count() > 0) linha->addSpacing(24);
        linha->addWidget(c.texto);
        linha->addWidget(c.valor);
    }
    linha->addStretch(1);
    return linha;
}

// One prepared text is reopened for each counter with another status letter. As in
// AbrirMesasDoCliente, a condition with OR needs parentheses.
void contarPorStatus(const QString &condicao, const QList<TContador> &contadores)
{
    TQuery conta(dtmBrelvin().ConnBrelvin);
    conta.add(QStringLiteral("SELECT COUNT (STATUS) FROM MESA2"));
    conta.add(QStringLiteral("WHERE STATUS=:STATU AND ") + condicao);
    for (const TContador &c : contadores) {
        conta.close();
        conta.setParam(QStringLiteral("STATU"), QString::fromLatin1(c.status));
        conta.open();
        // The count has no alias, so it is read through the name of the first column, whatever the
        // database calls it.
        const int n = conta.field(conta.fieldNames().value(0)).asInteger();
        c.valor->setText(FormatFloat(QStringLiteral("#,###,##0"), n));
        c.texto->setVisible(n > 0);
        c.valor->setVisible(n > 0);
    }
}

void tituloDaEmpresa(QWidget *janela)
{
    TQuery parametros(dtmBrelvin().ConnBrelvin);
    parametros.add(QStringLiteral("SELECT")).add(QStringLiteral("FANTASIA"));
    parametros.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
    parametros.open();
    // Without a row for company 1 the window keeps the title it had.
    if (!parametros.isEmpty())
        janela->setWindowTitle(parametros.field(QStringLiteral("FANTASIA")).asString());
}

void selecionar(QLineEdit *numero)
{
    numero->setFocus();
    numero->selectAll();
}

} // namespace CabecalhoQuadro
