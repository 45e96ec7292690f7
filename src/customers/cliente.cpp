/*
 * Reads, checks and saves customers in ACADCLIE through static methods that keep no state and use
 * the caller's connection. Le gives the raw row beside a cleaned record; an edited copy of that
 * record goes to ConfereGravacao, which checks it and refreshes its names, and then to Grava.
 * Grava needs both halves of what was read: the record shows what changed here, the raw row what
 * changed elsewhere. The table kColunas ties select, comparison and update together.
 */
#include "cliente.h"

#include "Lib.h"
#include "ceplookup.h"
#include "dberror.h"
#include "dbquery.h"

#include <QSet>
#include <QStringList>
#include <QVariant>

namespace {
// Two workstations taking a code or writing at the same moment: the save runs again, a few times.
constexpr int kTentativas = 3;

const QString kLetrasTipo = QStringLiteral("ABSC");

// The same number repeated passes the check digits but is nobody's number.
bool digitosIguais(const QString &d)
{
    // The empty test must come first, since front() may not be called on an empty string.
    // "11111111111" counts its first digit eleven times in eleven characters and gives true;
    // "11111111112" counts ten and gives false.
    return !d.isEmpty() && d.count(d.front()) == d.size();
}

// Names compared as the postal-code service and the registers write them: case, accents and symbols aside.
QString chaveNome(const QString &nome)
{
    return TValidStr::LimpaTexto(nome, 200);
}

QString textoOuVazio(const TField &f)
{
    return f.isNull() ? QString() : f.asString().trimmed();
}

// Keeps an absent code apart from an unreadable one: blank gives none, " 12 " gives 12 and "12A"
// gives -1. A stored 0 comes back as a present 0, not as none.
std::optional<int> codigoDoTexto(const QString &texto)
{
    if (texto.trimmed().isEmpty()) return std::nullopt;
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : -1;
}

// The columns a save writes, with the parameter of the update and the part of the customer each belongs to.
// Two workstations may each save a different part of one customer; the address is one part, since a street
// from one and a city from the other would make an address that nobody typed.
struct ColunaCliente
{
    const char *coluna;
    const char *parametro;
    const char *parte;
};
// Each column name must also be a key of valores, and each parameter must be the one the fixed
// INSERT and UPDATE in Grava use, with CEP as the single exception in the INSERT. The order here
// is also the order of the parts in the conflict message. A column added here needs an entry in
// valores and a place in both statements too.
const ColunaCliente kColunas[] = {
    {"NOME", "NOM", "Nome"},
    {"FANTASIA", "FANTASI", "Fantasia"},
    {"CEP", "CE", "Endereço"},
    {"ENDERECO", "ENDEREC", "Endereço"},
    {"NUMERO", "NUMER", "Endereço"},
    {"BAIRRO", "BAIRR", "Endereço"},
    {"TIPO_ATIV", "TIPO_ATI", "Endereço"},
    {"CIDADE_ASMAT", "CIDADE_ASMA", "Endereço"},
    {"CIDADE", "CIDAD", "Endereço"},
    {"UF", "U", "Endereço"},
    {"MUNICIPIO_IBGE", "MUNICIPIO_IBG", "Endereço"},
    {"FONE", "FON", "Fone"},
    {"CPF", "CP", "CPF"},
    {"CGC", "CG", "CNPJ"},
    {"E_MAIL", "E_MAIL", "E-mail"},
    {"CONCEITO", "CONCEITO", "Conceito"},
    {"TIPO_MENSAGEM_VISUAL", "TIPO_MENSAGEM_VISUAL", "Tipo de Mensagem"},
};

// The names are UTF-8 bytes; read as Latin-1, "Endereço" would not equal the literal Grava looks
// for when it decides on the marks.
QString parte(const ColunaCliente &c)
{
    return QString::fromUtf8(c.parte);
}

// The select of the columns a save writes, of one customer.
QString selectCliente()
{
    QStringList colunas;
    for (const ColunaCliente &c : kColunas)
        colunas << QLatin1String(c.coluna);
    // Ends with the WHERE so that Grava can append WITH LOCK to the same text. CODIGO stays out of
    // kColunas because a save never changes it.
    return QStringLiteral("SELECT CODIGO,") + colunas.join(u',') +
           QStringLiteral(" FROM ACADCLIE WHERE CODIGO=:CODIG");
}

// The columns of the customer in a row as read, as text.
QHash<QString, QString> linhaDoCliente(const TQuery &q)
{
    // Le and Grava both build their rows here, so two readings of an untouched row compare equal.
    // Null and blank become the same empty text and do not count as a change.
    QHash<QString, QString> linha;
    for (const ColunaCliente &c : kColunas)
        linha.insert(QLatin1String(c.coluna), textoOuVazio(q.field(QLatin1String(c.coluna))));
    return linha;
}

// What a save writes, by column.
QHash<QString, QVariant> valores(const TFichaCliente &f)
{
    // The record read and the edited one both pass through here before Grava compares them, so
    // formatting alone is no change. An absent code is written as 0, which makes none and 0 equal
    // in that comparison.
    return {
        {QStringLiteral("NOME"), f.sNome},
        {QStringLiteral("FANTASIA"), f.sFantasia},
        {QStringLiteral("CEP"), f.sCep},
        {QStringLiteral("ENDERECO"), f.sEndereco},
        {QStringLiteral("NUMERO"), f.sNumero},
        {QStringLiteral("BAIRRO"), f.sNomeBairro},
        {QStringLiteral("TIPO_ATIV"), f.iBairro.value_or(0)},
        {QStringLiteral("CIDADE_ASMAT"), f.iCidade.value_or(0)},
        {QStringLiteral("CIDADE"), f.sNomeCidade},
        {QStringLiteral("UF"), f.sUF},
        {QStringLiteral("MUNICIPIO_IBGE"), f.iMunicipio.value_or(0)},
        {QStringLiteral("FONE"), f.sFone},
        {QStringLiteral("CPF"), TCadastroCliente::Pontuado(f.sCpf)},
        {QStringLiteral("CGC"), TCadastroCliente::Pontuado(f.sCnpj)},
        {QStringLiteral("E_MAIL"), f.sEmail},
        {QStringLiteral("CONCEITO"), f.sConceito},
        {QStringLiteral("TIPO_MENSAGEM_VISUAL"), f.sTipoMensagem},
    };
}

// Leaves its own select in qry, so the caller must clear the text before building the next
// statement. If the counter gives 1, 2, 3 and codes 1 and 2 are taken, the third pass returns 3.
int proximoCodigo(TConnection &conn, TQuery &qry)
{
    // A counter the database does not hold yet starts at 1 without looking at the customers, and code 1 is
    // the consumer's: the counter, created by then, is asked again and passes over the codes in use.
    for (;;) {
        const int codigo =
            TauxNumero::Procura_Lancto_FD(conn, QStringLiteral("CLI"), QStringLiteral("Clientes"),
                                          QStringLiteral("CODIGO"), QStringLiteral("ACADCLIE"));
        qry.clearSql();
        qry.add(QStringLiteral("SELECT CODIGO FROM ACADCLIE WHERE CODIGO=:CODIG"));
        qry.setParam(QStringLiteral("CODIG"), codigo);
        qry.open();
        if (qry.isEmpty()) return codigo;
    }
}

TConferenciaCliente recusa(const QString &mensagem, TCampoCliente campo, bool erro = false)
{
    return {false, mensagem, erro, campo};
}
} // namespace

