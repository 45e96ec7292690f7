#include "Lib.h"

#include "formatfloat.h"
#include "untdtmBrelvin.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// From here on a double has no fraction left to round, and its tens would no longer fit the 64-bit integer
// that the rounding keeps them in.
constexpr long double kNoFraction = 1e18L;
// 10^18 kept digits would overflow that integer too; a double has at most 17 significant digits anyway.
constexpr int kMaxPlaces = 17;

long double fracPart(long double x)
{
    return x - std::trunc(x);
}

// Rounds at the 9th place, half away from zero, to remove the noise that scaling leaves
// (234.49999999999999 must read as 234.5 before the dropped digits are judged).
long double simpleRound9(long double x)
{
    const long double factor = 1.0L / 1000000000.0L;
    const long double half = x < 0 ? -0.5L : 0.5L;
    return std::trunc(x / factor + half) * factor;
}

int readParametr(const QString &column)
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT"))
        .add(column)
        .add(QStringLiteral("FROM PARAMETR"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    return q.isEmpty() ? 0 : q.field(column).asInteger();
}

const QString kColQtd = QStringLiteral("NRDIGITO_QTDE_ESTOQUE");
const QString kColUnt = QStringLiteral("NRDIGITO_PRECOUNITARIO");

// A Qt edit receives typed characters as key presses, so a refused character is a swallowed event.
// Shortcuts (Ctrl+C, Ctrl+A...) are not characters and pass.
class KeyNumeroFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
                for (const QChar c : key->text()) {
                    if (!c.isPrint()) continue;
                    QChar k = c;
                    TauxNumero::KeyNumero(watched, k);
                    if (k.isNull()) return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// What a typed text says as a number (LeValorDigitado), and how far it is from one.
struct Leitura
{
    enum Estado
    {
        Ok,
        // Not a number, but more typing could still make it one ("1.000." on its way to "1.000.000", ",").
        Incompleto,
        // Never a number, whatever follows: a character that no number has, a second comma, a point after
        // the comma.
        Impossivel,
        // More digits before the mark than the number holds.
        Inteiros,
        // More places than the number holds (beyond zeros).
        Casas,
    };
    Estado estado = Ok;
    double valor = 0;
};

bool ehDigito(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

Leitura leNumero(const QString &texto, int casas, int inteiros)
{
    Leitura r;
    qsizetype virgula = -1;
    QList<qsizetype> pontos;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (ehDigito(c)) continue;
        if (c == QLatin1Char(',') && virgula < 0) {
            virgula = i;
        } else if (c == QLatin1Char('.') && virgula < 0) {
            pontos << i;
        } else {
            r.estado = Leitura::Impossivel;
            return r;
        }
    }
    // Before a comma every point groups thousands. Without one, points that each group three digits do too;
    // a single point that does not is the keypad's decimal mark.
    qsizetype marca = virgula;
    if (virgula < 0 && !pontos.isEmpty()) {
        bool agrupa = pontos.first() > 0;
        for (qsizetype k = 0; k < pontos.size() && agrupa; ++k) {
            const qsizetype fim = k + 1 < pontos.size() ? pontos[k + 1] : texto.size();
            agrupa = fim - pontos[k] - 1 == 3;
        }
        if (!agrupa) {
            if (pontos.size() != 1) {
                r.estado = Leitura::Incompleto;
                return r;
            }
            marca = pontos.first();
        }
    }
    std::string inteira;
    std::string fracao;
    for (qsizetype i = 0; i < texto.size(); ++i)
        if (ehDigito(texto[i]))
            (marca >= 0 && i > marca ? fracao : inteira) += static_cast<char>(texto[i].unicode());
    if (inteira.empty() && fracao.empty()) {
        r.estado = Leitura::Incompleto;
        return r;
    }
    inteira.erase(0, std::min(inteira.find_first_not_of('0'), inteira.size()));
    while (!fracao.empty() && fracao.back() == '0')
        fracao.pop_back();
    if (static_cast<int>(inteira.size()) > inteiros) {
        r.estado = Leitura::Inteiros;
        return r;
    }
    if (static_cast<int>(fracao.size()) > casas) {
        r.estado = Leitura::Casas;
        return r;
    }
    const std::string ascii =
        (inteira.empty() ? std::string("0") : inteira) + '.' + (fracao.empty() ? std::string("0") : fracao);
    std::from_chars(ascii.data(), ascii.data() + ascii.size(), r.valor);
    return r;
}

// Digits, and for amounts the comma and the points, as a text arrives in the edit: judged whole after the
// keystroke, the paste or the drop, so a refused text simply does not arrive.
class ValidadorNumero : public QValidator
{
public:
    ValidadorNumero(int casas, int inteiros, bool soDigitos, QObject *parent)
        : QValidator(parent), m_casas(casas), m_inteiros(inteiros), m_soDigitos(soDigitos)
    {
    }
    bool centavosAoDigitar = false;

    State validate(QString &input, int &) const override
    {
        const QString texto = input.trimmed();
        int significativos = 0;
        for (const QChar c : texto) {
            if (ehDigito(c)) {
                if (significativos > 0 || c != QLatin1Char('0')) ++significativos;
            } else if (m_soDigitos || (c != QLatin1Char('.') && c != QLatin1Char(','))) {
                return Invalid;
            }
        }
        if (m_soDigitos) return significativos <= m_inteiros ? Acceptable : Invalid;
        if (centavosAoDigitar) return significativos <= m_inteiros + m_casas ? Acceptable : Invalid;
        switch (leNumero(texto, m_casas, m_inteiros).estado) {
        case Leitura::Ok:
            return Acceptable;
        case Leitura::Impossivel:
        case Leitura::Inteiros:
            return Invalid;
        case Leitura::Incompleto:
        case Leitura::Casas:
            break;
        }
        return Intermediate;
    }

private:
    int m_casas;
    int m_inteiros;
    bool m_soDigitos;
};

} // namespace

// ---- TauxNumero

bool TauxNumero::LeValorDigitado(const QString &aValue, int casas, int inteiros, double &valor,
                                 QString *motivo)
{
    const QString texto = aValue.trimmed();
    valor = 0;
    if (texto.isEmpty()) return true;
    const Leitura r = leNumero(texto, casas, inteiros);
    QString m;
    switch (r.estado) {
    case Leitura::Ok:
        valor = r.valor;
        return true;
    case Leitura::Incompleto:
    case Leitura::Impossivel:
        m = QStringLiteral("Valor inválido: ") + texto;
        break;
    case Leitura::Inteiros:
        m = QStringLiteral("Valor acima do máximo permitido (") +
            FormatFloatDigits(std::pow(10.0, inteiros) - std::pow(10.0, -casas), casas) +
            QStringLiteral("): ") + texto;
        break;
    case Leitura::Casas:
        m = casas == 0 ? QStringLiteral("Informe um número sem casas decimais: ") + texto
                       : QStringLiteral("Valor com mais de %1 casas decimais: ").arg(casas) + texto;
        break;
    }
    if (motivo) *motivo = m;
    return false;
}

double TauxNumero::RoundABNT(double aValue, int Digits, double Delta)
{
    if (!std::isfinite(aValue) || std::fabs(static_cast<long double>(aValue)) >= kNoFraction) return aValue;

    const bool negativo = aValue < 0;
    const int places = std::min(std::abs(Digits), kMaxPlaces);
    long double pow = 1;
    for (int i = 0; i < places; ++i)
        pow *= 10;

    // The tens and above stay in W, so that S holds the units digit and the kept places, small enough for
    // the extended precision to see every digit.
    const long double T = std::fabs(static_cast<long double>(aValue)) / 10;
    const std::int64_t W = static_cast<std::int64_t>(std::trunc(T));
    const long double F = fracPart(T);

    const long double S = simpleRound9(F * 10 * pow);
    std::int64_t K = static_cast<std::int64_t>(std::trunc(S));
    const std::int64_t D = static_cast<std::int64_t>(std::trunc(fracPart(S) * 100));

    if (D > 50) {
        ++K;
    } else if (D == 50) {
        const std::int64_t L = std::llrint(fracPart(static_cast<long double>(K) / 10) * 10);
        if (L % 2 != 0) {
            ++K;
        } else {
            // S x 10 and not frac(S) x 10: the digit after the 5 must count, not the 5 itself.
            const double R = static_cast<double>(fracPart(S * 10));
            if (R > Delta) ++K;
        }
    }

    const double result =
        static_cast<double>(static_cast<long double>(W * 10) + static_cast<long double>(K) / pow);
    // -0.0 would print as "-0" wherever a caller formats it without our formatter.
    return negativo && result != 0 ? -result : result;
}

double TauxNumero::RoundABNT(const QString &aValue, int Digits, double Delta)
{
    return RoundABNT(StrToFloatAux(aValue), Digits, Delta);
}

double TauxNumero::RoundABNTqtd(double AValue)
{
    return RoundABNT(AValue, DecimalQtd(), 0.00001);
}

double TauxNumero::RoundABNTunt(double AValue)
{
    return RoundABNT(AValue, DecimalUnt(), 0.00001);
}

int TauxNumero::DecimalQtd()
{
    return readParametr(kColQtd);
}

int TauxNumero::DecimalUnt()
{
    return std::max(readParametr(kColUnt), 2);
}

double TauxNumero::StrToFloatAux(const QString &aValue)
{
    // What a typed amount may be: blanks around it, a sign, digits with at most one decimal comma (either
    // side may be empty, not both), and an exponent. Anything else is not an amount and reads 0.
    QString text = aValue;
    text.remove(QLatin1Char('.'));
    text = text.trimmed();

    std::string ascii;
    bool negative = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    int mantissaDigits = 0;
    bool comma = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ascii += static_cast<char>(c.unicode());
            ++mantissaDigits;
        } else if (c == QLatin1Char(',') && !comma) {
            comma = true;
            ascii += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) return 0.0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ascii += 'e';
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ascii += static_cast<char>(text[i++].unicode());
        int expDigits = 0;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i, ++expDigits)
            ascii += static_cast<char>(text[i].unicode());
        if (expDigits == 0) return 0.0;
    }
    if (i != n) return 0.0;

    double value = 0.0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

