#pragma once

#include "dberror.h"
#include "untDados.h"

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QLineEdit;
class QObject;
class TConnection;
struct Report;

// A movement or counter routine that failed because the database refused a statement. The message is the
// routine's own; the database's error under it tells the caller whether another workstation got in the way
// (the same counter row or the same new key at the same moment), in which case the whole unit of work may
// simply run again.
class EAValidacBancoException : public EAValidacException
{
public:
    EAValidacBancoException(const QString &message, const EDatabaseError &causa)
        : EAValidacException(message), m_causa(causa)
    {
    }
    // The database's refusal itself.
    const EDatabaseError &causa() const { return m_causa; }
    int sqlCode() const { return m_causa.sqlCode(); }
    bool podeRepetir() const { return m_causa.podeRepetir(); }

private:
    EDatabaseError m_causa;
};

// The utility library: stateless classes whose members are all class methods, called on the class.
// Each class is declared once here; its members are grouped by concern and implemented in the Lib_*.cpp
// file of that concern.

class TauxNumero
{
public:
    TauxNumero() = delete;

    // ---- Rounding, decimal places, parsing (Lib_numeros.cpp)

    // The ABNT rule: half to even, unless anything beyond `Delta` follows the half. Digits' sign is ignored.
    static double RoundABNT(double aValue, int Digits, double Delta);
    static double RoundABNT(const QString &aValue, int Digits, double Delta);
    static double RoundABNTqtd(double AValue);
    static double RoundABNTunt(double AValue);
    // Company-wide places of quantities and of unit prices (unit prices never below 2).
    static int DecimalQtd();
    static int DecimalUnt();
    // A typed amount ("1.234,56") as a number; 0 when it is not one.
    static double StrToFloatAux(const QString &aValue);
    // An amount or a count as a person types it. "," is the decimal mark; "." groups thousands when a comma
    // follows it or when it groups three digits ("1.000" is a thousand), and is otherwise the decimal mark of
    // a numeric keypad ("12.5"). No sign, no exponent, at most `inteiros` digits before the mark and `casas`
    // after it (zeros beyond them lose nothing); blanks around it are ignored and an empty text is 0. False,
    // with the reason in `motivo`, for a text that is no such number or that the number cannot hold: nothing
    // is ever cut to fit.
    static bool LeValorDigitado(const QString &aValue, int casas, int inteiros, double &valor,
                                QString *motivo = nullptr);
    // Money and percentages typed in an edit: 2 places, up to 999.999.999,99.
    static constexpr int kCasasValor = 2;
    static constexpr int kInteirosValor = 9;
    // Codes and counts: digits only, as many as an INTEGER column always holds.
    static constexpr int kDigitosCodigo = 9;
    // Key filter of numeric edits: Key becomes QChar(0) unless it is a digit, Backspace, Enter or Esc.
    static void KeyNumero(QObject *Sender, QChar &Key);
    // The same filter on a Qt edit: refused characters never reach it. Text that arrives otherwise (pasted,
    // dropped) is held to the same rule by a validator: digits only, at most kDigitosCodigo of them. Filter
    // and validator belong to the edit; an edit that needs another rule sets its own validator afterwards.
    static void InstallKeyNumero(QLineEdit *edit);
    // The rule of LeValorDigitado on an edit, for text however it arrives (typed, pasted, dropped): what can
    // never become such a number (a sign, a letter, an exponent, more digits before the mark than it holds)
    // does not get in; the rest does, and what it cannot hold is refused with its reason when it is read.
    // The validator belongs to the edit.
    static void InstallValorDigitado(QLineEdit *edit, int casas = kCasasValor, int inteiros = kInteirosValor);
    // With as-you-type cents (TValidStr::FormatDecimalAuto) the edit holds, for one keystroke, one more digit
    // than its places, which the reformatting then moves into the cents; the edit must let that digit in, but
    // no more digits in all than the amount holds.
    static void CentavosAoDigitar(QLineEdit *edit, bool ligado);

    // ---- Business day (Lib_numeros.cpp)

    // The business day of a moment: up to the closing hour (PARAMETRO3.HR_FECHACX, as "HH:mm" in
    // horaFechamento) it still belongs to the day before, so the night's sales and reports share one day.
    static QDate DiaComercial(TConnection &Conn, const QDateTime &agora, QString *horaFechamento = nullptr);

    // ---- Counters and interest (Lib_movimentos.cpp)
    // They work inside the connection's transaction, starting one when none is open, and never commit: the
    // caller commits its whole unit of work. On a failed statement they roll back and throw
    // EAValidacBancoException; two workstations taking the same number at once meet at the keys, and the
    // second one gets that exception (podeRepetir()) instead of a duplicate.

