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

TQuadro::TQuadro(QScrollArea *area) : m_area(area)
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
    linhas->addStretch(1);
    m_area->setWidget(m_conteudo);
}

void TQuadro::limpar()
{
    // Row panels own their tiles: removing the rows removes everything of the previous build.
    const QList<QWidget *> linhas = m_conteudo->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *linha : linhas)
        delete linha;
    m_criados.clear();
    m_linha = nullptr;
    m_linhaLayout = nullptr;
    m_indice = 0;
}

void TQuadro::iniciar(int colunas, int linhas)
{
    // The room the board has, scroll bar included (the share of the width leaves it room): at the first
    // show the viewport has not been laid out yet and would still have its default size.
    iniciar(colunas, linhas, m_area->maximumViewportSize());
}

void TQuadro::iniciar(int colunas, int linhas, QSize area)
{
    m_colunas = std::max(1, colunas);
    m_altura = std::max(1, (area.height() - 3) / std::max(1, linhas));
    m_largura = std::max(1, (area.width() - 20) / m_colunas);
    m_indice = 0;
}

QWidget *TQuadro::proximaLinha(int codigo)
{
    if (m_indice % m_colunas == 0 || !m_linha) {
        m_linha = new QWidget(m_conteudo);
        m_linha->setObjectName(QStringLiteral("pnlMesa%1").arg(codigo));
        m_linha->setFixedHeight(m_altura);
        m_linhaLayout = new QHBoxLayout(m_linha);
        m_linhaLayout->setContentsMargins(1, 1, 1, 1);
        m_linhaLayout->setSpacing(2);
        m_linhaLayout->setAlignment(Qt::AlignLeft);
        auto *layout = static_cast<QVBoxLayout *>(m_conteudo->layout());
        layout->insertWidget(layout->count() - 1, m_linha);
        m_criados << m_linha;
    }
    ++m_indice;
    return m_linha;
}

void TQuadro::colocar(QWidget *tile)
{
    tile->setFixedWidth(m_largura);
    m_linhaLayout->addWidget(tile);
}

void TQuadro::mostrar()
{
    for (QWidget *w : std::as_const(m_criados))
        w->setVisible(true);
    m_criados.clear();
}

void TQuadro::criar(TQuery &origem, const QList<CabecalhoQuadro::TContador> &contadores,
                    const TMontagem &montar)
{
    m_area->hide();
    limpar();
    origem.close();
    origem.open();
    if (origem.isEmpty()) {
        for (const CabecalhoQuadro::TContador &c : contadores)
            c.valor->setText(QStringLiteral("0"));
    } else {
        montar(origem);
    }
    m_area->show();
}

bool TQuadro::filtrar(TQuery &filtro, const TMontagem &montar)
{
    m_area->hide();
    limpar();
    filtro.close();
    filtro.open();
    if (filtro.isEmpty()) return false;
    montar(filtro);
    m_area->show();
    return true;
}

void TQuadro::montarMesas(TQuery &origem, TMesa &mesa, const TNovaMesa &nova)
{
    const QDateTime agora = appClock().now();
    TNomesVendedores garcons;
    for (origem.first(); !origem.eof(); origem.next()) {
        const int codigo = origem.field(QStringLiteral("CODIGO")).asInteger();
        mesa.sStatus = origem.field(QStringLiteral("STATUS")).asString();
        TfraMesa *tile = nova(proximaLinha(codigo), codigo, mesa.sStatus);
        tile->setObjectName(QStringLiteral("fraMesa%1").arg(codigo));
        tile->iCodMesa = codigo;

        const int garcom = origem.field(QStringLiteral("GARCOM")).asInteger();
        tile->lblGarcom->setText(garcons.nome(garcom));
        mesa.iVendedor = garcom;

        preencherMesa(tile, origem, agora);
        colocar(tile);
    }
}

TNomesVendedores::TNomesVendedores() : m_qry(dtmBrelvin().ConnBrelvin)
{
    m_qry.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME AS NOMEGARCOM"));
    m_qry.add(QStringLiteral("FROM ACADVEND")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
}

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

void preencherMesa(TfraMesa *tile, TQuery &origem, const QDateTime &agora)
{
    tile->lblObservacao->setText(origem.field(QStringLiteral("OBSERVACAO")).asString());
    tile->lblVlrTotal->setText(
        FormatFloat(QStringLiteral("R$ ###,###,#0.00"), origem.field(QStringLiteral("VLR_TOTAL")).asFloat()));
    tile->lblTempoAberta->setText(
        TfraMesa::textoTempo(origem.field(QStringLiteral("HORA_INICIO")).asDateTime(),
                             origem.field(QStringLiteral("HORA_ULTIMO")).asDateTime(), agora));
}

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
    b->setFocusPolicy(Qt::NoFocus);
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
    operacao->setFont(grande);
}

void campoSenha(QLineEdit *senha)
{
    senha->setMaxLength(4);
    senha->setEchoMode(QLineEdit::Password);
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
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setMinimumWidth(60);
        b->setMinimumHeight(34);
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

void contarPorStatus(const QString &condicao, const QList<TContador> &contadores)
{
    TQuery conta(dtmBrelvin().ConnBrelvin);
    conta.add(QStringLiteral("SELECT COUNT (STATUS) FROM MESA2"));
    conta.add(QStringLiteral("WHERE STATUS=:STATU AND ") + condicao);
    for (const TContador &c : contadores) {
        conta.close();
        conta.setParam(QStringLiteral("STATU"), QString::fromLatin1(c.status));
        conta.open();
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
    if (!parametros.isEmpty())
        janela->setWindowTitle(parametros.field(QStringLiteral("FANTASIA")).asString());
}

void selecionar(QLineEdit *numero)
{
    numero->setFocus();
    numero->selectAll();
}

} // namespace CabecalhoQuadro