void TauxNumero::KeyNumero(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    const char16_t code = Key.unicode();
    const bool kept = code == 8 || code == 13 || code == 27 || (code >= u'0' && code <= u'9');
    if (!kept) Key = QChar(0);
}

void TauxNumero::InstallKeyNumero(QLineEdit *edit)
{
    edit->installEventFilter(new KeyNumeroFilter(edit));
    edit->setValidator(new ValidadorNumero(0, kDigitosCodigo, true, edit));
}

void TauxNumero::InstallValorDigitado(QLineEdit *edit, int casas, int inteiros)
{
    edit->setValidator(new ValidadorNumero(casas, inteiros, false, edit));
}

void TauxNumero::CentavosAoDigitar(QLineEdit *edit, bool ligado)
{
    for (QValidator *v : edit->findChildren<QValidator *>(Qt::FindDirectChildrenOnly))
        if (auto *numero = dynamic_cast<ValidadorNumero *>(v)) numero->centavosAoDigitar = ligado;
}

// ---- TValidStr

QString TValidStr::FormatQtd(double rValue)
{
    return FormatFloatDigits(rValue, TauxNumero::DecimalQtd(), true);
}

QString TValidStr::FormatTot(double rValue)
{
    return FormatFloatDigits(rValue, 2, true);
}

