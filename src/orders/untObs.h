#pragma once

// The note editor of a stored order line: the kitchen note of line iSeq of table iCod, read on show and
// written back by "&Gravar".
//
// Opened by name through WindowOpener ("TObsItemBar"): inputs "iCod" (int, MESA_ITEM2.CODIGO_MESA) and "iSeq"
// (int, MESA_ITEM2.SEQ_PRODUTO). Answers Accepted when the note was written; a line that is gone is said so
// and nothing is written.

#include "pedido.h"

#include <QDialog>
#include <QString>

class KeyPreview;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;

class TObsItemBar : public QDialog
{
    Q_OBJECT
public:
    explicit TObsItemBar(QWidget *parent = nullptr);

    int iCod = 0;
    int iSeq = 0;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool teclaPrevia(QWidget *target, QKeyEvent *key);

    bool m_mostrado = false;
    KeyPreview *m_keys = nullptr;
};
