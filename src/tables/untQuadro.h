#pragma once

#include "dbquery.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;
class TfraMesa;
struct TMesa;
namespace CabecalhoQuadro {
struct TContador;
}

// The scrolling board of the board windows (tables, deliveries, deliveries on their way): rows of iColCount
// tiles, each row a panel "pnlMesa" + the number of its first tile, a row's height a share of the visible
// height for iRowCount rows, a tile's width a share of the width for iColCount tiles.
// A rebuild gives each number the tile that showed it in the last build, so that a table that stays open keeps
// its texts and colours and only moves when tables before it came or went: Qt takes far longer to create
// hundreds of widgets, or to measure again the texts of every tile that shows another table, than to move
// them. A number new to the board takes the tile of one that left, and only then is a tile made (by the
// window's `TNovaMesa`); tiles left over are destroyed, and a new number of tiles per row starts the board
// over. The board places its tiles itself, each at its column of its row.
class TQuadro
{
public:
    // Makes a blank tile in the row panel it is given, with what it keeps for good (its click, say).
    using TNovaMesa = std::function<TfraMesa *(QWidget *linha)>;
    TQuadro(QScrollArea *area, TNovaMesa nova);

    // Starts a build.
    void iniciar(int colunas, int linhas);
    // The same, sharing out `area` instead of the room the scroll area offers.
    void iniciar(int colunas, int linhas, QSize area);
    // The tile at the next place of the board, numbered `codigo` and named after it, on the background of a
    // selected tile when it shows the selected row. `abertura` tells the row from a later one under the same
    // number (a table closed and another opened), the selection staying with its row. Everything else it shows
    // is the caller's to set.
    TfraMesa *proxima(int codigo, const QDateTime &abertura = QDateTime());
    // Ends a build: the tiles and rows of the last build not taken again are destroyed, new ones shown.
    void mostrar();
    // Every tile of the board leaves it.
    void esvaziar();

    // The tile of `codigo` on the selected background, every other one on the plain one. The selection stays
    // with that row while it stays open: a whole board without it, or with another row under its number,
    // ends it.
    void selecionar(int codigo);

    // Runs `montar`, a rebuild of the board. A build that fails leaves the board hidden until the next one.
    void reconstruir(const std::function<void()> &montar);

    // What `montar` puts on the board for the rows of a query.
    using TMontagem = std::function<void(TQuery &origem)>;
    // The whole board again from `origem`, reopened; with no rows the board is empty and the counters read
    // zero.
    void criar(TQuery &origem, const QList<CabecalhoQuadro::TContador> &contadores, const TMontagem &montar);
    // The board of one customer's rows from `filtro`, reopened. False, and the board left empty and hidden,
    // when the customer has none.
    bool filtrar(TQuery &filtro, const TMontagem &montar);

    // Number and status on a tile of a MESA2 row (table or delivery), as its board shows them.
    using TMarcaMesa = std::function<void(TfraMesa *tile, int codigo, const QString &status)>;
    // A tile for each MESA2 row of `origem`, marked by `marcar`, with its waiter, note, amount and times.
    // `mesa` keeps the waiter and status of the row last put, as the board windows do.
    void montarMesas(TQuery &origem, TMesa &mesa, const TMarcaMesa &marcar);

    QWidget *conteudo() const { return m_conteudo; }

private:
    struct TSelecao
    {
        int codigo = 0;
        QDateTime abertura;
    };
    bool selecionada(int codigo, const QDateTime &abertura) const;

    QScrollArea *m_area;
    QWidget *m_conteudo;
    TNovaMesa m_nova;
    // Row panels of the last build, in board order.
    QList<QWidget *> m_linhas;
    // Tiles of this build in board order, with the row each shows.
    struct TPosto
    {
        TfraMesa *tile;
        int codigo;
        QDateTime abertura;
    };
    QList<TPosto> m_postos;
    // Tiles of the last build not taken again yet, by number.
    std::multimap<int, TfraMesa *> m_anteriores;
    // Rows and tiles to show at the end of the build: new, or moved to another row.
    QList<QWidget *> m_novos;
    std::optional<TSelecao> m_selecao;
    bool m_selecaoVista = false;
    int m_colunas = 3;
    int m_altura = 1;
    int m_largura = 1;
};

// Sellers' names by code for one build of a board, each read once: every tile of a build would read the
// same value.
class TNomesVendedores
{
public:
    TNomesVendedores();
    QString nome(int codigo);

private:
    TQuery m_qry;
    QHash<int, QString> m_nomes;
};

// A MESA2 row (table or delivery) on its tile: note, amount and times (`abertura` its HORA_INICIO, already
// read); number and status are the board's.
void preencherMesa(TfraMesa *tile, TQuery &origem, const QDateTime &abertura, const QDateTime &agora);

// Opens in `q` the MESA2 rows a board shows, `condicao` naming its range of numbers, in number order.
void AbrirMesasDoQuadro(TQuery &q, const QString &condicao);
// The same for one customer's rows, with his name.
void AbrirMesasDoCliente(TQuery &q, const QString &condicao, int cliente);

// The header every board window builds above its tiles: title, command buttons, the number field with the
// pending command's caption, the manager's fields and the status counters. Object names, captions and sizes
// stay each window's own.
namespace CabecalhoQuadro {
QLabel *titulo(QWidget *parent, const QString &caption);
// A command button: reached by its key or a click, never by Tab.
QPushButton *botao(QWidget *parent, const char *name, const QString &caption);
QLabel *rotulo(QWidget *parent, const char *name, const QString &caption);
// A field that takes digits only and turns yellow while it has the focus.
QLineEdit *campo(QWidget *parent, const char *name, int larguraMaxima);
// The number field starts at "000"; it and the command's caption are written large.
void destacarNumero(QLineEdit *numero, QLabel *operacao);
// The manager's code and password; the password shows "#" for each digit, as the counter staff are used to.
void campoSenha(QLineEdit *senha);
void mostrar(std::initializer_list<QWidget *> widgets, bool visivel);
// Commands in rows of six cells that share whatever width the window has; the `largos` get two cells.
QGridLayout *comandos(std::initializer_list<QPushButton *> botoes,
                      std::initializer_list<QPushButton *> largos);
// Number caption and field, the command's caption taking the free room, then `resto`.
QHBoxLayout *linhaDoNumero(QLabel *rotulo, QLineEdit *numero, QLabel *operacao,
                           std::initializer_list<QWidget *> resto);

// A counter: the status letter it counts, its caption and its value.
struct TContador
{
    const char *status;
    QLabel *texto;
    QLabel *valor;
};
// A counter's caption and value, bold in the counter's colour.
void destacarContador(QLabel *texto, QLabel *valor, int tcolor);
// The counters side by side, a gap between them, the free room after them.
QHBoxLayout *linhaDeContadores(const QList<TContador> &contadores);
// Counts the MESA2 rows of each counter's status (`condicao` names the range of numbers) into its value; a
// counter at zero is hidden.
void contarPorStatus(const QString &condicao, const QList<TContador> &contadores);

// The company's trade name as the window title, when there is one.
void tituloDaEmpresa(QWidget *janela);
// Focus on the field with its text selected, ready to be typed over.
void selecionar(QLineEdit *numero);
} // namespace CabecalhoQuadro