QString TValidStr::FormatUnt(double rValue)
{
    return FormatFloatDigits(rValue, TauxNumero::DecimalUnt(), true);
}

QString TValidStr::MaskQuant(bool MostraMilhar)
{
    switch (TauxNumero::DecimalQtd()) {
    case 4:
        return MostraMilhar ? QStringLiteral(",##0.0000") : QStringLiteral("######0.0000");
    case 3:
        return MostraMilhar ? QStringLiteral(",##0.000") : QStringLiteral("#######0.000");
    case 2:
        return MostraMilhar ? QStringLiteral(",##0.00") : QStringLiteral("########0.00");
    case 1:
        return MostraMilhar ? QStringLiteral(",##0.0") : QStringLiteral("#########0.0");
    default:
        return MostraMilhar ? QStringLiteral(",##0") : QStringLiteral("###########0");
    }
}

QString TValidStr::MaskVlrUni(bool MostraMilhar)
{
    // The stored column and not DecimalUnt: a company with 1 place still gets the 2-place mask, but through
    // the "any other value" branch.
    switch (readParametr(kColUnt)) {
    case 4:
        return MostraMilhar ? QStringLiteral(",##0.0000") : QStringLiteral("#########0.0000");
    case 3:
        return MostraMilhar ? QStringLiteral(",##0.000") : QStringLiteral("##########0.000");
    default:
        return MostraMilhar ? QStringLiteral(",##0.00") : QStringLiteral("###########0.00");
    }
}

