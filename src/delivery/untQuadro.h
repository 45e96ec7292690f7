#pragma once

#include <QList>

class QScrollArea;
class QHBoxLayout;
class QWidget;

// The scrolling board of the delivery windows, built as the table board is: rows of iColCount tiles, each
// row a panel "pnlMesa" + the number of its first tile, a row's height a share of the visible height for
// iRowCount rows, a tile's width a share of the width for iColCount tiles. Everything of a build is made
// visible at its end, together.
class TQuadro
{
public:
    explicit TQuadro(QScrollArea *area);

    // Destroys every row of the previous build with its tiles.
    void limpar();
    void iniciar(int colunas, int linhas);
    // The parent of the next tile, numbered `codigo`: a new row every `colunas` tiles.
    QWidget *proximaLinha(int codigo);
    void colocar(QWidget *tile);
    void mostrar();

    QWidget *conteudo() const { return m_conteudo; }

private:
    QScrollArea *m_area;
    QWidget *m_conteudo;
    QList<QWidget *> m_criados;
    QWidget *m_linha = nullptr;
    QHBoxLayout *m_linhaLayout = nullptr;
    int m_colunas = 3;
    int m_altura = 1;
    int m_largura = 1;
    int m_indice = 0;
};
