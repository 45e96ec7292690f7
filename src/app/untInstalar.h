#pragma once

#include "dbaccount.h"
#include "dbconnection.h"
#include "dbquery.h"

#include <QDialog>
#include <QString>

class KeyPreview;
class QLabel;
class QPushButton;
class QTableView;

// The company dialog of the start-up: lists the trade name of each company database named in the
// configuration file (at most two), and points the shared connection at the chosen one. Its only result is
// Globais::bLiberado and the reconfigured connection.
class TfrmInstalar : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInstalar(const QString &arquivoIni, QWidget *parent = nullptr);
    ~TfrmInstalar() override;

    QTableView *DBGrid1 = nullptr;
    QTableView *DBGrid2 = nullptr;
    QLabel *lblDataAtual = nullptr;
    QLabel *lblHoraAtual = nullptr;
    QPushButton *botao_Entrar = nullptr;
    QPushButton *botao_Sair = nullptr;

    // Handlers, callable without showing the dialog.
    void FormShow();
    void DBGrid1Click();
    void DBGrid2Click();
    void botao_EntrarClick();

    QString selecionado() const { return sSelecionar.isEmpty() ? sSelecionar2 : sSelecionar; }
    int portaSelecionada() const { return sSelecionar.isEmpty() ? iPorta2 : iPorta; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void montarTela();
    bool teclaPreview(QWidget *target, QKeyEvent *event);
    TConnectionParams parametros(const QString &database, int porta) const;
    void listar(TConnection &conn, TQuery &query, QTableView *grid, const QString &database, int porta);
    static void colorir(QTableView *grid, int tcolor);

    QString m_arquivoIni;
    QString sDataBase;
    QString sDataBase2;
    QString sSelecionar;
    QString sSelecionar2;
    int iPorta = 3050;
    int iPorta2 = 3050;
    TDbAccount m_conta;
    int m_tempoResposta = 30; // seconds a statement waits for a server that does not answer
    bool m_mostrado = false;

    TConnection ConnLista1;
    TConnection ConnLista2;
    TQuery qryLista1;
    TQuery qryLista2;
    KeyPreview *m_preview = nullptr;
};