QString TValidStr::MaskVlrTot(bool MostraMilhar)
{
    return MostraMilhar ? QStringLiteral(",##0.00") : QStringLiteral("#########0.00");
}

QString TValidStr::FormatDecimalAuto(QLineEdit *Campo, int QtdCsDecimal)
{
    if (!TValidBol::DecimalAuto()) return QString();

    QString mask;
    double divisor = 1;
    switch (QtdCsDecimal) {
    case 1:
        mask = QStringLiteral("###,##0.0");
        divisor = 10;
        break;
    case 2:
        mask = QStringLiteral("###,##0.00");
        divisor = 100;
        break;
    case 3:
        mask = QStringLiteral("###,##0.000");
        divisor = 1000;
        break;
    case 4:
        mask = QStringLiteral("###,##0.0000");
        divisor = 10000;
        break;
    default:
        break;
    }

    QString digits = SoNumero(Campo->text());
    if (digits.isEmpty()) digits = QStringLiteral("000");
    // Writing the text back raises the change signal again; the same digits give the same text, and Qt
    // stays silent when the text does not change, so the handler settles after one extra round.
    Campo->setText(FormatFloat(mask, digits.toDouble() / divisor));
    Campo->setCursorPosition(static_cast<int>(Campo->text().size()));
    return Campo->text();
}

QString TValidStr::SoNumero(const QString &aValue)
{
    QString out;
    for (const QChar c : aValue)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

// ---- TValidBol

bool TValidBol::DecimalAuto()
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,DECIMAL_AUTOMATICO"))
        .add(QStringLiteral("FROM PARAMETRO3"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    return !q.isEmpty() && q.field(QStringLiteral("DECIMAL_AUTOMATICO")).asString() == QLatin1String("S");
}

// ---- TauxOtr

void TauxOtr::KeyNumero(QObject *Sender, QChar &Key)
{
    TauxNumero::KeyNumero(Sender, Key);
}

QDate TauxNumero::DiaComercial(TConnection &Conn, const QDateTime &agora, QString *horaFechamento)
{
    TQuery q(Conn);
    q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,HR_FECHACX"));
    q.add(QStringLiteral("FROM PARAMETRO3")).add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    const QVariant v = q.field(QStringLiteral("HR_FECHACX")).asVariant();
    const QTime fecha = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
    const QString hrParam = (fecha.isValid() ? fecha : QTime(0, 0)).toString(QStringLiteral("HH:mm"));
    if (horaFechamento) *horaFechamento = hrParam;
    // Compared as the times of day shown, to the minute.
    const QTime hrNow = QTime::fromString(agora.toString(QStringLiteral("HH:mm")), QStringLiteral("HH:mm"));
    return QTime::fromString(hrParam, QStringLiteral("HH:mm")) >= hrNow ? agora.date().addDays(-1)
                                                                        : agora.date();
}