// Keeps two views of one row: linha holds the stored texts, trimmed, for Grava to see whether
// another workstation wrote since; ficha holds the cleaned values. Cleaning touches ficha only, so
// a postal code stored as "01310-100" and read as "01310100" is no change on either side.
std::optional<TClienteLido> TCadastroCliente::Le(TConnection &conn, int codigo)
{
    TQuery qry(conn);
    qry.add(selectCliente());
    qry.setParam(QStringLiteral("CODIG"), codigo);
    qry.open();
    if (qry.isEmpty()) return std::nullopt;
    TClienteLido lido;
    lido.iCodigo = codigo;
    lido.linha = linhaDoCliente(qry);
    const auto v = [&lido](const char *campo) { return lido.linha.value(QLatin1String(campo)); };
    TFichaCliente &f = lido.ficha;
    f.sNome = v("NOME");
    f.sFantasia = v("FANTASIA");
    f.sCep = TValidStr::SoNumero(v("CEP")).left(8);
    f.sEndereco = v("ENDERECO");
    f.sNumero = v("NUMERO");
    f.iBairro = codigoDoTexto(v("TIPO_ATIV"));
    f.sNomeBairro = v("BAIRRO");
    f.iCidade = codigoDoTexto(v("CIDADE_ASMAT"));
    f.sNomeCidade = v("CIDADE");
    f.sUF = v("UF");
    f.iMunicipio = codigoDoTexto(v("MUNICIPIO_IBGE"));
    f.sFone = v("FONE");
    f.sCpf = TValidStr::SoNumero(v("CPF"));
    f.sCnpj = TValidStr::SoNumero(v("CGC"));
    f.sEmail = v("E_MAIL");
    f.sConceito = v("CONCEITO");
    const QString tipo = v("TIPO_MENSAGEM_VISUAL").toUpper();
    // contains looks for a substring, so without the size test "AB" would pass. A stored "b" is
    // read as "B"; "X" is read as empty.
    f.sTipoMensagem = tipo.size() == 1 && kLetrasTipo.contains(tipo) ? tipo : QString();
    return lido;
}

