#pragma once

#include "dbquery.h"

#include <QDialog>

class KeyPreview;
class QLabel;
class QPushButton;
class QTableView;

// The lines of a recorded delivery sale, read only; "Adicional" shows when the sale has add-ons.
class TfrmConsItensControle : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConsItensControle(QWidget *parent = nullptr);

    int iNrMesa = 0;
    TQuery qryItens;

    QLabel *lblNrMesa = nullptr;
    QLabel *LbTotSub = nullptr;
    QTableView *dbgItens = nullptr;
    // Shown as a label; a button so that the keyboard reaches it too.
    QPushButton *lblAdicional = nullptr;
    QPushButton *botao_sair = nullptr;

    // Reads the lines and looks for add-ons; run when shown.
    void FormShow();
    void lblAdicionalClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    KeyPreview *m_preview = nullptr;
    bool m_mostrada = false;
};

// The add-ons of a recorded delivery sale, read only.
class TfrmAdicional : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAdicional(QWidget *parent = nullptr);

    int iNrMesa = 0;
    TQuery qryAdicional;

    QLabel *lblNrMesa = nullptr;
    QTableView *dbgAdicional = nullptr;
    QPushButton *botao_sair = nullptr;

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    KeyPreview *m_preview = nullptr;
    bool m_mostrada = false;
};
