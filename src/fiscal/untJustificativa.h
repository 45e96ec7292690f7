#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class KeyPreview;

// Asks the free text that a cancellation sends to the tax authority: at least 15 characters once cleaned.
class TFrmJustificativa : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmJustificativa(QWidget *parent = nullptr);

    // Sets the window caption and the title label.
    void setTitulo(const QString &Titulo);

    // The accepted text, cleaned; empty when the user cancelled.
    QString TextoSaida;

    QLabel *LbTitulo = nullptr;
    QPlainTextEdit *MmJustificativa = nullptr;
    QLabel *LbContador = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancelar = nullptr;

    void MmJustificativaChange();
    void btnOKClick();
    void btnCancelarClick();

private:
    void criaLayout();
    KeyPreview *m_keys = nullptr;
};