QString TCadastroCliente::Pontuado(const QString &digitos)
{
    const QString d = TValidStr::SoNumero(digitos);
    return d.isEmpty() ? QString() : TValidStr::FormataCNPJCPF(d);
}

// Works in stages, each able to end the check: no digits are accepted, a wrong number is refused,
// a customer already stored is not searched for duplicates, and only then is the database asked.
TConferenciaCliente TCadastroCliente::ConfereDocumento(TConnection &conn, const QString &digitos, bool cnpj,
                                                       const TClienteLido *lido, bool avisaDuplicado)
{
    const TCampoCliente campo = cnpj ? TCampoCliente::Cnpj : TCampoCliente::Cpf;
    if (digitos.isEmpty()) return {};
    // A number of one repeated digit is refused when it is typed; one stored so (the consumer's
    // "000.000.000-00") stays as it is, so that the customer can still be saved and deleted.
    const QString lidos = lido ? (cnpj ? lido->ficha.sCnpj : lido->ficha.sCpf) : QString();
    // When adding, lidos is empty, so a repeated digit is refused outright. When editing,
    // "00000000000" passes this test only while it equals the number read, and it must still
    // satisfy the validator below.
    const bool repetido = digitosIguais(digitos) && digitos != lidos;
    bool valido = false;
    try {
        valido = (cnpj ? TValidBol::ValidaCGC(digitos) : TValidBol::ValidaCPF(digitos)) && !repetido;
    } catch (const EAValidacException &) {
        valido = false;
    }
    if (!valido)
        return recusa(cnpj ? QStringLiteral("C.N.P.J. Inválido !!") : QStringLiteral("C.P.F Inválido !!"),
                      campo);
    if (lido) return {};
    try {
        TQuery qry(conn);
        qry.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("DUPLICAR_CPF_CLIENTE"))
            .add(QStringLiteral("FROM PARAMETRO2"));
        qry.add(QStringLiteral("WHERE CODIGO=1"));
        qry.open();
        const bool recusaDuplicado =
            qry.field(QStringLiteral("DUPLICAR_CPF_CLIENTE")).asString() == QLatin1String("N");
        if (!recusaDuplicado && !avisaDuplicado) return {};
        // Customers saved here hold the punctuated number; the back office may have stored the digits alone.
        qry.clearSql();
        qry.add(QStringLiteral("Select"))
            .add(QStringLiteral("CODIGO,NOME"))
            .add(QStringLiteral("From ACADCLIE"))
            .add(cnpj ? QStringLiteral("Where CGC=:FILTRO OR CGC=:PONTUADO")
                      : QStringLiteral("Where CPF=:FILTRO OR CPF=:PONTUADO"))
            .add(QStringLiteral("Order By CODIGO"));
        qry.setParam(QStringLiteral("FILTRO"), digitos);
        qry.setParam(QStringLiteral("PONTUADO"), Pontuado(digitos));
        qry.open();
        if (qry.isEmpty()) return {};
        // The first member is the acceptance: with "N" in the parameter the duplicate is refused,
        // otherwise it is accepted with the message as a warning. Of several holders of the
        // number, the one with the lowest code is named.
        return {!recusaDuplicado,
                (cnpj ? QStringLiteral("CNPJ já Existe no Cliente:")
                      : QStringLiteral("CPF já Existe no Cliente:")) +
                    u'\n' + qry.field(QStringLiteral("CODIGO")).asString() + QStringLiteral(" - ") +
                    qry.field(QStringLiteral("NOME")).asString(),
                false, campo};
    } catch (const EDatabaseError &e) {
        return recusa(e.message(), campo, true);
    }
}

