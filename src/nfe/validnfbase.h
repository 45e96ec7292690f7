#pragma once

#include <QDate>
#include <QString>

// What the fiscal service knows of the documents themselves, without the database or a window: the
// authority's status codes, the access key, and where the table of the authority's addresses is. The
// program's fiscal service (TValidNf) extends it; the stand-in authority uses it alone.
class TValidNfBase
{
public:
    TValidNfBase() = delete;

    static bool HeCodTransmitida(int CodRetorno);
    static bool HeCodCancelada(int CodRetorno);
    static bool HeCodDenegada(int CodRetorno);
    static bool HeCodInutilizada(int CodRetorno);
    static bool HeCodLoteProcessamento(int CodRetorno);
    static bool HeCodRejeitada(int CodRetorno);
    static void RetornaSituacaTxt(int CodRetorno, QString &SituacaoNfe, QString &CodSitSped);

    // The 44-digit access key of those fields; throws EAValidacException when a field does not fit.
    static QString MontaChave(int codigoUF, const QDate &emissao, const QString &CNPJ, int modelo, int serie,
                              int numero, int tpemi, int codigoNumerico);
    // The modulus-11 check digit of the first 43 digits.
    static int DigitoChave(const QString &chave43);
    // 44 digits whose last is the check digit of the others.
    static bool ChaveValida(const QString &chave);

    // The table of web-service addresses ([Fiscal] "ArquivoServicos" of the program's INI, or the one beside
    // the program).
    static QString ArquivoServicos();
};
