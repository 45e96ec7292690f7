#pragma once

#include "dbquery.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class KeyPreview;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Lists the items of one operation and lets the user correct their CST/CSOSN, CFOP and NCM, one by one or
// all at once. It cannot be left while an item carries a code missing from the tax tables; on leaving, the
// CST and CFOP go back into the operation's item table and the NCM into the product.
class TEditaItemNFE : public QDialog
{
    Q_OBJECT
public:
    explicit TEditaItemNFE(QWidget *parent = nullptr);
    ~TEditaItemNFE() override;

    // Set before showing.
    QString TABELA;
    int iCod_Venda = 0;

    TQuery CdsItem;

    QLabel *LbTabela = nullptr;
    QLineEdit *EdtCstTodos = nullptr;
    QPushButton *btnAlterarCst = nullptr;
    QLabel *LblCST = nullptr;
    QLineEdit *edtCfopTodos = nullptr;
    QPushButton *btnAlterarCfop = nullptr;
    QTableView *dbgItens = nullptr;
    QPushButton *bbtn_sair = nullptr;

    enum class Lista { CST, CFOP, NCM };
    // Opens a pick list on `inicial` and answers the chosen code, or nothing when it was closed without one.
    // The real lists by default; a test answers in their place.
    std::function<std::optional<QString>(Lista lista, const QString &inicial)> escolheCodigo;

    // Grid columns of the editable codes.
    static constexpr int kColunaCST = 3;
    static constexpr int kColunaCFOP = 4;
    static constexpr int kColunaNCM = 5;

    // Loads the items (what showing does); false when the table is refused or has no items for the code.
    bool FormShow();
    void btnAlterarCstClick();
    void btnAlterarCfopClick();
    // Leaving either "all items" edit: the typed CST must exist for the company's regime.
    bool EdtCstTodosExit();
    // The checks and the writing of closing; false keeps the window open.
    bool FormCloseQuery();
    // F3 where the focus is.
    void teclaF3();

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void montaTela();
    QString regime() const;
    QString linkLinha() const;
    void pick(Lista lista, int coluna);

    KeyPreview *m_teclas = nullptr;
    bool m_carregou = false;
    bool m_mostrado = false;
};