bool TCadastroCliente::ConceitoValido(const QString &conceito)
{
    // The size test is needed because contains accepts substrings, "BR" among them, and the empty
    // text. The search is case-sensitive, so "b" is refused and the caller must pass a capital
    // letter.
    return conceito.size() == 1 && QStringLiteral("BRCA").contains(conceito);
}

QString TCadastroCliente::MensagemConceito()
{
    return QStringLiteral("Digitar Apenas \"B\" ou \"R\" ou \"C\" ou \"A\"");
}

std::optional<int> TCadastroCliente::BairroPorNome(TConnection &conn, const QString &nome)
{
    TQuery qry(conn);
    qry.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,DESCRICAO"))
        .add(QStringLiteral("FROM ACADATIV"));
    qry.add(QStringLiteral("WHERE DESCRICAO=:DESCRICA"));
    qry.setParam(QStringLiteral("DESCRICA"), nome);
    qry.open();
    if (!qry.isEmpty()) return qry.field(QStringLiteral("CODIGO")).asInteger();
    // The postal-code service writes names with accents and in mixed case; the register may not.
    qry.clearSql();
    qry.add(QStringLiteral("SELECT CODIGO,DESCRICAO FROM ACADATIV ORDER BY CODIGO"));
    qry.open();
    const QString chave = chaveNome(nome);
    // The list is ordered by code, so of two names with the same key, such as "São José" and "SAO
    // JOSE", the lower code is returned.
    for (qry.first(); !qry.eof(); qry.next())
        if (chaveNome(qry.field(QStringLiteral("DESCRICAO")).asString()) == chave)
            return qry.field(QStringLiteral("CODIGO")).asInteger();
    return std::nullopt;
}

std::optional<int> TCadastroCliente::CidadePorNome(TConnection &conn, const QString &nome,
                                                   const QString &ibge, const QString &uf)
{
    TQuery qry(conn);
    qry.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME")).add(QStringLiteral("FROM CIDADE"));
    qry.add(QStringLiteral("WHERE NOME=:NOM"));
    qry.setParam(QStringLiteral("NOM"), nome);
    qry.open();
    if (qry.isEmpty() && !ibge.isEmpty()) {
        // The municipality code the postal-code service gave names the city whatever its spelling.
        qry.clearSql();
        qry.add(QStringLiteral("SELECT CODIGO,NOME FROM CIDADE WHERE COD_CID_IBGE=:IBGE ORDER BY CODIGO"));
        qry.setParam(QStringLiteral("IBGE"), ibge.toInt());
        qry.open();
    }
    // Looks at whichever of the two searches ran last: the one by name when it found a row or ibge
    // was empty, the one by municipality otherwise.
    if (!qry.isEmpty()) return qry.field(QStringLiteral("CODIGO")).asInteger();
    qry.clearSql();
    qry.add(QStringLiteral("SELECT CODIGO,NOME FROM CIDADE WHERE UF=:U ORDER BY CODIGO"));
    qry.setParam(QStringLiteral("U"), uf);
    qry.open();
    const QString chave = chaveNome(nome);
    for (qry.first(); !qry.eof(); qry.next())
        if (chaveNome(qry.field(QStringLiteral("NOME")).asString()) == chave)
            return qry.field(QStringLiteral("CODIGO")).asInteger();
    return std::nullopt;
}

