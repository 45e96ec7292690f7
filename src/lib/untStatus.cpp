/*
 * Keeps a small notice with a bold title and a text on screen while other code goes on working;
 * Mostra can be called again to change both.
 */
#include "untStatus.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

TfrmStatus::TfrmStatus(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmStatus"));
    criaLayout();
}

void TfrmStatus::criaLayout()
{
    // CustomizeWindowHint drops the default title bar buttons, leaving only the title.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    lblTitulo = new QLabel(this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    QFont negrito = lblTitulo->font();
    negrito.setBold(true);
    lblTitulo->setFont(negrito);
    lblTexto = new QLabel(this);
    lblTexto->setObjectName(QStringLiteral("lblTexto"));
    layout->addWidget(lblTitulo);
    layout->addWidget(lblTexto);
    setMinimumWidth(320);
}

void TfrmStatus::Mostra(const QString &Titulo, const QString &Texto)
{
    setWindowTitle(Titulo);
    lblTitulo->setText(Titulo);
    lblTexto->setText(Texto);
    show();
    raise();
    activateWindow();
    // Paints now, as the caller is about to be busy; keys and clicks stay queued.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