    // The next number of a counter of ACADMEST, skipping numbers already present in `sCampoPrimary` of
    // `sNomeTabela` (both blank: no table is searched). Table and column names must be plain identifiers.
    static int Procura_Lancto_FD(const QString &sPrefixo, const QString &sDescricao, const QString &sCampoPrimary,
                                 const QString &sNomeTabela);
    static int Procura_Lancto_FD(TConnection &Conn, const QString &sPrefixo, const QString &sDescricao,
                                 const QString &sCampoPrimary, const QString &sNomeTabela);
    // The next day-register number of a type and day (an invalid date means today).
    static int ProximoDATAREG(const QString &aTIPO, const QDate &aDataMoviMento);
    static int ProximoDATAREG(TConnection &Conn, const QString &aTIPO, const QDate &aDataMoviMento);
    // Open amount of the customers' open instalments plus fines and interest of the late ones; stores each
    // instalment's charge and days late. `iClieFim` 0 means `iClieIni` alone.
    static double CalculaJurosReceberClie(int iClieIni, int iClieFim);

    // ---- Files (Lib_texto.cpp)

    // Size in bytes; a missing or unreadable file throws EAValidacException.
    static qint64 TamanhoArquivo(const QString &Arquivo);
};

class TValidStr
{
public:
    TValidStr() = delete;

    // ---- Formatted numbers and display masks (Lib_numeros.cpp)

    static QString FormatQtd(double rValue);
    static QString FormatTot(double rValue);
    static QString FormatUnt(double rValue);
    static QString MaskQuant(bool MostraMilhar);
    static QString MaskVlrUni(bool MostraMilhar);
    static QString MaskVlrTot(bool MostraMilhar);
    // As-you-type amount entry for the text-change handler of an edit: the typed digits read as a number
    // with QtdCsDecimal places ("123" -> "1,23"). Returns the edit's new text, or "" when switched off.
    static QString FormatDecimalAuto(QLineEdit *Campo, int QtdCsDecimal);

    // ---- Text cleaning (SoNumero in Lib_numeros.cpp, the others in Lib_texto.cpp)

    // Only the digits "0" to "9" of the text.
    static QString SoNumero(const QString &aValue);
    // Upper case, accents replaced, every other symbol removed, cut to `TamanhoDeRetorno`, trimmed: the
    // shape the tax authority's files accept.
    static QString LimpaTexto(const QString &Texto, int TamanhoDeRetorno);
    // `Texto` unless it is blank, else `TextoDefalt`.
    static QString StrDef(const QString &Texto, const QString &TextoDefalt);
    // The folder path with its trailing delimiter; empty for a blank path.
    static QString AddBar(const QString &Caminho);

    // ---- Document formats (Lib_texto.cpp)

    static QString FormataCep(const QString &aValue);
    static QString FormataCNPJCPF(const QString &CNPJCPF);
    static QString FormataChaveNfe(const QString &Chave);
    static QString FormataFone(const QString &AValue);

    // ---- Printers and the drawer command (Lib_movimentos.cpp)

    // The bytes that open the drawer of the brand configured in CAIXA_PDV (empty for an unknown brand).
    static QByteArray ComandoAbreGaveta();
    // Name and path of a receipt printer of IMPRESSORAS; a number that is not positive means printer 10.
    static QString Retorna_Impressora(const QString &Dado);
    static QString Retorna_PathImpre(const QString &Dado);
};

class TValidBol
{
public:
    TValidBol() = delete;

    // ---- Settings (Lib_numeros.cpp)

    // The company entered amounts as-you-type (PARAMETRO3.DECIMAL_AUTOMATICO = "S").
    static bool DecimalAuto();

    // ---- Validation (Lib_texto.cpp)

    // Empty counts as valid (the field is optional). A non-digit in a check-digit position throws
    // EAValidacException, as an integer conversion would.
    static bool ValidaCPF(const QString &Dado);
    static bool ValidaCGC(const QString &Dado);
    static bool ValidaEAN(const QString &sEAN);
    // A real date typed as DDMMYY or DDMMYYYY, with or without "/".
    static bool TestaData(const QString &ddMMaaaa);

    // ---- Prompts and programs (Lib_texto.cpp)

    // Asks a free text of at least 15 characters in the justification window; true when one was accepted.
    static bool InputTexto(const QString &Titulo, QString &Retorno);
    // Runs a program with its arguments (a list: nothing goes through a shell) in the program's folder and
    // waits for it without limit; true when it could be started.
    static bool ExecutaeEspera(const QString &Filename, const QStringList &Params, int WindowState);
    // Zips `Origem` into `Destino` with the 7-Zip command line named in the program's INI
    // ([Programas] 7Zip); true when the archive has at least 26 bytes.
    static bool CompactaArquivo(const QString &Origem, const QString &Destino);

