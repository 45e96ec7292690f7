#pragma once

#include <QDateTime>
#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

// One open table or tab on the board: number, status, note, elapsed times, waiter and amount. A click
// anywhere on it reaches the board through `clicked` with the tile's number; the board must take it queued,
// because its answer rebuilds the board, which may destroy this tile or give it another table.
class TfraMesa : public QFrame
{
    Q_OBJECT
public:
    explicit TfraMesa(QWidget *parent = nullptr);

    int iCodMesa = 0;

    QWidget *pnlStatus1 = nullptr;
    QWidget *pnlNumeroMesa = nullptr;
    QLabel *lblNumeroMesa = nullptr;
    QLabel *pnlStatus = nullptr;
    QWidget *pnlObservacao = nullptr;
    QLabel *lblObservacao = nullptr;
    QWidget *pnlTempoAberta = nullptr;
    QLabel *lblTempoAberta = nullptr;
    QWidget *pnlgarcom = nullptr;
    QLabel *lblGarcom = nullptr;
    QWidget *pnlVlrTotal = nullptr;
    QLabel *lblVlrTotal = nullptr;

    // Caption and colour of the status box and of the bar on the left. A board sets them again on every
    // rebuild: a colour already there is not painted in again.
    void setStatus(const QString &caption, int tcolor);
    void setBackground(int tcolor);
    int background() const { return m_background; }
    QString statusCaption() const;
    // Puts `w` into the tile's column of panels at `posicao` (number line, note, times, waiter, amount), for
    // tiles that show more than a table does.
    void inserirNaColuna(int posicao, QWidget *w, int stretch = 0);

    // Time since `from`, as a clock face shows it: "hh:nn", starting again at "00:00" after 24 hours.
    static QString tempoDecorrido(const QDateTime &from, const QDateTime &now);
    // "Aberta: hh:nn" and "Ultimo: hh:nn" on two lines.
    static QString textoTempo(const QDateTime &inicio, const QDateTime &ultimo, const QDateTime &now);

    static constexpr int clFundo = 14671839;      // 0xDFDFDF
    static constexpr int clSelecionada = 8421504; // 0x808080
    static constexpr int clPadrao = 33023;        // 0x0080FF, no status

signals:
    void clicked(int iCodMesa);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_background = clFundo;
    int m_status = -1;
    QVBoxLayout *m_coluna = nullptr;
};

// Caption and colour of a status letter on the table board; the customer-filtered board shows an occupied
// table in a brighter red.
struct TStatusMesa
{
    QString caption;
    int color;
};
TStatusMesa statusMesa(const QString &status, bool filtrado);

// Tiles per row and rows visible at once for a board window of this outer width and height: every board
// (tables, deliveries, deliveries on their way) lays out its tiles by the same rule.
int ColunasDoQuadro(int largura);
int LinhasDoQuadro(int altura);
