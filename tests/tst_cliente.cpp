/*
 * Checks the customer register of the back office against a real test database: document numbers,
 * postal-code answers, names turned into codes, and the reading, saving and deletion checks of a
 * customer. Each test fills the same few registers with cadastros() where it needs stored rows,
 * builds or reads a customer record, changes it through muda(), and passes it to TCadastroCliente.
 * The usual path is Le for an existing customer, ConfereGravacao to check and complete the record,
 * then Grava with the record as first read, or null when adding. Results are compared both with
 * what the call returns and with what the columns hold afterwards. The edit tests also run a
 * second workstation whose change falls between the reading and the saving.
 */
#include "ceplookup.h"
#include "cliente.h"
#include "otherworkstation.h"
#include "testdb.h"
#include "untdtmBrelvin.h"

#include <QtTest>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

// Lets the enum be a column of test data, as saveChecks_data() needs. It has to stand outside any
// namespace and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(TCampoCliente)

namespace {

// Asks the module for the connection on each call, so no test keeps a reference of its own from
// one fresh database to the next.
TConnection &conn()
{
    return TestDb::module().ConnBrelvin;
}

// Two neighbourhoods, three cities (one without its municipality code) and customers of the back office: one
// with a punctuated CPF, one with a CNPJ stored as digits alone, one with the consumer's repeated zeros.
void cadastros()
{
    // Neighbourhoods and cities go in with no FLAG_DELETA, so a mark found after a save was
    // written by that save. Names are in capitals without accents, which the name searches rely
    // on.
    exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (1, 'CENTRO', 5)"));
    exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (2, 'ITARARE', 7)"));
    exec(QStringLiteral(
        "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (12, 'SANTOS', 'SP', 3548500)"));
    exec(QStringLiteral(
        "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (13, 'SAO VICENTE', 'SP', 3551009)"));
    // COD_CID_IBGE is left out on purpose: a search by name still finds this city, while a save
    // that uses it is refused as incomplete.
    exec(QStringLiteral("INSERT INTO CIDADE (CODIGO, NOME, UF) VALUES (14, 'GUARUJA', 'SP')"));
    // Customer 5 is stored the untidy way: hyphen in the postal code, punctuated CPF, message type
    // in lower case. readForEditing() expects 11010000, 52998224725 and B from these.
    exec(QStringLiteral(
        "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, CEP, ENDERECO, NUMERO, BAIRRO, TIPO_ATIV, "
        "CIDADE_ASMAT, "
        "CIDADE, UF, MUNICIPIO_IBGE, FONE, CPF, CGC, E_MAIL, CONCEITO, TIPO_MENSAGEM_VISUAL) VALUES (5, "
        "'JOSE "
        "PEREIRA', 'ZE DO BAR', '11010-000', 'RUA XV DE NOVEMBRO', '95', 'CENTRO', 1, 12, 'SANTOS', 'SP', "
        "3548500, '1332221111', '529.982.247-25', '', 'ZE@BAR.COM', 'R', 'b')"));
    // Codes 5, 7 and 8 leave 6 free, which addCustomer() uses: a counter at 4 meets 5 in use and
    // must go on to 6.
    exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, CGC) VALUES (7, 'BAR LTDA', '11222333000181')"));
    // The repeated zeros are accepted only for the customer that already has them, and X is no
    // known message type, so it must be read as empty.
    exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, CPF, TIPO_MENSAGEM_VISUAL) "
                        "VALUES (8, 'SEM DOCUMENTO', '000.000.000-00', 'X')"));
}

// A new customer that passes every check.
TFichaCliente novo()
{
    // Codes 1 and 12 exist only after cadastros(). Both names are stale on purpose and state and
    // municipality code are left blank, so a test can see that ConfereGravacao fills them from the
    // registers.
    TFichaCliente f;
    f.sNome = QStringLiteral("MARIA DAS DORES");
    f.sCep = QStringLiteral("11010000");
    f.sEndereco = QStringLiteral("RUA XV DE NOVEMBRO");
    f.iBairro = 1;
    f.sNomeBairro = QStringLiteral("NOME ANTIGO");
    f.iCidade = 12;
    f.sNomeCidade = QStringLiteral("NOME ANTIGO");
    f.sCpf = QStringLiteral("11144477735");
    f.sConceito = QStringLiteral("B");
    f.sTipoMensagem = QStringLiteral("A");
    return f;
}

// Empty text means no code at all, which is not the same as a code nobody registered: "bairro="
// gives no value, "bairro=99" gives 99. Text that is not a number would give 0, not an empty
// value.
std::optional<int> codigoOuNada(const QString &texto)
{
    return texto.isEmpty() ? std::nullopt : std::optional<int>(texto.toInt());
}