    // ---- Change vouchers (Lib_movimentos.cpp)

    // True when the customer's voucher balance covers the amount; otherwise false, and with
    // `bMostraMensagem` the balance is shown.
    static bool PossueValeTrocoFD(int iCodCliente, double rValor, bool bMostraMensagem);
};

class TauxOtr
{
public:
    TauxOtr() = delete;

    // ---- Key filter (Lib_numeros.cpp)

    static void KeyNumero(QObject *Sender, QChar &Key);

    // ---- Stock, stock card, cash book (Lib_movimentos.cpp)
    // Same transaction rules as the counters of TauxNumero. The forms without a connection work on the data
    // module's; a caller that runs its own unit of work passes the connection it runs on.

    // Moves the product's stock ("-" out, "A" set, anything else in) and answers the stock after the
    // movement, which the caller hands to the card line of the same product.
    static double Mvto_ProdutoFD(const QString &mProc, int vProd, double vQtde);
    static double Mvto_ProdutoFD(TConnection &Conn, const QString &mProc, int vProd, double vQtde);
    // Writes a stock-card line; the day's sequence is the day's highest + 1. `vSaldoAtualizado` is what
    // Mvto_ProdutoFD answered for this product.
    static void Mvto_Ficha_FD(const QDate &vData, const QString &letra1, int vcodtipo, int vProd, double vQtde,
                              double vSaldoAtualizado);
    static void Mvto_Ficha_FD(TConnection &Conn, const QDate &vData, const QString &letra1, int vcodtipo,
                              int vProd, double vQtde, double vSaldoAtualizado);
    // Books a movement in the days' cash balances (SLDCAIXA), SALDO always CREDITO + DEBITO afterwards.
    // "INCLUSAO" adds `vValor` to the DEBITO of `vData`. "ALTERACAO" takes the movement as it was (`mVl_Ant`
    // on `mDt_Ant` for account `mCta_ant`) out of its day and books it as it is now (`vValor` on `vData` for
    // `Conta`); "EXCLUSAO" only takes the movement as it was out. Those two book on the side the account's
    // PLANOCTA.DEB_CRE names ("Debito" DEBITO, anything else CREDITO); a previous date that is not valid
    // means there was nothing to take out. Any other form throws EAValidacException and writes nothing.
    static void Atlz_SaldoCX_FD(const QDate &vData, const QDate &mDt_Ant, double vValor, double mVl_Ant,
                                const QString &mProc, int Conta, int mCta_ant);
    static void Atlz_SaldoCX_FD(TConnection &Conn, const QDate &vData, const QDate &mDt_Ant, double vValor,
                                double mVl_Ant, const QString &mProc, int Conta, int mCta_ant);

    // ---- Change vouchers (Lib_movimentos.cpp)

    // "+" adds, "-" takes, "A" sets the customer's voucher balance and writes the ledger line. Customers
    // below 2 are never moved; the balance is not checked (PossueValeTrocoFD is). Runs in whatever
    // transaction is open and lets database errors pass.
    static void MovimentaValeTrocoFD(const QString &sOperacao, int ICodCliente, double rValor,
                                     const QString &sLegenda, int iCodOpr, const QString &sParcela);
    static void MovimentaValeTrocoFD(TConnection &Conn, const QString &sOperacao, int ICodCliente, double rValor,
                                     const QString &sLegenda, int iCodOpr, const QString &sParcela);

    // ---- Cash drawer and the tax authority's page (Lib_movimentos.cpp)

    // Opens the drawer configured in CAIXA_PDV. A port that cannot be opened is reported to the user; the
    // fiscal printer's errors (EPrinterError) pass to the caller.
    static void AbreGavetaCaixa();
    // Opens the authority's service-availability page in the default browser.
    static void ConsultaStatusSefaz();

    // ---- Documents by e-mail (Lib_email.cpp)

    // Mails a document to its customer as PDF: asks for the address when the customer is the consumer (not
    // kept) or has none (kept, trimmed), writes the report to the PDF folder and sends it with the company
    // in copy. Tells the user how it went; true when the message was sent.
    static bool EnviaEmailVenda(int iCodVenda, Report &Relatorio, TTipoEmail tpEmail);
    // Where the mailed documents are written: [Pastas] PDF of the program's configuration, or the folder
    // "PDF" beside the executable; made when missing.
    static QString PastaPdf();
};
