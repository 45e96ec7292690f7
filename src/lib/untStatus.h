#pragma once

#include <QDialog>

class QLabel;

// The small window that tells the user a long search is still running. It is shown without blocking and
// hidden by the routine that showed it.
class TfrmStatus : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget *parent = nullptr);

    // Shows the title and the text, brings the window to the front and lets the screen repaint.
    void Mostra(const QString &Titulo, const QString &Texto);

    QLabel *lblTitulo = nullptr;
    QLabel *lblTexto = nullptr;

private:
    void criaLayout();
};