// Changes written "field=value", as a user leaves them.
void muda(TFichaCliente &f, const QStringList &mudancas)
{
    for (const QString &m : mudancas) {
        // Only the first equals sign separates, so a value may contain others. "nome=   " keeps
        // its three spaces, which the blank-name row depends on, and "cep=" empties the field.
        const QString campo = m.section(u'=', 0, 0);
        const QString valor = m.section(u'=', 1);
        if (campo == QLatin1String("nome"))
            f.sNome = valor;
        else if (campo == QLatin1String("fone"))
            f.sFone = valor;
        else if (campo == QLatin1String("endereco"))
            f.sEndereco = valor;
        else if (campo == QLatin1String("cep"))
            f.sCep = valor;
        else if (campo == QLatin1String("bairro"))
            f.iBairro = codigoOuNada(valor);
        else if (campo == QLatin1String("cidade"))
            f.iCidade = codigoOuNada(valor);
        else if (campo == QLatin1String("cpf"))
            f.sCpf = valor;
        else if (campo == QLatin1String("cnpj"))
            f.sCnpj = valor;
        else if (campo == QLatin1String("conceito"))
            f.sConceito = valor;
        else
            qFatal("no field %s", qPrintable(campo));
    }
}

// Table and column names cannot be bound as parameters, so the column is put into the text of the
// query. Callers pass fixed names or the left side of an expected "COLUMN=value".
QVariant coluna(int codigo, const char *campo)
{
    return scalar(
        QStringLiteral("SELECT %1 FROM ACADCLIE WHERE CODIGO=%2").arg(QLatin1String(campo)).arg(codigo));
}

// N in FLAG_DELETA says the record is in use and may not be deleted. A null or any other letter
// counts as not marked, which is how the rows of cadastros() begin.
bool marcado(const char *tabela, int codigo)
{
    return scalar(QStringLiteral("SELECT FLAG_DELETA FROM %1 WHERE CODIGO=%2")
                      .arg(QLatin1String(tabela))
                      .arg(codigo))
               .toString() == QLatin1String("N");
}

// The message names the customer that holds the number. Customer 5 has it stored with punctuation
// while the tests give bare digits, so a match proves that the comparison looks past the dots and
// the hyphen.
const QString kDuplicadoCpf = QStringLiteral("CPF já Existe no Cliente:\n5 - JOSE PEREIRA");

} // namespace