std::optional<QString> TCadastroCliente::NomeBairro(TConnection &conn, int codigo)
{
    TQuery qry(conn);
    qry.add(QStringLiteral("SELECT CODIGO,DESCRICAO,VALOR_TAXA FROM ACADATIV"))
        .add(QStringLiteral("WHERE CODIGO=:CODIG"));
    qry.setParam(QStringLiteral("CODIG"), codigo);
    qry.open();
    if (qry.isEmpty()) return std::nullopt;
    return qry.field(QStringLiteral("DESCRICAO")).asString();
}

std::optional<TCadastroCliente::TCidade> TCadastroCliente::Cidade(TConnection &conn, int codigo)
{
    TQuery qry(conn);
    qry.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,NOME,COD_CID_IBGE,UF"))
        .add(QStringLiteral("FROM CIDADE"))
        .add(QStringLiteral("Where CODIGO=:CODIG"));
    qry.setParam(QStringLiteral("CODIG"), codigo);
    qry.open();
    if (qry.isEmpty()) return std::nullopt;
    return TCidade{qry.field(QStringLiteral("NOME")).asString(),
                   textoOuVazio(qry.field(QStringLiteral("UF"))),
                   codigoDoTexto(textoOuVazio(qry.field(QStringLiteral("COD_CID_IBGE"))))};
}

// Works on the record alone: codes cleared here stay absent, and ConfereGravacao refuses the
// record until they are filled. sNumero is left as it was.
void TCadastroCliente::AplicaCep(TFichaCliente &ficha, const TEnderecoCep &e)
{
    // The codes belong to the names shown: a new name leaves its code to be found again by name.
    if (chaveNome(e.sBairro) != chaveNome(ficha.sNomeBairro)) ficha.iBairro.reset();
    // The comparisons must come before the assignments below, which would make the names equal.
    // "São Paulo" against "SAO PAULO" in the same state keeps the codes; the same name in another
    // state drops city and municipality together, since the second is taken from the first.
    if (chaveNome(e.sCidade) != chaveNome(ficha.sNomeCidade) || e.sUF != ficha.sUF) {
        ficha.iCidade.reset();
        ficha.iMunicipio.reset();
    }
    ficha.sEndereco = e.sLogradouro;
    ficha.sNomeBairro = e.sBairro;
    ficha.sNomeCidade = e.sCidade;
    ficha.sUF = e.sUF;
    ficha.sCep = e.sCep;
}

// Stops at the first refusal. The codes are tested for presence before the look-ups, which
// dereference them. The record may already hold refreshed names when a later check refuses it.
TConferenciaCliente TCadastroCliente::ConfereGravacao(TConnection &conn, TFichaCliente &f,
                                                      const TClienteLido *lido)
{
    if (f.sNome.trimmed().isEmpty())
        return recusa(QStringLiteral("Obrigatorio preencher o CLIENTE"), TCampoCliente::Nome);
    if (!f.iBairro) return recusa(QStringLiteral("Obrigatorio preencher o BAIRRO"), TCampoCliente::Bairro);
    if (!f.iCidade) return recusa(QStringLiteral("Obrigatorio preencher a CIDADE"), TCampoCliente::Cidade);
    // Other workstations may have changed the neighbourhoods and cities since they were typed.
    try {
        const std::optional<QString> bairro = NomeBairro(conn, *f.iBairro);
        if (!bairro) return recusa(QStringLiteral("Bairro não cadastrado"), TCampoCliente::Bairro);
        f.sNomeBairro = *bairro;
        const std::optional<TCidade> cidade = Cidade(conn, *f.iCidade);
        // A city gone from the register empties the state and the municipality, so the test after
        // this block refuses it; the name stays as it was.
        if (cidade) f.sNomeCidade = cidade->sNome;
        f.sUF = cidade ? cidade->sUF : QString();
        f.iMunicipio = cidade ? cidade->iMunicipio : std::nullopt;
    } catch (const EDatabaseError &e) {
        return recusa(e.message(), TCampoCliente::Nenhum, true);
    }
    // Must follow the look-up: the municipality is taken from the city's row, not from what the
    // record held before.
    if (!f.iMunicipio)
        return recusa(QStringLiteral("Obrigatorio preencher a CIDADE COMPLETA"), TCampoCliente::Cidade);
    if (!f.sCep.isEmpty() && !TConsultaCep::formatoValido(f.sCep))
        return recusa(TConsultaCep::mensagemCepInvalido(), TCampoCliente::Cep);
    for (const bool cnpj : {false, true}) {
        const TConferenciaCliente c = ConfereDocumento(conn, cnpj ? f.sCnpj : f.sCpf, cnpj, lido, false);
        if (!c.bAceito) return c;
    }
    if (!ConceitoValido(f.sConceito)) return recusa(MensagemConceito(), TCampoCliente::Conceito);
    return {};
}

