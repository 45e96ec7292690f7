/*
 * Sorts status codes into situations and builds and checks 44-digit access keys. The status
 * predicates feed one ordered table that turns a code into a situation letter and a SPED code, so
 * their overlap is settled by the table's order. Key building pads each field to a fixed width and
 * appends a modulus-11 digit, and validation recomputes that digit. The functions keep no state of
 * their own; the address file's path is worked out from the INI at each call.
 */
#include "validnfbase.h"

#include "digitos.h"
#include "inifile.h"
#include "untGlobais.h"
#include "validacao.h"

#include <QCoreApplication>

namespace {

// Refuses a value that is too wide instead of cutting it, because one extra digit would shift the
// fields after it in the key. With width 3, 7 becomes "007" and 1000 throws.
QString digitosFixos(qint64 valor, int largura, const char *campo)
{
    const QString s = QString::number(valor);
    if (valor < 0 || s.size() > largura)
        throw EAValidacException(QStringLiteral("Chave de acesso: ") + QString::fromUtf8(campo) +
                                 QStringLiteral(" inválido (") + s + QStringLiteral(")"));
    return s.rightJustified(largura, u'0');
}

} // namespace

// ---- Status codes

bool TValidNfBase::HeCodTransmitida(int c)
{
    return c == 100 || c == 150;
}
bool TValidNfBase::HeCodCancelada(int c)
{
    return c == 101 || c == 151 || c == 218 || c == 420;
}
bool TValidNfBase::HeCodDenegada(int c)
{
    return c == 110 || c == 205 || c == 301 || c == 302;
}
bool TValidNfBase::HeCodInutilizada(int c)
{
    return c == 102 || c == 206 || c == 256 || c == 563 || c == 662;
}
bool TValidNfBase::HeCodLoteProcessamento(int c)
{
    return c == 105;
}
bool TValidNfBase::HeCodRejeitada(int c)
{
    return c >= 201 && c <= 999;
}

void TValidNfBase::RetornaSituacaTxt(int CodRetorno, QString &SituacaoNfe, QString &CodSitSped)
{
    SituacaoNfe.clear();
    CodSitSped.clear();
    struct Regra
    {
        bool (*pertence)(int);
        const char *situacao;
        const char *sped;
    };
    // Order matters: the rejection range 201 to 999 also contains codes such as 218, 205 and 563,
    // so it has to come last. Moved up, it would turn a cancelled 218 into "R".
    static const Regra regras[] = {
        {HeCodTransmitida, "T", "00"}, {HeCodCancelada, "C", "02"},         {HeCodDenegada, "D", "04"},
        {HeCodInutilizada, "I", "05"}, {HeCodLoteProcessamento, "L", "98"}, {HeCodRejeitada, "R", "99"},
    };
    for (const Regra &r : regras)
        if (r.pertence(CodRetorno)) {
            SituacaoNfe = QString::fromLatin1(r.situacao);
            CodSitSped = QString::fromLatin1(r.sped);
            return;
        }
    // Reached by codes outside the groups, such as 0 or 103.
    SituacaoNfe = QStringLiteral("P");
    CodSitSped = QStringLiteral("97");
}

// ---- Access key

int TValidNfBase::DigitoChave(const QString &chave43)
{
    int soma = 0;
    int peso = 2;
    for (qsizetype i = chave43.size() - 1; i >= 0; --i) {
        soma += chave43.at(i).digitValue() * peso;
        // Weights run 2 to 9 from the right and start again. For a short "123" the sum is 3*2 +
        // 2*3 + 1*4 = 16, the remainder 5 and the digit 6. Remainders 0 and 1 give 0, since 11 and
        // 10 do not fit in one digit.
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

bool TValidNfBase::ChaveValida(const QString &chave)
{
    if (chave.size() != 44) return false;
    for (const QChar c : chave)
        if (c < u'0' || c > u'9') return false;
    return DigitoChave(chave.left(43)) == chave.at(43).digitValue();
}

QString TValidNfBase::MontaChave(int codigoUF, const QDate &emissao, const QString &CNPJ, int modelo,
                                 int serie, int numero, int tpemi, int codigoNumerico)
{
    const QString cnpj = soNumero(CNPJ);
    if (cnpj.isEmpty() || cnpj.size() > 14)
        throw EAValidacException(QStringLiteral("Chave de acesso: CNPJ do emitente inválido (") + CNPJ +
                                 QStringLiteral(")"));
    if (!emissao.isValid())
        throw EAValidacException(QStringLiteral("Chave de acesso: data de emissão inválida"));
    // The widths 2+4+14+2+3+9+1+8 add up to 43. Code that cuts keys by position depends on this
    // layout: the month starts at 2, the CNPJ at 6 and the model at 20.
    const QString chave43 = digitosFixos(codigoUF, 2, "código da UF") +
                            emissao.toString(QStringLiteral("yyMM")) + cnpj.rightJustified(14, u'0') +
                            digitosFixos(modelo, 2, "modelo") + digitosFixos(serie, 3, "série") +
                            digitosFixos(numero, 9, "número") + digitosFixos(tpemi, 1, "tipo de emissão") +
                            digitosFixos(codigoNumerico, 8, "código numérico");
    return chave43 + QString::number(DigitoChave(chave43));
}

// ---- Files

QString TValidNfBase::ArquivoServicos()
{
    const TIniFile ini(Globais::ArquivoIni());
    const QString arquivo =
        ini.readString(QStringLiteral("Fiscal"), QStringLiteral("ArquivoServicos")).trimmed();
    if (!arquivo.isEmpty()) return arquivo;
    const QString programa = Globais::sPathAplicacao.isEmpty() ? QCoreApplication::applicationDirPath() + u'/'
                                                               : Globais::sPathAplicacao;
    return programa + QStringLiteral("wsnfe_4.00_mod65.xml");
}