// QtTest runs the private slots and pairs them by name: the rows of documents_data() feed
// documents(), and so on. Renaming one of a pair alone leaves the test without its rows.
class TstCliente : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row, not just before each function, so a row may change parameters, add
    // triggers or delete customers without touching the next one.
    void init() { TestDb::openFresh(); }

    void documents_data()
    {
        QTest::addColumn<bool>("cnpj");
        QTest::addColumn<QString>("digitos");
        QTest::addColumn<int>("editando");     // the customer read for editing; 0 adding
        QTest::addColumn<QString>("duplicar"); // PARAMETRO2.DUPLICAR_CPF_CLIENTE
        // True stands for the check while the user is still typing, false for the check on saving.
        // It matters only where duplicates are allowed: the warning is then given once and not
        // repeated at the save.
        QTest::addColumn<bool>("avisaDuplicado");
        QTest::addColumn<bool>("aceito");
        QTest::addColumn<QString>("mensagem");
        const QString cpfInvalido = QStringLiteral("C.P.F Inválido !!");
        const QString cnpjInvalido = QStringLiteral("C.N.P.J. Inválido !!");
        QTest::newRow("nothing typed") << false << "" << 0 << "N" << true << true << "";
        QTest::newRow("new CPF") << false << "11144477735" << 0 << "N" << true << true << "";
        QTest::newRow("new CNPJ") << true << "11444777000161" << 0 << "N" << true << true << "";
        // The valid number is 52998224725. The weighted sum of its first nine digits is 295,
        // remainder 9 by 11, so the first check digit is 2; with it the sum is 347, remainder 6,
        // so the second is 5. Ending in 6 must fail.
        QTest::newRow("CPF check digit")
            << false << "52998224726" << 0 << "S" << true << false << cpfInvalido;
        QTest::newRow("CPF of ten digits")
            << false << "5299822472" << 0 << "S" << true << false << cpfInvalido;
        QTest::newRow("CNPJ check digit")
            << true << "11222333000182" << 0 << "S" << true << false << cnpjInvalido;
        // These fourteen digits are a valid CNPJ, yet they are refused: the flag decides which
        // rule applies, not the length of what was typed.
        QTest::newRow("CNPJ typed in the CPF")
            << false << "11222333000181" << 0 << "S" << true << false << cpfInvalido;
        // Eleven ones satisfy the check-digit arithmetic: 54 leaves 10 by 11, giving 1, and 65
        // leaves 10, giving 1 again. Repeated digits therefore need a rule of their own.
        QTest::newRow("one digit repeated, typed")
            << false << "11111111111" << 0 << "S" << true << false << cpfInvalido;
        // Customer 8 already has these zeros, so leaving them alone must not block the edit. The
        // next row types the same zeros over the valid CPF of customer 5 and is refused.
        QTest::newRow("zeros kept as stored") << false << "00000000000" << 8 << "S" << true << true << "";
        QTest::newRow("zeros typed over another")
            << false << "00000000000" << 5 << "S" << true << false << cpfInvalido;
        // The exception for stored zeros goes by document: customer 8 has them as CPF but has no
        // CNPJ, so zeros in the CNPJ count as newly typed.
        QTest::newRow("repeated CNPJ, none stored")
            << true << "00000000000000" << 8 << "S" << true << false << cnpjInvalido;
        // With S a duplicate is accepted with a warning, and silently on saving. An empty setting
        // behaves like S here, while N refuses it at both moments.
        QTest::newRow("another's CPF: told")
            << false << "52998224725" << 0 << "S" << true << true << kDuplicadoCpf;
        QTest::newRow("another's CPF: not told again on saving")
            << false << "52998224725" << 0 << "S" << false << true << "";
        QTest::newRow("another's CPF: setting empty")
            << false << "52998224725" << 0 << "" << true << true << kDuplicadoCpf;
        QTest::newRow("another's CPF refused")
            << false << "52998224725" << 0 << "N" << true << false << kDuplicadoCpf;
        QTest::newRow("another's CPF refused on saving")
            << false << "52998224725" << 0 << "N" << false << false << kDuplicadoCpf;
        QTest::newRow("another's CNPJ stored as digits")
            << true << "11222333000181" << 0 << "N" << false << false
            << "CNPJ já Existe no Cliente:\n7 - BAR LTDA";
        // The setting is N and the CPF belongs to customer 5, yet editing customer 8 is accepted
        // without a message: the search for duplicates applies to new customers.
        QTest::newRow("editing: another's number is no matter")
            << false << "52998224725" << 8 << "N" << true << true << "";
    }
    void documents()
    {
        QFETCH(bool, cnpj);
        QFETCH(QString, digitos);
        QFETCH(int, editando);
        QFETCH(QString, duplicar);
        QFETCH(bool, avisaDuplicado);
        QFETCH(bool, aceito);
        QFETCH(QString, mensagem);
        cadastros();
        // An empty value in the row stands for NULL in the column, the case of a setting never
        // filled in.
        exec(duplicar.isEmpty()
                 ? QStringLiteral("UPDATE PARAMETRO2 SET DUPLICAR_CPF_CLIENTE=NULL")
                 : QStringLiteral("UPDATE PARAMETRO2 SET DUPLICAR_CPF_CLIENTE='%1'").arg(duplicar));
        std::optional<TClienteLido> lido;
        // Only an edit has a customer as read. Adding passes null below, and that null is how the
        // check tells the two apart.
        if (editando) {
            lido = TCadastroCliente::Le(conn(), editando);
            QVERIFY(lido);
        }
        const TConferenciaCliente c = TCadastroCliente::ConfereDocumento(
            conn(), digitos, cnpj, lido ? &*lido : nullptr, avisaDuplicado);
        QCOMPARE(c.bAceito, aceito);
        QCOMPARE(c.sMensagem, mensagem);
        // A refused document is an answer to the user, not a failure, so bErro stays false in the
        // refused rows too. Compare refusedByTheDatabase(), where it must be true.
        QVERIFY(!c.bErro);
        // The field is compared only on refusal, when it tells the screen where to send the user.
        if (!aceito) QCOMPARE(c.campo, cnpj ? TCampoCliente::Cnpj : TCampoCliente::Cpf);
    }

    void punctuation_data()
    {
        QTest::addColumn<QString>("digitos");
        QTest::addColumn<QString>("pontuado");
        // The function receives nothing but the digits, so the shape has to come from them: eleven
        // give the CPF form, fourteen the CNPJ form, and none must give an empty text rather than
        // bare punctuation.
        QTest::newRow("CPF") << "52998224725"
                             << "529.982.247-25";
        QTest::newRow("CNPJ") << "11222333000181"
                              << "11.222.333/0001-81";
        QTest::newRow("none") << ""
                              << "";
    }
    void punctuation()
    {
        QFETCH(QString, digitos);
        QFETCH(QString, pontuado);
        QCOMPARE(TCadastroCliente::Pontuado(digitos), pontuado);
    }

    // The postal-code service's answer fills the address; the codes stay only with the names they belong to.
    void postalCodeAnswer_data()
    {
        QTest::addColumn<QString>("bairroAntes");
        QTest::addColumn<QString>("cidadeAntes");
        QTest::addColumn<QString>("ufAntes");
        QTest::addColumn<QString>("bairro");
        QTest::addColumn<QString>("cidade");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<bool>("ficaBairro");
        QTest::addColumn<bool>("ficaCidade");
        QTest::newRow("same names, other case") << "CENTRO"
                                                << "SANTOS"
                                                << "SP"
                                                << "Centro"
                                                << "Santos"
                                                << "SP" << true << true;
        // The registers hold plain capitals and the service answers with accents, so São Vicente
        // must still count as SAO VICENTE or the user would lose a correct code.
        QTest::newRow("same names, accents") << "ITARARE"
                                             << "SAO VICENTE"
                                             << "SP"
                                             << "Itararé"
                                             << "São Vicente"
                                             << "SP" << true << true;
        QTest::newRow("another neighbourhood") << "CENTRO"
                                               << "SANTOS"
                                               << "SP"
                                               << "Gonzaga"
                                               << "Santos"
                                               << "SP" << false << true;
        // Neighbourhood and city are judged separately: a new city drops code 12 but keeps
        // neighbourhood 1, because its name did not change.
        QTest::newRow("another city") << "CENTRO"
                                      << "SANTOS"
                                      << "SP"
                                      << "Centro"
                                      << "São Vicente"
                                      << "SP" << true << false;
        // The state is part of a city's identity. Equal names with SP before and PR now are two
        // cities, so code 12 must go.
        QTest::newRow("a city of that name in another state") << "CENTRO"
                                                              << "SANTOS"
                                                              << "SP"
                                                              << "Centro"
                                                              << "Santos"
                                                              << "PR" << true << false;
        // Codes 1 and 12 are set but have no names to vouch for them, so neither may be kept.
        QTest::newRow("nothing before") << ""
                                        << ""
                                        << ""
                                        << "Centro"
                                        << "Santos"
                                        << "SP" << false << false;
    }
    void postalCodeAnswer()
    {
        QFETCH(QString, bairroAntes);
        QFETCH(QString, cidadeAntes);
        QFETCH(QString, ufAntes);
        QFETCH(QString, bairro);
        QFETCH(QString, cidade);
        QFETCH(QString, uf);
        QFETCH(bool, ficaBairro);
        QFETCH(bool, ficaCidade);
        TFichaCliente f;
        f.sNome = QStringLiteral("MARIA");
        f.sNumero = QStringLiteral("95");
        f.sEndereco = QStringLiteral("RUA VELHA");
        f.sCep = QStringLiteral("11000000");
        f.iBairro = 1;
        f.sNomeBairro = bairroAntes;
        f.iCidade = 12;
        f.sNomeCidade = cidadeAntes;
        f.sUF = ufAntes;
        f.iMunicipio = 3548500;
        // The members are filled by position: postal code, street, neighbourhood, city, state,
        // municipality code. The last is 3548500 in each row, even when the answer names another
        // city.
        TEnderecoCep e{QStringLiteral("11010000"), QStringLiteral("Rua XV de Novembro"), bairro, cidade, uf,
                       QStringLiteral("3548500")};
        // Works on the record alone, with no connection: it compares names and drops codes, and
        // finding the new codes is left to BairroPorNome and CidadePorNome.
        TCadastroCliente::AplicaCep(f, e);
        QCOMPARE(f.iBairro, ficaBairro ? std::optional<int>(1) : std::nullopt);
        QCOMPARE(f.iCidade, ficaCidade ? std::optional<int>(12) : std::nullopt);
        // The municipality code goes together with the city code. In the "another city" row the
        // answer carries 3548500 and the field must still end empty, not be filled from the
        // answer.
        QCOMPARE(f.iMunicipio, ficaCidade ? std::optional<int>(3548500) : std::nullopt);
        QCOMPARE(f.sEndereco, QStringLiteral("Rua XV de Novembro"));
        QCOMPARE(f.sNomeBairro, bairro);
        QCOMPARE(f.sNomeCidade, cidade);
        QCOMPARE(f.sUF, uf);
        QCOMPARE(f.sCep, QStringLiteral("11010000"));
        // What the service does not give is the user's.
        QCOMPARE(f.sNome, QStringLiteral("MARIA"));
        QCOMPARE(f.sNumero, QStringLiteral("95"));
    }

    // The names the postal-code service gives, to the codes of the registers.
    void namesToCodes_data()
    {
        QTest::addColumn<bool>("cidade");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("ibge");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<int>("codigo"); // 0: none
        QTest::newRow("neighbourhood as registered") << false << "CENTRO"
                                                     << ""
                                                     << "" << 1;
        QTest::newRow("neighbourhood in mixed case") << false << "Centro"
                                                     << ""
                                                     << "" << 1;
        QTest::newRow("neighbourhood with accents") << false << "Itararé"
                                                    << ""
                                                    << "" << 2;
        QTest::newRow("neighbourhood not registered") << false << "Gonzaga"
                                                      << ""
                                                      << "" << 0;
        QTest::newRow("city as registered") << true << "SANTOS"
                                            << ""
                                            << "SP" << 12;
        QTest::newRow("city with accents") << true << "São Vicente"
                                           << ""
                                           << "SP" << 13;
        // The abbreviated name matches nothing in the register, so 13 can only be found through
        // 3551009.
        QTest::newRow("city spelt otherwise, by its municipality code") << true << "S. Vicente"
                                                                        << "3551009"
                                                                        << "SP" << 13;
        // Neither name nor state fits city 12, and the municipality code alone decides. Without
        // that code, the row below shows that a wrong state is enough to find nothing.
        QTest::newRow("the municipality code before the state") << true << "Cubatão"
                                                                << "3548500"
                                                                << "PR" << 12;
        QTest::newRow("city of that name in another state") << true << "Santos"
                                                            << ""
                                                            << "PR" << 0;
        // City 14 has no municipality code stored, so the search must be able to fall back on name
        // and state.
        QTest::newRow("city without its municipality code") << true << "Guarujá"
                                                            << ""
                                                            << "SP" << 14;
        QTest::newRow("city not registered") << true << "Cubatão"
                                             << ""
                                             << "SP" << 0;
    }
    void namesToCodes()
    {
        QFETCH(bool, cidade);
        QFETCH(QString, nome);
        QFETCH(QString, ibge);
        QFETCH(QString, uf);
        QFETCH(int, codigo);
        cadastros();
        const std::optional<int> achado = cidade ? TCadastroCliente::CidadePorNome(conn(), nome, ibge, uf)
                                                 : TCadastroCliente::BairroPorNome(conn(), nome);
        // Code 0 in the rows means that nothing is found, which the functions report as an empty
        // value and not as zero.
        QCOMPARE(achado, codigo ? std::optional<int>(codigo) : std::nullopt);
    }

    // The checks of a save, in the order the user meets them; the names come from the registers as they are.
    void saveChecks_data()
    {
        QTest::addColumn<QStringList>("mudancas");
        QTest::addColumn<QString>("mensagem"); // empty: accepted
        QTest::addColumn<TCampoCliente>("campo");
        const QString completa = QStringLiteral("Obrigatorio preencher a CIDADE COMPLETA");
        const QString conceito = QStringLiteral("Digitar Apenas \"B\" ou \"R\" ou \"C\" ou \"A\"");
        // Leaves the record of novo() as it is, with standing B, so the three rows after it need
        // only cover R, C and A.
        QTest::newRow("complete") << QStringList{} << "" << TCampoCliente::Nenhum;
        QTest::newRow("standing R") << QStringList{"conceito=R"} << "" << TCampoCliente::Nenhum;
        QTest::newRow("standing C") << QStringList{"conceito=C"} << "" << TCampoCliente::Nenhum;
        QTest::newRow("standing A") << QStringList{"conceito=A"} << "" << TCampoCliente::Nenhum;
        QTest::newRow("no postal code") << QStringList{"cep="} << "" << TCampoCliente::Nenhum;
        QTest::newRow("name blank") << QStringList{"nome=   "} << "Obrigatorio preencher o CLIENTE"
                                    << TCampoCliente::Nome;
        // Rows with two faults fix the order of the checks, since only the first may be reported.
        // Here both name and neighbourhood are missing and the name wins.
        QTest::newRow("name before the neighbourhood")
            << QStringList{"nome=", "bairro="} << "Obrigatorio preencher o CLIENTE" << TCampoCliente::Nome;
        QTest::newRow("no neighbourhood")
            << QStringList{"bairro=", "cidade="} << "Obrigatorio preencher o BAIRRO" << TCampoCliente::Bairro;
        // The CPF is wrong as well, which shows that the missing city is reported before the
        // documents are looked at.
        QTest::newRow("no city") << QStringList{"cidade=", "cpf=1"} << "Obrigatorio preencher a CIDADE"
                                 << TCampoCliente::Cidade;
        // Both codes are filled in but neither is registered: the neighbourhood is looked up
        // first.
        QTest::newRow("neighbourhood not registered")
            << QStringList{"bairro=99", "cidade=99"} << "Bairro não cadastrado" << TCampoCliente::Bairro;
        QTest::newRow("city not registered") << QStringList{"cidade=99"} << completa << TCampoCliente::Cidade;
        // City 14 exists but lacks its municipality code, and gets the same message as a city that
        // does not exist.
        QTest::newRow("city without municipality code")
            << QStringList{"cidade=14"} << completa << TCampoCliente::Cidade;
        // An empty postal code is accepted further up, but one that has been started must have its
        // eight digits.
        QTest::newRow("postal code of seven digits")
            << QStringList{"cep=1101000"} << "CEP inválido: digite os 8 números do CEP."
            << TCampoCliente::Cep;
        QTest::newRow("CPF check digit")
            << QStringList{"cpf=52998224726", "conceito=X"} << "C.P.F Inválido !!" << TCampoCliente::Cpf;
        QTest::newRow("CNPJ check digit")
            << QStringList{"cnpj=11222333000182"} << "C.N.P.J. Inválido !!" << TCampoCliente::Cnpj;
        QTest::newRow("standing X") << QStringList{"conceito=X"} << conceito << TCampoCliente::Conceito;
        // The letter is compared as it stands: b is refused although B is valid, unlike the
        // message type, whose lower case is raised on reading.
        QTest::newRow("standing in lower case")
            << QStringList{"conceito=b"} << conceito << TCampoCliente::Conceito;
        QTest::newRow("no standing") << QStringList{"conceito="} << conceito << TCampoCliente::Conceito;
    }
    void saveChecks()
    {
        QFETCH(QStringList, mudancas);
        QFETCH(QString, mensagem);
        QFETCH(TCampoCliente, campo);
        cadastros();
        TFichaCliente f = novo();
        muda(f, mudancas);
        // Besides judging, the check writes into f, which is why the record is examined again
        // after an acceptance. Null means a new customer.
        const TConferenciaCliente c = TCadastroCliente::ConfereGravacao(conn(), f, nullptr);
        QCOMPARE(c.sMensagem, mensagem);
        QCOMPARE(c.bAceito, mensagem.isEmpty());
        QCOMPARE(c.campo, campo);
        QVERIFY(!c.bErro);
        // The accepted rows all keep neighbourhood 1 and city 12, so these values are fixed. The
        // record came in with NOME ANTIGO twice and without state or municipality code.
        if (c.bAceito) {
            QCOMPARE(f.sNomeBairro, QStringLiteral("CENTRO"));
            QCOMPARE(f.sNomeCidade, QStringLiteral("SANTOS"));
            QCOMPARE(f.sUF, QStringLiteral("SP"));
            QCOMPARE(f.iMunicipio, std::optional<int>(3548500));
        }
    }

    void readForEditing()
    {
        cadastros();
        // A code that no customer holds gives an empty result, which callers must test before
        // using it.
        QVERIFY(!TCadastroCliente::Le(conn(), 99));
        const std::optional<TClienteLido> lido = TCadastroCliente::Le(conn(), 5);
        QVERIFY(lido);
        QCOMPARE(lido->iCodigo, 5);
        // The reading keeps two views: linha holds the row as stored, punctuation included, and
        // ficha holds the tidied values the user edits.
        QCOMPARE(lido->linha.value(QStringLiteral("CPF")), QStringLiteral("529.982.247-25"));
        const TFichaCliente &f = lido->ficha;
        QCOMPARE(f.sNome, QStringLiteral("JOSE PEREIRA"));
        QCOMPARE(f.sCep, QStringLiteral("11010000"));
        QCOMPARE(f.iBairro, std::optional<int>(1));
        QCOMPARE(f.iCidade, std::optional<int>(12));
        QCOMPARE(f.iMunicipio, std::optional<int>(3548500));
        QCOMPARE(f.sCpf, QStringLiteral("52998224725"));
        QCOMPARE(f.sCnpj, QString());
        QCOMPARE(f.sTipoMensagem, QStringLiteral("B"));
        // Customer 8 was inserted without an address, and a null neighbourhood must stay empty
        // instead of becoming code 0.
        const std::optional<TClienteLido> semEndereco = TCadastroCliente::Le(conn(), 8);
        QVERIFY(semEndereco);
        QCOMPARE(semEndereco->ficha.iBairro, std::optional<int>());
        QCOMPARE(semEndereco->ficha.sTipoMensagem, QString()); // a letter of no known type
    }

    // A new customer takes the counter's next code that no customer holds, and puts its neighbourhood and
    // city in use, in one transaction.
    void addCustomer_data()
    {
        QTest::addColumn<int>("contador"); // ACADMEST's last number; -1 when there is no counter yet
        QTest::addColumn<int>("codigo");
        // The counter holds the last number given, so 2 leads to 3. With 4 the next is 5, held by
        // a customer, so 6 is taken. With no counter the search starts at 1, which the consumer
        // holds, and ends at 2.
        QTest::newRow("counter") << 2 << 3;
        QTest::newRow("counter on a code in use") << 4 << 6;
        QTest::newRow("no counter: the consumer's code is passed over") << -1 << 2;
    }
    void addCustomer()
    {
        QFETCH(int, contador);
        QFETCH(int, codigo);
        cadastros();
        // A value of -1 leaves ACADMEST without its CLI row, so the save has to manage with no
        // counter.
        if (contador >= 0)
            exec(QStringLiteral(
                     "INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('CLI', 'Clientes', %1)")
                     .arg(contador));
        TFichaCliente f = novo();
        // The check goes first because it puts the names, state and municipality code of the
        // registers into f. The BAIRRO and MUNICIPIO_IBGE columns below are compared with those
        // values, not with the stale ones of novo().
        QVERIFY(TCadastroCliente::ConfereGravacao(conn(), f, nullptr).bAceito);
        const TResultadoCliente r = TCadastroCliente::Grava(conn(), f, nullptr);
        QVERIFY2(r.bGravou, qPrintable(r.sMensagem));
        QCOMPARE(r.iCodigo, codigo);
        QCOMPARE(r.sMensagem, QStringLiteral("Cliente Gravado com o Codigo Nr:  \n%1").arg(codigo));
        // Grava must end its own transaction; one left open would keep the new code and the marks
        // from the other workstations.
        QVERIFY(!conn().inTransaction());
        QCOMPARE(coluna(codigo, "NOME").toString(), QStringLiteral("MARIA DAS DORES"));
        // The record carries bare digits and the column receives the punctuated form, the reverse
        // of what reading does.
        QCOMPARE(coluna(codigo, "CPF").toString(), QStringLiteral("111.444.777-35"));
        QCOMPARE(coluna(codigo, "CGC").toString(), QString());
        QCOMPARE(coluna(codigo, "CEP").toString(), QStringLiteral("11010000"));
        QCOMPARE(coluna(codigo, "TIPO_ATIV").toInt(), 1);
        QCOMPARE(coluna(codigo, "BAIRRO").toString(), QStringLiteral("CENTRO"));
        QCOMPARE(coluna(codigo, "CIDADE_ASMAT").toInt(), 12);
        QCOMPARE(coluna(codigo, "MUNICIPIO_IBGE").toInt(), 3548500);
        QCOMPARE(coluna(codigo, "TIPO_MENSAGEM_VISUAL").toString(), QStringLiteral("A"));
        QVERIFY(marcado("ACADATIV", 1));
        QVERIFY(marcado("CIDADE", 12));
        // Only the neighbourhood chosen is marked, so number 2 must stay as it was.
        QVERIFY(!marcado("ACADATIV", 2));
    }

    // Another workstation saved the customer read here: what it saved stays. Parts changed on one side only
    // are both kept; a part changed on both sides is not decided here.
    void editAgainstAnotherWorkstation_data()
    {
        QTest::addColumn<QString>("la");       // what the other workstation runs
        QTest::addColumn<int>("segura");       // ms it holds its change uncommitted while this one saves
        QTest::addColumn<QStringList>("aqui"); // what is changed here
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("alteradoLa");
        QTest::addColumn<QStringList>("esperado"); // COLUMN=value of the stored row afterwards
        QTest::addColumn<bool>("marcas");          // the neighbourhood's and city's marks written
        const QString foneEmail =
            QStringLiteral("UPDATE ACADCLIE SET FONE='1399990000', E_MAIL='NOVO@BAR.COM' WHERE CODIGO=5");
        const QString alterado = QStringLiteral("Cliente Alterado com o Codigo Nr:  \n5");
        // Builds the full conflict text around the list of parts changed on both sides, so the
        // rows state only that list.
        const auto conflito = [](const char *partes) {
            return QStringLiteral(
                       "O Cliente 5 foi alterado em outra estação depois de aberto aqui (%1). Nada foi "
                       "gravado.\nO cliente é mostrado agora como está gravado: refaça as alterações "
                       "e grave de novo.")
                .arg(QString::fromUtf8(partes));
        };
        // With no change elsewhere the marks are written even though only the phone was edited. In
        // the next row, where changes from both sides are joined and only the name was edited
        // here, they are not.
        QTest::newRow("nothing there")
            << QString() << 0 << QStringList{"fone=1311112222"} << alterado << false
            << QStringList{"FONE=1311112222", "NOME=JOSE PEREIRA", "CPF=529.982.247-25"} << true;
        QTest::newRow("phone and e-mail there, name here")
            << foneEmail << 0 << QStringList{"nome=JOSE PEREIRA FILHO"} << alterado << false
            << QStringList{"NOME=JOSE PEREIRA FILHO", "FONE=1399990000", "E_MAIL=NOVO@BAR.COM"} << false;
        // The other change is held open for 400 ms, so the save meets a row that is locked and not
        // yet visible. It must end just like the row above, with both changes kept and no error
        // shown.
        QTest::newRow("there still uncommitted as this one saves")
            << foneEmail << 400 << QStringList{"nome=JOSE PEREIRA FILHO"} << alterado << false
            << QStringList{"NOME=JOSE PEREIRA FILHO", "FONE=1399990000", "E_MAIL=NOVO@BAR.COM"} << false;
        // The new code 2 brings its name ITARARE from the check before the save, and a changed
        // neighbourhood does write the marks when the two sides are joined.
        QTest::newRow("phone there, neighbourhood here")
            << foneEmail << 0 << QStringList{"bairro=2"} << alterado << false
            << QStringList{"TIPO_ATIV=2", "BAIRRO=ITARARE", "FONE=1399990000"} << true;
        // One part in dispute stops the whole save: the name was changed only here and still must
        // remain JOSE PEREIRA.
        QTest::newRow("phone on both sides")
            << foneEmail << 0 << QStringList{"fone=1311112222", "nome=OUTRO"} << conflito("Fone") << true
            << QStringList{"NOME=JOSE PEREIRA", "FONE=1399990000", "E_MAIL=NOVO@BAR.COM"} << false;
        // Street and number are different columns but one part. Joining them would produce RUA
        // NOVA, 200, an address neither user typed.
        QTest::newRow("number there, street here: one address")
            << QStringLiteral("UPDATE ACADCLIE SET NUMERO='200' WHERE CODIGO=5") << 0
            << QStringList{"endereco=RUA NOVA"} << conflito("Endereço") << true
            << QStringList{"ENDERECO=RUA XV DE NOVEMBRO", "NUMERO=200"} << false;
        // The list reads Nome, Fone although the changes here are written phone first.
        QTest::newRow("name and phone on both sides")
            << QStringLiteral("UPDATE ACADCLIE SET NOME='J PEREIRA', FONE='1' WHERE CODIGO=5") << 0
            << QStringList{"fone=2", "nome=OUTRO"} << conflito("Nome, Fone") << true
            << QStringList{"NOME=J PEREIRA", "FONE=1"} << false;
        // A deleted customer is not a conflict, so bAlteradoLa is false, and there is no stored
        // row left to compare.
        QTest::newRow("deleted there")
            << QStringLiteral("DELETE FROM ACADCLIE WHERE CODIGO=5") << 0 << QStringList{"fone=1311112222"}
            << "O Cliente 5 foi excluído por outra estação. Nada foi gravado." << false << QStringList{}
            << false;
    }
    void editAgainstAnotherWorkstation()
    {
        QFETCH(QString, la);
        QFETCH(int, segura);
        QFETCH(QStringList, aqui);
        QFETCH(QString, mensagem);
        QFETCH(bool, alteradoLa);
        QFETCH(QStringList, esperado);
        QFETCH(bool, marcas);
        cadastros();
        std::optional<TClienteLido> lido = TCadastroCliente::Le(conn(), 5);
        QVERIFY(lido);
        // A copy, so that lido keeps the customer as it was opened. Grava needs both to tell what
        // was changed here from what was changed elsewhere.
        TFichaCliente f = lido->ficha;
        muda(f, aqui);
        QVERIFY(TCadastroCliente::ConfereGravacao(conn(), f, &*lido).bAceito);
        TResultadoCliente r;
        {
            // Created after the reading and the check, so its change falls between opening and
            // saving. The block ends it before the stored row is compared.
            std::unique_ptr<OtherWorkstation> outra;
            if (!la.isEmpty()) outra = std::make_unique<OtherWorkstation>(QStringList{la}, segura);
            r = TCadastroCliente::Grava(conn(), f, &*lido);
        }
        QCOMPARE(r.sMensagem, mensagem);
        QCOMPARE(r.bGravou, mensagem.startsWith(QStringLiteral("Cliente Alterado")));
        QCOMPARE(r.bAlteradoLa, alteradoLa);
        QVERIFY(!r.bErro);
        // The code comes back even when nothing was saved.
        QCOMPARE(r.iCodigo, 5);
        QVERIFY(!conn().inTransaction());
        for (const QString &par : esperado)
            QCOMPARE(coluna(5, qPrintable(par.section(u'=', 0, 0))).toString(), par.section(u'=', 1));
        // Either neighbourhood will do, since one row moves the customer to number 2. No row
        // changes the city, so the mark of 12 is expected or absent together with it.
        QCOMPARE(marcado("ACADATIV", 1) || marcado("ACADATIV", 2), marcas);
        QCOMPARE(marcado("CIDADE", 12), marcas);
    }

    // A save the database refuses leaves nothing behind: no customer, no code drawn, no marks.
    void refusedByTheDatabase_data()
    {
        QTest::addColumn<bool>("incluindo");
        QTest::newRow("adding") << true;
        QTest::newRow("editing") << false;
    }
    void refusedByTheDatabase()
    {
        QFETCH(bool, incluindo);
        cadastros();
        exec(QStringLiteral(
            "INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('CLI', 'Clientes', 5)"));
        // The exception has to exist before the trigger that names it can be created.
        exec(QStringLiteral("CREATE EXCEPTION E_RECUSADO 'Cliente recusado pelo banco'"));
        // The refusal happens inside the database at the moment the customer is written, after
        // cadastros() has run. It depends on the name alone, so changing the name is enough to let
        // the same record through.
        exec(QStringLiteral("CREATE TRIGGER TR_RECUSA FOR ACADCLIE BEFORE INSERT OR UPDATE AS BEGIN "
                            "IF (NEW.NOME = 'RECUSADO') THEN EXCEPTION E_RECUSADO; END"));
        std::optional<TClienteLido> lido;
        TFichaCliente f = novo();
        if (!incluindo) {
            lido = TCadastroCliente::Le(conn(), 5);
            f = lido->ficha;
            // Gives the edit a second change, so that a save undone only in part would show in
            // TIPO_ATIV or in the mark of neighbourhood 2.
            f.iBairro = 2;
        }
        f.sNome = QStringLiteral("RECUSADO");
        // Goes straight to Grava without the check, which leaves the trigger as the one that
        // refuses.
        const TResultadoCliente r = TCadastroCliente::Grava(conn(), f, lido ? &*lido : nullptr);
        QVERIFY(!r.bGravou);
        QVERIFY(r.bErro);
        QVERIFY2(r.sMensagem.contains(QStringLiteral("Cliente recusado pelo banco")),
                 qPrintable(r.sMensagem));
        QVERIFY(!conn().inTransaction());
        // Three customers from cadastros() and the consumer that a fresh database already holds.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ACADCLIE")).toInt(), 4);
        QCOMPARE(coluna(5, "NOME").toString(), QStringLiteral("JOSE PEREIRA"));
        QCOMPARE(coluna(5, "TIPO_ATIV").toInt(), 1);
        // The number drawn for the new customer must be given back with the rest: the counter
        // stays at 5 and leaves no gap.
        QCOMPARE(scalar(QStringLiteral("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='CLI'")).toInt(), 5);
        QVERIFY(!marcado("ACADATIV", 1) && !marcado("ACADATIV", 2) && !marcado("CIDADE", 12));
        // Mended, it saves.
        f.sNome = QStringLiteral("ACEITO");
        // The same record and the same reading are used again, so a failed save must leave both
        // fit for another try. Adding now receives 6, the number the refused save would have
        // taken.
        const TResultadoCliente depois = TCadastroCliente::Grava(conn(), f, lido ? &*lido : nullptr);
        QVERIFY2(depois.bGravou, qPrintable(depois.sMensagem));
        QCOMPARE(depois.iCodigo, incluindo ? 6 : 5);
    }

    void deleteChecks_data()
    {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("marca"); // FLAG_DELETA of customer 5
        QTest::addColumn<QString>("mensagem");
        // The consumer is refused by its code, whatever its mark; the test sets marks on customer
        // 5 only.
        QTest::newRow("the consumer") << 1 << ""
                                      << "O Registro 000001 Não pode ser Excluído";
        QTest::newRow("in use") << 5 << "N"
                                << "O Registro Não pode ser Excluído";
        QTest::newRow("free") << 5 << "S"
                              << "";
        // An empty mark leaves FLAG_DELETA as inserted, and a customer never marked may be deleted
        // just like one marked S.
        QTest::newRow("no mark") << 5 << ""
                                 << "";
        QTest::newRow("gone") << 99 << ""
                              << "O Cliente 99 foi excluído por outra estação.";
    }
    void deleteChecks()
    {
        QFETCH(int, codigo);
        QFETCH(QString, marca);
        QFETCH(QString, mensagem);
        cadastros();
        if (!marca.isEmpty())
            exec(QStringLiteral("UPDATE ACADCLIE SET FLAG_DELETA='%1' WHERE CODIGO=5").arg(marca));
        // An empty text means the deletion may go ahead; otherwise the text is the reason to show
        // the user.
        QCOMPARE(TCadastroCliente::ConfereExclusao(conn(), codigo), mensagem);
    }
};

// No window is needed, so the tests run without a display. The moc output is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TstCliente)
#include "tst_cliente.moc"
