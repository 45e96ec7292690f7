#pragma once

#include "relvendas.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>

class KeyPreview;
class QButtonGroup;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

// A group of radio items answering its item index, as the selection windows ask it.
class TRadioGroup : public QObject
{
    Q_OBJECT
public:
    TRadioGroup(QWidget *janela, const QString &nome, const QString &titulo, const QStringList &itens);
    QGroupBox *caixa;
    int itemIndex() const;
    void setItemIndex(int indice);
    bool contem(const QWidget *w) const;

private:
    QButtonGroup *m_botoes;
};

// The selection window of a sales report: the period, a code range picked from a list, the report and the
// kind of sale. Every field is checked when the focus leaves it and again when "Gerar" is pressed.
class TfrmSelecaoVendas : public QDialog
{
    Q_OBJECT
public:
    QLineEdit *MaskEdit1;
    QLineEdit *MaskEdit2;
    QLineEdit *Edit_codigoI;
    QLineEdit *Edit_codigoF;
    TRadioGroup *RadioGroup1;
    TRadioGroup *RadioGroup2;
    QPushButton *btnGerar;
    QPushButton *btnFechar;

    bool MaskEdit1Exit();
    bool MaskEdit2Exit();
    bool Edit_codigoIExit();
    bool Edit_codigoFExit();
    void RadioGroup2Exit();
    void btnGerarClick();
    // F3 on a code editor: the pick list, and the chosen code into the editor.
    void PesquisaCodigo(QLineEdit *editor);

    // The selection as it stands.
    TSelecaoVendas selecao() const;
    // The report that "Gerar" previews, for the choices as they stand.
    virtual std::unique_ptr<TRelVendas> criaRelatorio() const = 0;

protected:
    TfrmSelecaoVendas(QWidget *parent, const QString &titulo, const QStringList &itensRelatorio,
                      const QString &rotuloCodigo, const QString &listaCodigos);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void montaTela(const QString &rotuloCodigo);
    bool FormKeyDown(QWidget *alvo, QKeyEvent *evento);
    void reformataCodigo(QLineEdit *editor);
    bool recusa(QLineEdit *campo, const QString &mensagem);
    bool confereTudo();

    QString m_listaCodigos;
    KeyPreview *m_teclas;
    // The field the focus is being sent back to after a refusal: leaving another field on the way is no
    // leaving of that one.
    QPointer<QWidget> m_retorno;
};
