#include "untObs.h"

#include "dberror.h"
#include "dbquery.h"
#include "dialogs.h"
#include "keypreview.h"
#include "untdtmBrelvin.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString LinhasDaNota(const QString &texto)
{
    if (texto.isEmpty())
        return QString();
    QStringList linhas = QString(texto).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    if (linhas.size() > 1 && linhas.last().isEmpty())
        linhas.removeLast();
    QString nota;
    for (const QString &l : linhas)
        nota += l + QStringLiteral("\r\n");
    return nota;
}

QString NotaParaTexto(const QString &armazenada)
{
    QString t = QString(armazenada).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(u'\n'))
        t.chop(1);
    return t;
}

QString ItemExcluidoEmOutroTerminal() { return QStringLiteral("Item já foi excluído em outro terminal."); }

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
    m_mostrado = true;
    try {
        FormShow();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

void TObsItemBar::FormShow()
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO_MESA,SEQ_PRODUTO,OBSERVACAO"))
        .add(QStringLiteral("FROM MESA_ITEM2"))
        .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MESA AND SEQ_PRODUTO=:SEQ_PRODUTO"));
    q.setParam(QStringLiteral("CODIGO_MESA"), iCod);
    q.setParam(QStringLiteral("SEQ_PRODUTO"), iSeq);
    q.open();
    Memo1->setPlainText(NotaParaTexto(q.field(QStringLiteral("OBSERVACAO")).asString()));
    Memo1->moveCursor(QTextCursor::End);
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TObsItemBar::BitBtn1Click()
{
    const QString nota = LinhasDaNota(Memo1->toPlainText());
    // The column counts characters, and every line of the note takes a CR LF there.
    const qsizetype tamanho = nota.toUcs4().size();
    if (tamanho > kTamanhoNota) {
        dialogs().warning(
            QStringLiteral("Observação muito longa: %1 caracteres, o máximo é %2 (cada quebra de "
                           "linha conta como 2). Encurte o texto para gravar.")
                .arg(tamanho)
                .arg(kTamanhoNota));
        Memo1->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("UPDATE MESA_ITEM2 SET"))
            .add(QStringLiteral("OBSERVACAO=:OBSERVACAO"))
            .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MESA AND SEQ_PRODUTO=:SEQ_PRODUTO"));
        q.setParam(QStringLiteral("OBSERVACAO"), nota);
        q.setParam(QStringLiteral("CODIGO_MESA"), iCod);
        q.setParam(QStringLiteral("SEQ_PRODUTO"), iSeq);
        const bool achou = q.execSql() > 0;
        dtmBrelvin().ConnBrelvin.commitIfOpen();
        if (!achou) {
            dialogs().warning(ItemExcluidoEmOutroTerminal());
            reject();
            return;
        }
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }
    accept();
}

void TObsItemBar::BitBtn2Click() { reject(); }
