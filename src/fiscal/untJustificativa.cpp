/*
 * Collects one free text in a dialog and hands it back in TextoSaida. The constructor builds the
 * widgets first, then hooks the keyboard, because the key handler compares its target with the
 * memo. Each edit refreshes the counter; OK cleans the text and closes the dialog only if enough
 * of it remains, while Cancel empties the result.
 */
#include "untJustificativa.h"

#include "Lib.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "keypreview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmJustificativa::TFrmJustificativa(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmJustificativa"));
    setWindowTitle(QStringLiteral("Justificativa"));
    criaLayout();
    m_keys = new KeyPreview(this, [this](QWidget *target, QKeyEvent *e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        // The cleaned text keeps no line breaks, so the memo, too, leaves Enter and Esc to the navigation.
        if (target == MmJustificativa &&
            (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)) {
            // Enter moves the focus to the next control and Esc to the previous one, so Esc does
            // not close the dialog from the memo.
            focusNextPrevChild(e->key() != Qt::Key_Escape);
            return true;
        }
        if (e->key() == Qt::Key_F4) {
            btnOKClick();
            return true;
        }
        if (e->key() == Qt::Key_F1) {
            btnCancelarClick();
            return true;
        }
        return false;
    });
}

void TFrmJustificativa::criaLayout()
{
    auto *layout = new QVBoxLayout(this);
    LbTitulo = new QLabel(this);
    LbTitulo->setObjectName(QStringLiteral("LbTitulo"));
    QFont negrito = LbTitulo->font();
    negrito.setBold(true);
    LbTitulo->setFont(negrito);
    layout->addWidget(LbTitulo);

    MmJustificativa = new QPlainTextEdit(this);
    MmJustificativa->setObjectName(QStringLiteral("MmJustificativa"));
    // Without this, Tab would put a tab character into the text instead of leaving the memo.
    MmJustificativa->setTabChangesFocus(true);
    layout->addWidget(MmJustificativa);

    auto *rodape = new QHBoxLayout;
    LbContador = new QLabel(QStringLiteral("000"), this);
    LbContador->setObjectName(QStringLiteral("LbContador"));
    rodape->addWidget(LbContador);
    rodape->addStretch();
    btnOK = new QPushButton(QStringLiteral("F4 - OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    btnCancelar = new QPushButton(QStringLiteral("F1 - Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setAutoDefault(false);
    rodape->addWidget(btnOK);
    rodape->addWidget(btnCancelar);
    layout->addLayout(rodape);

    connect(MmJustificativa, &QPlainTextEdit::textChanged, this, &TFrmJustificativa::MmJustificativaChange);
    connect(btnOK, &QPushButton::clicked, this, &TFrmJustificativa::btnOKClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TFrmJustificativa::btnCancelarClick);
    resize(520, 260);
}

void TFrmJustificativa::setTitulo(const QString &Titulo)
{
    setWindowTitle(Titulo);
    LbTitulo->setText(Titulo);
}

void TFrmJustificativa::MmJustificativaChange()
{
    // Counts the trimmed text as typed, whereas btnOKClick measures the cleaned text.
    LbContador->setText(FormatFloat(QStringLiteral("000"),
                                    static_cast<double>(MmJustificativa->toPlainText().trimmed().size())));
}

void TFrmJustificativa::btnOKClick()
{
    TextoSaida = TValidStr::LimpaTexto(MmJustificativa->toPlainText(), 1000);
    // More than 14 means at least 15: a cleaned text of 14 characters is refused and the dialog
    // stays open for correction.
    if (TextoSaida.size() > 14) {
        accept();
        return;
    }
    dialogs().error(QStringLiteral("O texto deve conter no mínimo 15 caracteres"));
    MmJustificativa->setFocus();
}

void TFrmJustificativa::btnCancelarClick()
{
    // A refused OK has already stored its short text here, so it is emptied before rejecting.
    TextoSaida.clear();
    reject();
}
