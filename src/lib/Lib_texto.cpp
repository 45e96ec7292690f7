/*
 * Cleans and formats text for storage and display, checks Brazilian document numbers, barcodes and
 * dates, and runs outside programs. Formatters first reduce their input to digits with SoNumero,
 * then choose a layout by digit count; CEP and CNPJ/CPF input of another length comes back
 * untouched. Validators test length and digits before any arithmetic, because the small helpers
 * index and subtract without checking. Compression takes its program from the ini file, waits for
 * it to end and then judges the archive left on disk.
 */
#include "Lib.h"

#include "inifile.h"
#include "untGlobais.h"
#include "windowopener.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Knows capitals only, so LimpaTexto upper-cases first. A character outside the list comes back
// unchanged and is left for permitido to judge.
QChar semAcento(QChar c)
{
    switch (c.unicode()) {
    case u'À':
    case u'Ã':
    case u'Á':
        return QLatin1Char('A');
    case u'Ç':
        return QLatin1Char('C');
    case u'É':
    case u'Ê':
    case u'È':
        return QLatin1Char('E');
    case u'Í':
    case u'Ì':
    case u'Î':
        return QLatin1Char('I');
    case u'Ô':
    case u'Ó':
    case u'Õ':
    case u'Ò':
        return QLatin1Char('O');
    case u'Ü':
    case u'Ú':
    case u'Ù':
        return QLatin1Char('U');
    default:
        return c;
    }
}

// Lower-case and accented letters are refused, which is why this runs after toUpper and semAcento.
// The point is not in the list either: "S.A." becomes "SA".
bool permitido(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    switch (u) {
    case u',':
    case u'-':
    case u'_':
    case u'+':
    case u'=':
    case u'?':
    case u'/':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u' ':
        return true;
    default:
        return false;
    }
}

// ASCII digits only. QChar::isDigit would also accept digits of other scripts, for which the
// subtraction in digito gives no value from 0 to 9.
bool ehDigito(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Meaningful only after ehDigito or soDigitos has accepted the character; nothing is checked here.
int digito(QChar c)
{
    return c.unicode() - u'0';
}

// The check digits are read as integers: a non-digit there is a conversion error for the caller to show.
int digitoVerificador(QChar c)
{
    if (!ehDigito(c))
        throw EAValidacException(QStringLiteral("'%1' não é um valor inteiro válido").arg(c));
    return digito(c);
}

// Modulus 11 with the given weights over the first weights.size() digits.
int modulo11(const QString &digits, std::initializer_list<int> pesos)
{
    // Expects at least as many digits as weights, already checked by the caller. For 111444777
    // with weights 10 down to 2 the sum is 162, the remainder 8 and the check digit 3.
    int soma = 0;
    int i = 0;
    for (const int p : pesos)
        soma += digito(digits[i++]) * p;
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    return resto < 2 ? 0 : 11 - resto;
}

// Looks at the first count characters only; count must not exceed the text's length, so callers
// compare the size first.
bool soDigitos(const QString &text, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        if (!ehDigito(text[i]))
            return false;
    return true;
}

QString programa7Zip()
{
#ifdef Q_OS_WIN
    const QString padrao = QStringLiteral("C:\\ROZAVAVE7z.exe");
#else
    const QString padrao = QStringLiteral("7z");
#endif
    const TIniFile ini(Globais::ArquivoIni());
    const QString configurado = ini.readString(QStringLiteral("Programas"), QStringLiteral("7Zip")).trimmed();
    // An entry holding only blanks counts as not configured, thanks to the trim above.
    return configurado.isEmpty() ? padrao : configurado;
}

} // namespace

// ---- TauxNumero

qint64 TauxNumero::TamanhoArquivo(const QString &Arquivo)
{
    // Opening the file, and not just asking for its size, turns a missing or unreadable file into
    // an exception instead of a size of 0.
    QFile f(Arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EAValidacException(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\". %2").arg(Arquivo, f.errorString()));
    return f.size();
}

// ---- TValidStr

QString TValidStr::LimpaTexto(const QString &Texto, int TamanhoDeRetorno)
{
    QString s = Texto.toUpper();
    // From the end, so that a removal never shifts a character still to be looked at.
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        s[i] = semAcento(s[i]);
        if (!permitido(s[i]))
            s.remove(i, 1);
    }
    // The cut comes before the trim, so the result may be shorter than requested: "Pão, nº 5"
    // cleans to "PAO, N 5", and a limit of 5 leaves "PAO, " and then "PAO,". A negative limit
    // gives an empty text.
    s.truncate(std::max(TamanhoDeRetorno, 0));
    qsizetype ini = 0;
    qsizetype fim = s.size();
    while (ini < fim && s[ini] == QLatin1Char(' '))
        ++ini;
    while (fim > ini && s[fim - 1] == QLatin1Char(' '))
        --fim;
    return s.mid(ini, fim - ini);
}

