#pragma once

#include "nfemodelo.h"

#include <QDateTime>
#include <QString>

// What the consumer's copy shows beyond the note itself: the authority's answer and the texts the signed
// document carries. The caller fills it from the processed note.
struct TDadosDanfeNfce
{
    int cStat = 0;        // processing status; 100 is an authorised note
    QString nProt;        // protocol number, empty while not authorised
    QDateTime dhRecbto;   // the authority's reception time
    QString sQrCode;      // the QR-code text of infNFeSupl
    QString sUrlConsulta; // the consultation address of the note's state and environment
};

// A processed note as the component saved it, read back: the note and the authority's answer it carries.
class TNFeProcessada
{
public:
    // Of a processed note saved by the component (nfeProc, or a bare NFe): what the print shows. False with
    // the reason in `error` when the file can not be read as a note.
    static bool lerXmlProcessado(const QString &arquivoXml, TNFe &nota, TDadosDanfeNfce &dados,
                                 QString *error);
};
