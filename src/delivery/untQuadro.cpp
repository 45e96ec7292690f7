#include "untQuadro.h"

#include <QHBoxLayout>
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
    m_colunas = std::max(1, colunas);
    // The room the board has, scroll bar included (the share of the width leaves it room): at the first
    // show the viewport has not been laid out yet and would still have its default size.
    const QSize area = m_area->maximumViewportSize();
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