// Spaces and control characters alone count as no text. Otherwise Texto is returned as it came,
// outer blanks included.
QString TValidStr::StrDef(const QString &Texto, const QString &TextoDefalt)
{
    for (const QChar c : Texto)
        if (c.unicode() > u' ')
            return Texto;
    return TextoDefalt;
}

QString TValidStr::AddBar(const QString &Caminho)
{
    // A blank path stays empty; with a delimiter added it would point at the root.
    if (StrDef(Caminho, QString()).isEmpty())
        return QString();
    if (Caminho.endsWith(u'\\') || Caminho.endsWith(u'/'))
        return Caminho;
    // A folder written the Unix way keeps its own delimiter; the stored Windows paths get a backslash.
    const bool unix = Caminho.contains(u'/') && !Caminho.contains(u'\\');
    return Caminho + (unix ? u'/' : u'\\');
}

QString TValidStr::FormataCep(const QString &aValue)
{
    const QString d = SoNumero(aValue);
    if (d.size() != 8)
        return aValue;
    return d.left(5) + u'-' + d.mid(5);
}

QString TValidStr::FormataCNPJCPF(const QString &CNPJCPF)
{
    const QString d = SoNumero(CNPJCPF);
    if (d.size() == 11)
        return d.mid(0, 3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
    if (d.size() == 14)
        return d.mid(0, 2) + u'.' + d.mid(2, 3) + u'.' + d.mid(5, 3) + u'/' + d.mid(8, 4) + u'-' + d.mid(12, 2);
    return CNPJCPF;
}

QString TValidStr::FormataChaveNfe(const QString &Chave)
{
    // The last group takes whatever remains, and join puts no space after it.
    QStringList grupos;
    for (qsizetype i = 0; i < Chave.size(); i += 4)
        grupos << Chave.mid(i, 4);
    return grupos.join(u' ');
}

QString TValidStr::FormataFone(const QString &AValue)
{
    QString d = SoNumero(AValue);
    if (d.isEmpty())
        return QString();
    // Read as a number and written back: the leading zeros go (done on the text, so no length overflows).
    qsizetype zeros = 0;
    // Stops before the last digit, so a number made only of zeros keeps one.
    while (zeros < d.size() - 1 && d[zeros] == QLatin1Char('0'))
        ++zeros;
    d = d.mid(zeros);

    // d1 is the first digit, as people count them.
    auto p = [&d](int from, int to) { return d.mid(from - 1, to - from + 1); };
    if (d.startsWith(QLatin1String("800")))
        return u'0' + p(1, 3) + u'-' + p(4, 6) + u'-' + p(7, 10);
    switch (d.size()) {
    case 8:
        return QStringLiteral("(  )") + p(1, 4) + u'-' + p(5, 8);
    case 9:
        if (d[0] == QLatin1Char('9'))
            return QStringLiteral("(  )") + p(1, 5) + u'-' + p(6, 9);
        return QStringLiteral("(0") + p(1, 1) + u')' + p(2, 5) + u'-' + p(6, 9);
    case 12:
        return u'(' + p(1, 4) + u')' + p(5, 8) + u'-' + p(9, 12);
    case 13:
        return u'(' + p(1, 4) + u')' + p(5, 9) + u'-' + p(10, 13);
    default:
        break;
    }
    // Padding to 12 lets the leading zeros tell the lengths apart. Ten digits, 1134567890, gain
    // two zeros and give (11)3456-7890; eleven, 11987654321, gain one and give (11)98765-4321.
    while (d.size() < 12)
        d.prepend(u'0');
    if (d.startsWith(QLatin1String("00")))
        return u'(' + p(3, 4) + u')' + p(5, 8) + u'-' + p(9, 12);
    return u'(' + p(2, 3) + u')' + p(4, 8) + u'-' + p(9, 12);
}

// ---- TValidBol

bool TValidBol::ValidaCPF(const QString &Dado)
{
    // An empty document passes, so a caller that requires one must test for that itself.
    if (Dado.isEmpty())
        return true;
    if (Dado.size() != 11 || !soDigitos(Dado, 9))
        return false;
    // Both check digits are read before any sum, so a non-digit in either place throws, while one
    // among the first nine just returns false.
    const int dv1 = digitoVerificador(Dado[9]);
    const int dv2 = digitoVerificador(Dado[10]);
    if (modulo11(Dado, {10, 9, 8, 7, 6, 5, 4, 3, 2}) != dv1)
        return false;
    // The tenth weight falls on the first check digit, already proved right above. 111444777
    // followed by 3 sums to 204, remainder 6, so the second digit must be 5.
    return modulo11(Dado, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}) == dv2;
}