// An update locks and rereads the row, then sets the parts changed elsewhere against those changed
// here. Without overlap both changes survive; with overlap nothing is written. With Fone changed
// there and E-mail here, only E_MAIL is written; with UF changed there and CEP here, both belong
// to Endereço and the save is turned back.
TResultadoCliente TCadastroCliente::Grava(TConnection &conn, const TFichaCliente &ficha,
                                          const TClienteLido *lido)
{
    const bool incluindo = lido == nullptr;
    // Must be read before the first TTransaction opens one. When the caller already had a
    // transaction, a rollback also undoes the caller's work, which cannot be run again from here,
    // so no second attempt is made.
    const bool proprio = !conn.inTransaction();
    const QHash<QString, QVariant> valores = ::valores(ficha);
    const int bairro = valores.value(QStringLiteral("TIPO_ATIV")).toInt();
    const int cidade = valores.value(QStringLiteral("CIDADE_ASMAT")).toInt();
    QSet<QString> alteradasAqui;
    if (!incluindo) {
        const QHash<QString, QVariant> lidos = ::valores(lido->ficha);
        for (const ColunaCliente &c : kColunas) {
            const QString coluna = QLatin1String(c.coluna);
            // Compared as text, since the values mix strings and integers. One differing column
            // marks its whole part.
            if (valores.value(coluna).toString() != lidos.value(coluna).toString())
                alteradasAqui.insert(parte(c));
        }
    }
    TResultadoCliente r;
    r.iCodigo = incluindo ? 0 : lido->iCodigo;
    TQuery qry(conn);
    // Lives outside the loop because it tells, once the loop has been left, why it ended: empty
    // means committed, filled means turned back.
    QStringList emConflito;
    // The customer, the neighbourhood's and the city's marks and, when adding, the code drawn from the
    // counter are one unit: a failure leaves none of them behind. A unit refused because another workstation
    // took the same counter or code, or wrote the same customer, at the same moment runs again.
    for (int tentativa = 1;; ++tentativa) {
        try {
            TTransaction tr(conn);
            QList<const ColunaCliente *> gravar;
            bool marcaEndereco = true;
            for (const ColunaCliente &c : kColunas)
                gravar << &c;
            if (incluindo) {
                try {
                    r.iCodigo = proximoCodigo(conn, qry);
                } catch (const EAValidacBancoException &e) {
                    // Thrown from inside this handler, the cause skips the catch below and goes to
                    // the outer one, which rolls back and starts the next attempt. On the last
                    // attempt, or within a caller's transaction, the fixed message is returned
                    // instead.
                    if (proprio && tentativa < kTentativas && e.podeRepetir()) throw e.causa();
                    conn.rollbackIfOpen();
                    r.sMensagem = QStringLiteral("Erro(001) ao Encontrar CODIGO do CLIENTE");
                    return r;
                } catch (const EAValidacException &) {
                    conn.rollbackIfOpen();
                    r.sMensagem = QStringLiteral("Erro(001) ao Encontrar CODIGO do CLIENTE");
                    return r;
                }
                qry.clearSql();
                qry.add(QStringLiteral("INSERT INTO ACADCLIE"))
                    .add(QStringLiteral(
                        "(CODIGO,NOME,FANTASIA,CEP,ENDERECO,NUMERO,BAIRRO,CIDADE_ASMAT,CIDADE,UF,"))
                    .add(QStringLiteral(
                        "MUNICIPIO_IBGE,CPF,CGC,FONE,TIPO_ATIV,E_MAIL,CONCEITO,TIPO_MENSAGEM_VISUAL)"))
                    .add(QStringLiteral("VALUES"))
                    .add(QStringLiteral(
                        "(:CODIG,:NOM,:FANTASI,:CEP,:ENDEREC,:NUMER,:BAIRR,:CIDADE_ASMA,:CIDAD,:U,"))
                    .add(QStringLiteral(
                        ":MUNICIPIO_IBG,:CP,:CG,:FON,:TIPO_ATI,:E_MAIL,:CONCEITO,:TIPO_MENSAGEM_VISUAL)"));
                // The INSERT names this parameter CEP while kColunas says CE, so it is set by hand
                // here and left out of the common loop below.
                qry.setParam(QStringLiteral("CEP"), valores.value(QStringLiteral("CEP")));
            } else {
                // The row as it is now, held until the commit: what another workstation saved since the
                // customer was read is kept, and what both changed is not decided here.
                qry.clearSql();
                qry.add(selectCliente()).add(QStringLiteral("WITH LOCK"));
                qry.setParam(QStringLiteral("CODIG"), r.iCodigo);
                qry.open();
                if (qry.isEmpty()) {
                    conn.rollbackIfOpen();
                    r.sMensagem =
                        QStringLiteral("O Cliente %1 foi excluído por outra estação. Nada foi gravado.")
                            .arg(r.iCodigo);
                    return r;
                }
                const QHash<QString, QString> agora = linhaDoCliente(qry);
                QSet<QString> alteradasLa;
                for (const ColunaCliente &c : kColunas) {
                    const QString coluna = QLatin1String(c.coluna);
                    if (agora.value(coluna) != lido->linha.value(coluna)) alteradasLa.insert(parte(c));
                }
                // A part is in conflict even when both sides typed the same value, as only the
                // fact of a change counts. The last test keeps Endereço, which covers nine
                // columns, from being listed more than once.
                for (const ColunaCliente &c : kColunas)
                    if (alteradasLa.contains(parte(c)) && alteradasAqui.contains(parte(c)) &&
                        !emConflito.contains(parte(c)))
                        emConflito << parte(c);
                if (!emConflito.isEmpty()) {
                    conn.rollbackIfOpen();
                    // Leaves the attempts altogether, as the conflict would still be there on
                    // another try.
                    break;
                }
                if (alteradasLa.isEmpty()) {
                    qry.clearSql();
                    qry.add(QStringLiteral("UPDATE ACADCLIE SET"))
                        .add(QStringLiteral("NOME=:NOM,ENDERECO=:ENDEREC,FANTASIA=:FANTASI,"))
                        .add(QStringLiteral("CEP=:CE,NUMERO=:NUMER,BAIRRO=:BAIRR,CIDADE_ASMAT=:CIDADE_ASMA,"))
                        .add(QStringLiteral("CIDADE=:CIDAD,UF=:U,MUNICIPIO_IBGE=:MUNICIPIO_IBG,"))
                        .add(QStringLiteral("FONE=:FON,CPF=:CP,CGC=:CG,TIPO_ATIV=:TIPO_ATI,E_MAIL=:E_MAIL,"))
                        .add(QStringLiteral("CONCEITO=:CONCEITO,TIPO_MENSAGEM_VISUAL=:TIPO_MENSAGEM_VISUAL"))
                        .add(QStringLiteral("WHERE CODIGO=:CODIG"));
                } else {
                    // Only the parts changed here are written; the others keep what the other workstation
                    // saved.
                    gravar.clear();
                    // When the address is not written, its neighbourhood and city are not marked
                    // either: the row keeps those the other workstation left, which may differ
                    // from this record's.
                    marcaEndereco = alteradasAqui.contains(QStringLiteral("Endereço"));
                    QStringList atribuicoes;
                    for (const ColunaCliente &c : kColunas)
                        if (alteradasAqui.contains(parte(c))) {
                            gravar << &c;
                            atribuicoes << QLatin1String(c.coluna) + QStringLiteral("=:") +
                                               QLatin1String(c.parametro);
                        }
                    qry.clearSql();
                    // With nothing changed here the text stays empty, execSql is skipped below,
                    // and the save still ends as a success with the other workstation's data kept.
                    if (!atribuicoes.isEmpty())
                        qry.add(QStringLiteral("UPDATE ACADCLIE SET"))
                            .add(atribuicoes.join(u','))
                            .add(QStringLiteral("WHERE CODIGO=:CODIG"));
                }
            }
            qry.setParam(QStringLiteral("CODIG"), r.iCodigo);
            for (const ColunaCliente *c : std::as_const(gravar))
                if (!incluindo || qstrcmp(c->coluna, "CEP") != 0)
                    qry.setParam(QLatin1String(c->parametro), valores.value(QLatin1String(c->coluna)));
            if (!qry.sqlText().trimmed().isEmpty()) qry.execSql();
            // In use from now on: neither may be deleted while a customer names it.
            if (marcaEndereco) {
                qry.clearSql();
                qry.add(QStringLiteral("Update ACADATIV SET FLAG_DELETA='N' Where CODIGO=:CODIG"));
                qry.setParam(QStringLiteral("CODIG"), bairro);
                qry.execSql();
                qry.clearSql();
                qry.add(QStringLiteral("Update CIDADE SET FLAG_DELETA='N' Where CODIGO=:CODIG"));
                qry.setParam(QStringLiteral("CODIG"), cidade);
                qry.execSql();
            }
            tr.commit();
            // A caller further up may have left a transaction open: the customer must not wait for it.
            conn.commitIfOpen();
            break;
        } catch (const EDatabaseError &e) {
            // The rollback comes before the retry or the answer, so that nothing of the failed
            // attempt remains. With kTentativas at 3, attempts 1 and 2 may be followed by another;
            // the third returns its message.
            conn.rollbackIfOpen();
            if (proprio && tentativa < kTentativas && e.podeRepetir()) continue;
            // iCodigo may already hold a drawn code at this point, so bGravou, not the code, tells
            // whether the customer was saved.
            r.sMensagem = e.message();
            r.bErro = true;
            return r;
        }
    }

    if (!emConflito.isEmpty()) {
        r.bAlteradoLa = true;
        r.sMensagem = QStringLiteral("O Cliente %1 foi alterado em outra estação depois de aberto aqui (%2). "
                                     "Nada foi gravado.\nO cliente é mostrado agora como está gravado: "
                                     "refaça as alterações e grave de novo.")
                          .arg(r.iCodigo)
                          .arg(emConflito.join(QStringLiteral(", ")));
        return r;
    }
    r.bGravou = true;
    r.sMensagem = (incluindo ? QStringLiteral("Cliente Gravado com o Codigo Nr:  \n")
                             : QStringLiteral("Cliente Alterado com o Codigo Nr:  \n")) +
                  QString::number(r.iCodigo);
    return r;
}

// Answers without deleting and without a lock, so the reply holds for the moment of the reading
// only. Code 1 is turned down before the database is asked; a database error goes through to the
// caller.
QString TCadastroCliente::ConfereExclusao(TConnection &conn, int codigo)
{
    if (codigo == 1) return QStringLiteral("O Registro 000001 Não pode ser Excluído");
    // The mark is read again: a sale or another screen may have put the customer in use meanwhile.
    TQuery qry(conn);
    qry.add(QStringLiteral("SELECT FLAG_DELETA FROM ACADCLIE")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
    qry.setParam(QStringLiteral("CODIG"), codigo);
    qry.open();
    if (qry.isEmpty()) return QStringLiteral("O Cliente %1 foi excluído por outra estação.").arg(codigo);
    if (qry.field(QStringLiteral("FLAG_DELETA")).asString() == QLatin1String("N"))
        return QStringLiteral("O Registro Não pode ser Excluído");
    return {};
}
