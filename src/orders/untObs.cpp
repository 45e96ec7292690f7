/*
 * Edits the kitchen note of one stored order line in a small modal dialog. The creator sets iCod
 * and iSeq, the first show loads the note through TPedido, and "&Gravar" writes the text back the
 * same way. The dialog closes with Accepted once the note is stored, and stays open with the text
 * intact when the user can still do something about a refusal. The keyboard path runs through
 * teclaPrevia, which moves from the note to the buttons.
 */
#include "untObs.h"

#include "dberror.h"
#include "dialogs.h"
#include "keypreview.h"
#include "untdtmBrelvin.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TObsItemBar::TObsItemBar(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TObsItemBar"));
    setWindowTitle(QStringLiteral("ObsItemBar"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    BitBtn1 = new QPushButton(QStringLiteral("&Gravar"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TObsItemBar::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TObsItemBar::BitBtn2Click);

    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    botoes->addWidget(BitBtn2);
    auto *tudo = new QVBoxLayout(this);
    tudo->addWidget(Memo1, 1);
    tudo->addLayout(botoes);
    resize(480, 240);

    m_keys = new KeyPreview(this, [this](QWidget *t, QKeyEvent *k) { return teclaPrevia(t, k); });
}

// Answers true for a key dealt with here. Enter and Esc in the note only move the focus to the
// matching button, so neither stores nor discards the text by itself.
bool TObsItemBar::teclaPrevia(QWidget *target, QKeyEvent *key)
{
    if (target != Memo1 || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter &&
                            key->key() != Qt::Key_Escape))
        return false;
    if (key->key() != Qt::Key_Escape && key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        // Line breaks of the note; a bare Enter moves on, as everywhere else.
        Memo1->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    QWidget *alvo = key->key() == Qt::Key_Escape ? BitBtn2 : BitBtn1;
    alvo->setFocus(Qt::OtherFocusReason);
    return true;
}

void TObsItemBar::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_mostrado)
        return;
    // Set before loading: a later show, or one after a failed load, must not replace what the user
    // has typed with the stored note.
    m_mostrado = true;
    try {
        FormShow();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

void TObsItemBar::FormShow()
{
    Memo1->setPlainText(TPedido(dtmBrelvin().ConnBrelvin, iCod).nota(iSeq));
    // setPlainText leaves the cursor at the start; from the end the user adds to the note.
    Memo1->moveCursor(QTextCursor::End);
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TObsItemBar::BitBtn1Click()
{
    TRespostaPedido r;
    try {
        r = TPedido(dtmBrelvin().ConnBrelvin, iCod).gravarNota(iSeq, Memo1->toPlainText());
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        // The dialog stays open, so the text survives a database failure and can be saved again.
        return;
    }
    switch (r.eSituacao) {
    case TSituacaoPedido::Ok:
        accept();
        return;
    case TSituacaoPedido::ItemExcluido:
        dialogs().warning(r.sMensagem);
        // The line no longer exists, so there is nothing left to correct here.
        reject();
        return;
    default:
        // Too long: the user shortens it here.
        dialogs().warning(r.sMensagem);
        Memo1->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void TObsItemBar::BitBtn2Click() { reject(); }
