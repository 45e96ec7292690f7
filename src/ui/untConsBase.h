#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class KeyPreview;
class QButtonGroup;
class QGroupBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QValidator;
class TQuery;

// Upper-case entry, as the search and name fields of the registry screens expect.
void ForcaMaiusculas(QLineEdit *edit);

// One choice of the "Ordem Pesquisa" group: the key that picks it, the column searched and what may be typed.
struct TColunaPesquisa
{
    Qt::Key tecla;
    QString item;   // text of the radio item
    QString rotulo; // label beside the search edit
    QString campo;  // column of the list; never typed text
    bool soNumero = false;
    int tamanho = 0; // longest text accepted, 0 for no limit
};

// The search of every list of the registry: an upper-case search edit with its label, the column choice, the
// match mode and the grid over the list's query.
//
// Filtro: every change of a non-blank text asks the caller's lookup to reopen the query with the pattern (the
// list then holds only the matches). Localiza: every change re-reads the whole list and moves to the first
// row whose column starts with the text, ignoring case (the match mode has no effect there).
class TPesquisa : public QObject
{
    Q_OBJECT
public:
    enum Modo { Filtro, Localiza };
    using Buscar = std::function<void(const QString &campo, const QString &padrao)>;
    using Reler = std::function<void()>;

    TPesquisa(QWidget *janela, const QString &nomeOrdem, QList<TColunaPesquisa> colunas, Modo modo);

    QLineEdit *EditPesquisa;
    QLabel *Label_pesquisa;
    QGroupBox *RgpOrdem;
    QGroupBox *RgpPesq; // "Forma de Pesquisa"
    QTableView *dbgConsulta;

    void setQuery(TQuery *query);
    TQuery *query() const { return m_query; }
    void setBuscar(Buscar buscar) { m_buscar = std::move(buscar); }
    void setReler(Reler reler) { m_reler = std::move(reler); }
    // Grid columns in this order, with optional titles; the other columns of the query stay hidden.
    void setColunasGrid(const QStringList &campos, const QHash<QString, QString> &titulos = {});

    void escolheColuna(int indice);
    bool escolheColunaPorCampo(const QString &campo);
    QString campo() const;
    int colunaAtual() const { return m_coluna; }
    Modo modo() const { return m_modo; }
    // Lays out the column choice beside the match mode, then the label and the search edit, one row each.
    void montaBusca(QVBoxLayout *layout);
    // Runs the search for the current text (also what a change of the text does).
    void pesquisa();
    bool temLinha() const;

    // Keys of the search seen first by the window: the column keys, Up and Down from the search edit into the
    // grid, the digit rule of numeric columns, and Left/Right in the grid of a locate list. True when used.
    bool trataTecla(QWidget *alvo, QKeyEvent *evento);

signals:
    void linhaClicada();
    void colunaEscolhida(const QString &campo);

private:
    void textoMudou(const QString &texto);
    void localiza(const QString &texto);
    void aplicaColunasGrid();
    void moveLinha(bool proxima);
    void sincronizaGrid(int linha);

    QWidget *m_janela;
    QList<TColunaPesquisa> m_colunas;
    Modo m_modo;
    QButtonGroup *m_grupoOrdem;
    QButtonGroup *m_grupoForma;
    QValidator *m_soDigitos;
    TQuery *m_query = nullptr;
    Buscar m_buscar;
    Reler m_reler;
    QStringList m_colunasGrid;
    QHash<QString, QString> m_titulos;
    int m_coluna = -1;
};

// The pick lists: "F1-Fechar", the search, and choosing a row. A list answers Accepted when a row was chosen
// (the row stays current in the list's query) and Rejected when it was closed without one, so that its
// caller changes nothing then.
class TfrmConsBase : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConsBase(QWidget *parent = nullptr);
    ~TfrmConsBase() override;

    QPushButton *btnFechar;
    TPesquisa *pesquisa = nullptr;

    // The query whose current row is the choice.
    virtual TQuery &lista() = 0;
    // Closes with the current row as the choice; nothing happens on an empty list.
    void escolhe();
    // Every column of the chosen row, for callers that open the list by name.
    void preencheSaida(QVariantMap &saida) const;
    void done(int resultado) override;

protected:
    // The subclass builds its search, then calls this at the end of its constructor.
    void inicializa(TPesquisa *p, int colunaInicial);
    // A list over a large table reads its rows on demand while the window is open (call before its first
    // search); closing the window ends the reading and gives the query back to reading whole results.
    void leSobDemanda();
    void montaTela();
    // Widgets of a list above the grid, and buttons beside "F1-Fechar".
    virtual void montaTopo(QVBoxLayout *) {}
    virtual void montaBotoes(QHBoxLayout *) {}
    // A key typed in the grid; true when it chose the row.
    virtual bool teclaGrid(QKeyEvent *evento);
    // The list's own keys (F10, Alt+F5); true when used.
    virtual bool teclaExtra(QKeyEvent *) { return false; }

private:
    bool FormKeyDown(QWidget *alvo, QKeyEvent *evento);

    void encerraLeitura();

    KeyPreview *m_teclas = nullptr;
    TQuery *m_sobDemanda = nullptr;
};