bool TValidBol::ValidaCGC(const QString &Dado)
{
    if (Dado.isEmpty())
        return true;
    if (Dado.size() != 14 || !soDigitos(Dado, 12))
        return false;
    const int dv1 = digitoVerificador(Dado[12]);
    const int dv2 = digitoVerificador(Dado[13]);
    if (modulo11(Dado, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) != dv1)
        return false;
    // Same scheme as the CPF, with one more weight to take in the first check digit.
    return modulo11(Dado, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) == dv2;
}

bool TValidBol::ValidaEAN(const QString &sEAN)
{
    const QString s = sEAN.trimmed();
    if (s.size() != 8 && s.size() != 12 && s.size() != 13 && s.size() != 14)
        return false;
    if (!soDigitos(s, s.size()))
        return false;
    // GTIN check digit: weights 3 and 1 alternate from the digit next to the check digit.
    int soma = 0;
    int peso = 3;
    for (qsizetype i = s.size() - 2; i >= 0; --i) {
        soma += digito(s[i]) * peso;
        peso = peso == 3 ? 1 : 3;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten. For 96385074 the sum
    // is 86, so the last digit must be 4.
    return (10 - soma % 10) % 10 == digito(s[s.size() - 1]);
}

bool TValidBol::TestaData(const QString &ddMMaaaa)
{
    QString s = ddMMaaaa;
    s.remove(u'/');
    // Six digits take the century 20: 250326 is read as 25/03/2026.
    QString texto;
    if (s.size() == 6)
        texto = s.left(2) + u'/' + s.mid(2, 2) + QStringLiteral("/20") + s.mid(4, 2);
    else if (s.size() == 8)
        texto = s.left(2) + u'/' + s.mid(2, 2) + u'/' + s.mid(4, 4);
    else
        return false;
    // Only a date that reads back as the very same text is real: this refuses 31/02 and 00/01 as well as
    // anything that is not digits.
    const QDate d(texto.mid(6, 4).toInt(), texto.mid(3, 2).toInt(), texto.left(2).toInt());
    if (!d.isValid() || d.year() < 1)
        return false;
    return d.toString(QStringLiteral("dd/MM/yyyy")) == texto;
}

bool TValidBol::InputTexto(const QString &Titulo, QString &Retorno)
{
    Retorno.clear();
    QVariantMap outputs;
    WindowOpener::open(QStringLiteral("TFrmJustificativa"), QApplication::activeWindow(),
                       {{QStringLiteral("Titulo"), Titulo}}, &outputs);
    Retorno = outputs.value(QStringLiteral("TextoSaida")).toString();
    // Retorno carries the typed text even when the answer is false; at least 15 characters are
    // needed for true.
    return Retorno.size() > 14;
}

bool TValidBol::ExecutaeEspera(const QString &Filename, const QStringList &Params, int WindowState)
{
    // There is no console window to show or hide here; the state is kept for the callers' sake.
    Q_UNUSED(WindowState);
    QProcess p;
    p.setProgram(Filename);
    p.setArguments(Params);
    const QFileInfo programa(Filename);
    // A bare name is left to the system's search path and inherits the current folder; a name with
    // a path runs in its program's own folder.
    if (Filename.contains(u'/') || Filename.contains(u'\\'))
        p.setWorkingDirectory(programa.absolutePath());
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    if (!p.waitForStarted(-1))
        return false;
    // Blocks the calling thread without a time limit. True means that the program started,
    // whatever its exit code.
    p.waitForFinished(-1);
    return true;
}

bool TValidBol::CompactaArquivo(const QString &Origem, const QString &Destino)
{
    ExecutaeEspera(programa7Zip(), {QStringLiteral("a"), QStringLiteral("-tZip"), Destino, Origem}, 0);
    // Throws, instead of returning false, when the archive cannot be opened.
    return TauxNumero::TamanhoArquivo(Destino) >= 26;
}
