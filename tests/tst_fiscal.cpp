// The fiscal service: status codes and situations, the access key, emitter and recipient checks, product
// descriptions, the three logs, the file lookups, the certificate and its expiry warnings, the upload, and
// the copy of a sale into the note tables.
#include "Lib.h"
#include "clock.h"
#include "dbquery.h"
#include "nfemodelo.h"
#include "pfxteste.h"
#include "recordingdialogs.h"
#include "relogiofixo.h"
#include "testdb.h"
#include "testini.h"
#include "untGlobais.h"
#include "untTransfereNota.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Both values are distinctive texts, so certificadoRuim can search an error message for them.
// kSenha protects the generated files and also goes into DFE_CERT_SENHA, except where a case needs
// the two to differ. It is plain ASCII, so its Latin-1 and UTF-8 bytes are the same; the accented
// case in senhaComAcentos needs a password of its own for that reason.
const QString kSenha = QStringLiteral("S3nh@Secreta!");
const QString kCsc = QStringLiteral("CSC-SEGREDO-0123456789");

// A throw-away A1 certificate valid from two days before `validoAte` minus a year, until `validoAte`.
void geraPfx(const QString &arquivo, const QByteArray &senha, const QDateTime &validoAte)
{
    // The validity starts 400 days before its end, so a certificate that ends a year ahead is
    // already in force: with 365 days left it began 35 days before the clock. A failed QVERIFY
    // here leaves just this helper; the test is marked as failed, but its next lines still run.
    QVERIFY(PfxTeste::grava(arquivo, senha, "EMPRESA TESTE LTDA:27491863000165", validoAte.addDays(-400),
                            validoAte, 4242, 1024));
}

// The company of the tests, complete and valid: every emitter check passes.
void empresaValida()
{
    // City 1 is the row that MUNICIPIO_IBGE below and the default city of cliente() point to.
    // Without it the city name, IBGE code and state checks fail for emitter and recipient alike.
    exec(QStringLiteral(
        "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (1, 'SÃO PAULO', 'SP', 3550308)"));
    // These are updates, not inserts: they count on the row with CODIGO=1 that a fresh database
    // already holds. Accents, punctuation and mixed case are deliberate input, since
    // emitenteValido compares the cleaned forms, such as CONSOLACAO for the district.
    exec(QStringLiteral("UPDATE PARAMETR SET RAZAO_SOCIAL='Restaurante Teste Ltda', FANTASIA='Rest. Teste', "
                        "ENDERECO='Rua Augusta',"
                        " NUMERO='1508', BAIRRO='Consolação', CEP='01304-001', FONE='(11) 98765-4321', "
                        "CGC='27.491.863/0001-65',"
                        " INSCRICAO='114.938.275.058', E_MAIL='fiscal@teste.example' WHERE CODIGO=1"));
    exec(
        QStringLiteral("UPDATE PARAMETRO2 SET MUNICIPIO_IBGE=1, COD_SUBSTITUTO_TRIBUTARIO=0 WHERE CODIGO=1"));
    exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CRT=2, NFCE_SERIE=1 WHERE CODIGO=1"));
}

// The parameters and the placeholders run in different orders: phone comes last among the texts
// here but is %3 in the SQL, before CPF (%4) and CGC (%5). The registration is fixed as ISENTO,
// which destinatario() relies on for its taxpayer checks.
void cliente(int codigo, const QString &nome, const QString &cpf, const QString &cgc,
             const QString &fone = {}, int cidade = 1)
{
    // The code fills %1 first, then the four-text arg() fills %2 to %5 in a single pass, so a
    // percent sign inside one of those texts is not taken as a placeholder for another. The city
    // fills %6 last.
    exec(
        QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, ENDERECO, NUMERO, BAIRRO, CEP, FONE, CPF, CGC, "
                       "CIDADE_ASMAT, INSCRICAO, E_MAIL) VALUES (%1, '%2', 'RUA DAS FLORES', '10', 'CENTRO', "
                       "'01001-000', '%3', '%4', '%5', %6, 'ISENTO', 'cliente@teste.example')")
            .arg(codigo)
            .arg(nome, fone, cpf, cgc)
            .arg(cidade));
}

// A file that cannot be opened gives a null string, which compares equal to an empty one, so a
// caller that expects content also proves that the file exists. The file is opened without text
// mode to keep \r\n and \n apart, which arquivoDeErros compares exactly.
QString lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// Creates the missing folders, then a one-byte file. The lookups are judged by the path they
// return, so the content does not matter to them; upload() sends the same byte as its body. The
// file is closed, and so written out, when the helper returns.
void criaArquivo(const QString &caminho)
{
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// Each slot prepares rows through the shared connection of dtmBrelvin(), calls a static method of
// TValidNf, then reads the result from the database, from the shared componenteNFe() or from disk.
// init() renews the database and the component before each test function and each data row, so
// rows and loaded notes do not carry over. The temporary folder and the ini file do last for the
// whole run, so a test that depends on missing files clears its folders first, and upload() puts
// the ini back.
class TstFiscal : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is removed with the test object. Names inside it must
    // not clash between tests, which is why the certificates carry a case name or a number.
    QTemporaryDir m_pasta;
    // Path of the ini file that the program itself reads, kept so that upload() can rewrite it and
    // cleanupTestCase() can delete it.
    QString m_ini;

    // Returns the path with a trailing slash, so callers can append a file name directly. It
    // creates nothing. Tests that store a folder without the slash cut it with chopped(1).
    QString pasta(const QString &sub) const { return m_pasta.filePath(sub) + u'/'; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pasta.isValid());
        // The path comes from the program, not from the temporary folder, so the code under test
        // finds the settings where it normally looks. No UpNfeUrl is written here, and the first
        // assertion of upload() depends on that absence.
        m_ini = Globais::ArquivoIni();
        writeIni(m_ini, QStringLiteral("[Fiscal]\nPastaErroNFe=%1\n").arg(pasta(QStringLiteral("erros"))));
    }

    void cleanupTestCase() { QFile::remove(m_ini); }

    // Qt Test calls this before each test function and again before each row of a data-driven one.
    void init()
    {
        TestDb::openFresh();
        // The component is shared by the whole process. Assigning a new one drops the notes and
        // the configuration left by the previous test; without it, checks such as
        // NotasFiscais.empty() or an empty ArquivoPFX could fail because of an earlier load.
        componenteNFe() = TComponenteNFe();
    }

    // ---- Status codes

    void situacoes_data()
    {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("sped");
        // Each row gives a status code, the situation letter and the two-digit SPED code. The rows
        // sit on the borders: 200 is still pending (P) while 201 is rejected (R), and 999 is
        // rejected while 1000 is pending again. 205 must come out as denied (D) although it also
        // lies between 201 and 999, so the denied set has to win over the rejected range.
        const struct
        {
            int codigo;
            const char *sit;
            const char *sped;
        } casos[] = {
            {0, "P", "97"},   {99, "P", "97"},  {100, "T", "00"}, {150, "T", "00"},  {101, "C", "02"},
            {151, "C", "02"}, {218, "C", "02"}, {420, "C", "02"}, {110, "D", "04"},  {205, "D", "04"},
            {301, "D", "04"}, {302, "D", "04"}, {102, "I", "05"}, {206, "I", "05"},  {256, "I", "05"},
            {563, "I", "05"}, {662, "I", "05"}, {105, "L", "98"}, {104, "P", "97"},  {200, "P", "97"},
            {201, "R", "99"}, {539, "R", "99"}, {999, "R", "99"}, {1000, "P", "97"}, {-1, "P", "97"},
        };
        for (const auto &c : casos)
            QTest::addRow("%d", c.codigo)
                << c.codigo << QString::fromLatin1(c.sit) << QString::fromLatin1(c.sped);
    }

    void situacoes()
    {
        QFETCH(int, codigo);
        QFETCH(QString, situacao);
        QFETCH(QString, sped);
        // Both outputs start with junk, so a code for which the method left one of them unassigned
        // would fail the comparison instead of passing on an empty string.
        QString s = QStringLiteral("lixo"), c = QStringLiteral("lixo");
        TValidNf::RetornaSituacaTxt(codigo, s, c);
        QCOMPARE(s, situacao);
        QCOMPARE(c, sped);
    }

    // Each set alone, at its edges: the situation above hides an overlap (205 is denied and also inside the
    // rejected range).
    void conjuntos()
    {
        // The loop starts below zero and ends above 999, so a set that leaks past either end shows
        // up in its list. The lists fill in rising order, which lets them be compared directly
        // with sorted literals.
        QList<int> transmitida, cancelada, denegada, inutilizada, lote, rejeitada;
        for (int c = -5; c <= 1100; ++c) {
            if (TValidNf::HeCodTransmitida(c)) transmitida << c;
            if (TValidNf::HeCodCancelada(c)) cancelada << c;
            if (TValidNf::HeCodDenegada(c)) denegada << c;
            if (TValidNf::HeCodInutilizada(c)) inutilizada << c;
            if (TValidNf::HeCodLoteProcessamento(c)) lote << c;
            if (TValidNf::HeCodRejeitada(c)) rejeitada << c;
        }
        QCOMPARE(transmitida, (QList<int>{100, 150}));
        QCOMPARE(cancelada, (QList<int>{101, 151, 218, 420}));
        QCOMPARE(denegada, (QList<int>{110, 205, 301, 302}));
        QCOMPARE(inutilizada, (QList<int>{102, 206, 256, 563, 662}));
        QCOMPARE(lote, (QList<int>{105}));
        // Three checks stand in for a list of 799 values. The codes are distinct and rising, so a
        // first of 201, a last of 999 and a size of 999 - 201 + 1 = 799 leave no room for a gap.
        QCOMPARE(rejeitada.size(), 799);
        QCOMPARE(rejeitada.first(), 201);
        QCOMPARE(rejeitada.last(), 999);
    }

    // ---- Access key

    void chaves_data()
    {
        QTest::addColumn<QString>("chave");
        QTest::addColumn<bool>("valida");
        QTest::newRow("exemplo") << QStringLiteral("41150876497338001649650010000005351770691965") << true;
        // The check digit is modulo 11 with weights 2 to 9 repeated from the right over the first
        // 43 digits. Here the weighted sum is 726 = 66 x 11, so the remainder is 0. Subtracting
        // from 11 would give 11, which is not one digit, so remainders 0 and 1 both give the digit
        // 0.
        QTest::newRow("resto 0 ou 1")
            << QStringLiteral("35261227491863000165650010000123459123456780") << true;
        // An ordinary remainder: the weighted sum is 492 = 44 x 11 + 8, and 11 - 8 gives the digit
        // 3.
        QTest::newRow("digito 3") << QStringLiteral("35261227491863000165650010000000010000000013") << true;
        QTest::newRow("digito 6") << QStringLiteral("35120112345678000195659999999999999999999996") << true;
        // Same key as the first row with its last digit lowered from 5 to 4, so the check digit
        // alone makes it invalid. The rows after it fail on form: 43 digits, a letter in the last
        // place, and the NFe prefix in front of a good key.
        QTest::newRow("digito errado")
            << QStringLiteral("41150876497338001649650010000005351770691964") << false;
        QTest::newRow("43 digitos") << QStringLiteral("4115087649733800164965001000000535177069196") << false;
        QTest::newRow("letra") << QStringLiteral("4115087649733800164965001000000535177069196A") << false;
        QTest::newRow("prefixo") << QStringLiteral("NFe41150876497338001649650010000005351770691965")
                                 << false;
    }

    void chaves()
    {
        QFETCH(QString, chave);
        QFETCH(bool, valida);
        QCOMPARE(TValidNf::ChaveValida(chave), valida);
        // DigitoChave takes the 43 digits without the check digit. It is compared just for valid
        // keys, since the other rows may be too short or hold a letter.
        if (valida) QCOMPARE(TValidNf::DigitoChave(chave.left(43)), chave.right(1).toInt());
    }

    void montaChave()
    {
        // The parts join as 41, 1508 (year and month), the 14 CNPJ digits without punctuation, 65,
        // 001 for the series, 000000535 for the number, 1, 77069196 and the check digit 5: 2 + 4 +
        // 14 + 2 + 3 + 9 + 1 + 8 + 1 = 44 digits. The day of the month does not enter the key.
        QCOMPARE(TValidNf::MontaChave(41, QDate(2015, 8, 20), QStringLiteral("76.497.338/0016-49"), 65, 1,
                                      535, 1, 77069196),
                 QStringLiteral("41150876497338001649650010000005351770691965"));
        // Every field is zero-padded; one that does not fit is refused rather than cut.
        QVERIFY_THROWS_EXCEPTION(EAValidacException,
                                 TValidNf::MontaChave(35, QDate(2026, 12, 1),
                                                      QStringLiteral("27491863000165"), 65, 1000, 1, 1, 1));
        // The numeric code has eight places, so nine digits are refused; the call above does the
        // same with series 1000 in three places. Cutting would yield a well-formed key that
        // belongs to another note.
        QVERIFY_THROWS_EXCEPTION(EAValidacException, TValidNf::MontaChave(35, QDate(2026, 12, 1),
                                                                          QStringLiteral("27491863000165"),
                                                                          65, 1, 1, 1, 123456789));
        QVERIFY_THROWS_EXCEPTION(EAValidacException,
                                 TValidNf::MontaChave(35, QDate(2026, 12, 1), QString(), 65, 1, 1, 1, 1));
    }

    // The key goes into the note of its model and into the sale; a kind without a table touches only the
    // note; a key that cannot be built writes nothing.
    void gravaChave()
    {
        // Two notes share the number 535 and differ in TIPO_NFE: '5' goes with model 65 and '1'
        // with model 55. An update by number alone would write the key into both rows, and the IS
        // NULL check below would catch it.
        exec(QStringLiteral("INSERT INTO VENDAS (CODIGO) VALUES (77)"));
        exec(QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF) VALUES ('5', 535)"));
        exec(QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF) VALUES ('1', 535)"));
        const QString esperada = QStringLiteral("41150876497338001649650010000005351770691965");
        // The date is the 3rd, while montaChave() uses the 20th of the same month, yet the
        // expected key is the same because it carries just year and month. "V" makes the sale 77
        // receive the key too.
        TValidNf::GravaChaveNFeNFCe(41, 77069196, 65, 1, 535, 1, QDateTime(QDate(2015, 8, 3), QTime(10, 0)),
                                    QStringLiteral("76497338001649"), QStringLiteral("V"), 77);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(scalar(QStringLiteral("SELECT CHAVE_NFE FROM NOTA_FISCAL WHERE TIPO_NFE='5'")).toString(),
                 esperada);
        QVERIFY(scalar(QStringLiteral("SELECT CHAVE_NFE FROM NOTA_FISCAL WHERE TIPO_NFE='1'")).isNull());
        QCOMPARE(scalar(QStringLiteral("SELECT CHAVE_NFE FROM VENDAS WHERE CODIGO=77")).toString(), esperada);

        // The sale is cleared first, so the null check at the end of this step shows that "DV" did
        // not write to it, and not merely that it still holds the old key.
        exec(QStringLiteral("UPDATE VENDAS SET CHAVE_NFE=NULL"));
        TValidNf::GravaChaveNFeNFCe(41, 77069196, 55, 1, 535, 1, QDateTime(QDate(2015, 8, 3), QTime(10, 0)),
                                    QStringLiteral("76497338001649"), QStringLiteral("DV"), 77);
        // Characters 20 and 21, counted from zero, are the model: they follow 2 digits of state, 4
        // of year and month and 14 of CNPJ.
        QCOMPARE(scalar(QStringLiteral("SELECT CHAVE_NFE FROM NOTA_FISCAL WHERE TIPO_NFE='1'"))
                     .toString()
                     .mid(20, 2),
                 QStringLiteral("55"));
        QVERIFY(scalar(QStringLiteral("SELECT CHAVE_NFE FROM VENDAS WHERE CODIGO=77")).isNull());

        exec(QStringLiteral("UPDATE NOTA_FISCAL SET CHAVE_NFE=NULL"));
        // The CNPJ has 15 digits, one more than the key has room for, so building the key throws.
        // The count and the transaction check below then show that no note was changed and that
        // the connection was not left inside a transaction.
        QVERIFY_THROWS_EXCEPTION(
            EAValidacException,
            TValidNf::GravaChaveNFeNFCe(41, 1, 65, 1, 535, 1, QDateTime::currentDateTime(),
                                        QStringLiteral("123456789012345"), QStringLiteral("V"), 77));
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM NOTA_FISCAL WHERE CHAVE_NFE IS NOT NULL")).toInt(),
            0);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    // The current note and its items, for every kind of recipient; a service note is refused.
    void notaAtual()
    {
        cliente(10, QStringLiteral("JOSE"), QStringLiteral("52998224725"), QString());
        exec(QStringLiteral(
            "INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF, COD_CLIENTE, CHAVE_NFE, LANCTO_CTARECEBER)"
            " VALUES ('5', 8, 10, '35261227491863000165650010000000010000000013', 44)"));
        // An NF-e with the same number 8 but no key and no client. It lets the test tell whether a
        // query filters by kind as well as by number.
        exec(QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF) VALUES ('1', 8)"));
        ScopedRecordingDialogs dlg;
        QVERIFY(TValidNf::AbreQueryNfe(8, tnNFCe, tdCliente));
        QCOMPARE(TValidNf::QryNota()->field(QStringLiteral("CHAVE_NFE")).asString().size(), 44);
        QCOMPARE(TValidNf::QryNota()->field(QStringLiteral("CODCLI")).asInteger(), 10);
        QCOMPARE(TValidNf::QryNota()->field(QStringLiteral("LANCTO_CTARECEBER")).asInteger(), 44);
        // Opening the items returns false when the note has none, and true once a row with
        // SEQ_PRODUTO 1 exists for the same kind and number.
        QVERIFY(!TValidNf::AbreQueryItemNfe(tnNFCe));
        exec(QStringLiteral(
            "INSERT INTO ITEM_NOTA_FISCAL (TIPO_NFE, CODIGO_NF, SEQ_PRODUTO) VALUES ('5', 8, 1)"));
        QVERIFY(TValidNf::AbreQueryItemNfe(tnNFCe));
        QVERIFY(!TValidNf::AbreQueryItemNfe(tnNFe)); // the items of the NF-e of the same number: none
        QVERIFY(TValidNf::AbreQueryNfe(8, tnNFe, tdFornecedor));
        QVERIFY(TValidNf::QryNota()->field(QStringLiteral("CHAVE_NFE")).isNull());
        QVERIFY(TValidNf::AbreQueryNfe(8, tnNFe, tdFilial));
        // A note that does not exist gives false without a dialog. The count of zero must be taken
        // before the service note calls, which do show a message, one for each of the two methods.
        QVERIFY(!TValidNf::AbreQueryNfe(9, tnNFCe, tdCliente));
        QCOMPARE(dlg->shown.size(), 0);
        QVERIFY(!TValidNf::AbreQueryNfe(8, tnNFSe, tdCliente));
        QVERIFY(!TValidNf::AbreQueryItemNfe(tnNFSe));
        QCOMPARE(dlg->texts(), (QStringList{QStringLiteral("NFS-e Não Implementado"),
                                            QStringLiteral("NFS-e Não Implementado")}));
    }

    void nomeTabela()
    {
        // The kind is trimmed before the comparison, but case counts: " V " gives VENDAS and "v"
        // gives an empty name, like the kinds that have no table.
        QCOMPARE(TValidNf::RetornaNomeTabela(QStringLiteral(" V ")), QStringLiteral("VENDAS"));
        for (const char *k : {"DV", "DC", "TS", "v", ""})
            QCOMPARE(TValidNf::RetornaNomeTabela(QString::fromLatin1(k)), QString());
    }

    // ---- Emitter and recipient

    void emitenteValido()
    {
        empresaValida();
        exec(QStringLiteral("UPDATE PARAMETRO2 SET COD_SUBSTITUTO_TRIBUTARIO=12345678901234 WHERE CODIGO=1"));
        QString erro = QStringLiteral("antigo");
        // With the first argument false the emitter is checked but not loaded, so no note is
        // created. The old text in erro must also be gone, since a caller may reuse the same
        // variable.
        QVERIFY(TValidNf::CarregaEmitente(false, erro, tnNFCe));
        QCOMPARE(erro, QString());
        QVERIFY(componenteNFe().NotasFiscais.empty());

        QVERIFY(TValidNf::CarregaEmitente(true, erro, tnNFCe));
        const TEmit &e = componenteNFe().NotasFiscais.at(0).Emit;
        QCOMPARE(e.CNPJ, QStringLiteral("27491863000165"));
        QCOMPARE(e.IE, QStringLiteral("114938275058"));
        QCOMPARE(e.xNome, QStringLiteral("RESTAURANTE TESTE LTDA"));
        QCOMPARE(e.xFant, QStringLiteral("REST TESTE"));
        QCOMPARE(e.enderEmit.fone, QStringLiteral("1987654321")); // 11 digits lose the first
        // The CEP is held as a number, so 01304-001 loses its leading zero and becomes 1304001.
        // Code that prints it has to pad it back to eight digits.
        QCOMPARE(e.enderEmit.CEP, 1304001);
        QCOMPARE(e.enderEmit.xBairro, QStringLiteral("CONSOLACAO"));
        QCOMPARE(e.enderEmit.cMun, 3550308);
        QCOMPARE(e.enderEmit.xMun, QStringLiteral("SAO PAULO"));
        QCOMPARE(e.enderEmit.UF, QStringLiteral("SP"));
        QCOMPARE(e.enderEmit.cPais, 1058);
        QCOMPARE(e.IEST, QStringLiteral("12345678901234"));
        // DFE_CRT has a numbering of its own: 2 gives crtSimplesNacional and, a few lines below, 1
        // gives crtRegimeNormal. Do not swap the two by analogy with the enum; emitenteTudoErrado
        // shows that 3 is refused.
        QCOMPARE(e.CRT, TRegimeTributario::crtSimplesNacional);

        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CRT=1"));
        exec(QStringLiteral("UPDATE PARAMETR SET FONE='3256789'"));
        QVERIFY(TValidNf::CarregaEmitente(true, erro, tnNFCe));
        QCOMPARE(componenteNFe().NotasFiscais.at(0).Emit.CRT, TRegimeTributario::crtRegimeNormal);
        // Seven digits are padded with zeros on the left to ten: 3256789 becomes 0003256789. The
        // note is fetched again from the component, because the second load is the one being
        // judged.
        QCOMPARE(componenteNFe().NotasFiscais.at(0).Emit.enderEmit.fone, QStringLiteral("0003256789"));
    }

    // Every check runs: all messages are listed at once, and nothing is loaded.
    void emitenteTudoErrado()
    {
        // Each value breaks one check: one-letter name and street, empty district, short CEP,
        // blank number, four-digit CNPJ. No city is inserted, which gives the three city messages.
        // The kind is tnNFSe, and the list then ends with the municipal registration.
        exec(QStringLiteral(
            "UPDATE PARAMETR SET RAZAO_SOCIAL='X', ENDERECO='R', BAIRRO='', CEP='123', NUMERO=' ',"
            " CGC='1234', INSC_MUNICIPAL='' WHERE CODIGO=1"));
        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CRT=3"));
        QString erro;
        QVERIFY(!TValidNf::CarregaEmitente(true, erro, tnNFSe));
        // The exact text fixes the order of the messages and the \r\n after each one, including
        // the last. The spelling is part of the comparison, so correcting a message in the program
        // means changing it here too.
        QCOMPARE(erro, QStringLiteral(
                           "RAZÃO SOCIAL Invalida\r\nENDEREÇO Invalido\r\nBAIRRO Invalido\r\nCEP Invalido\r\n"
                           "NUMERO Invalido\r\nCNPJ Invalido\r\nNOME DA CIDADE Invalida\r\n"
                           "CODIGO IBGE DA CIDADE Invalida\r\nUF DA CIDADE Invalida\r\n"
                           "CODIGO REGIME TRIBUTÁRIO Invalido\r\nINSCRIÇÃO MUNICIAL Invalida\r\n"));
        QVERIFY(componenteNFe().NotasFiscais.empty());

        // With no company row the text is a single message without a line break, and it replaces
        // the long list left in erro by the previous call.
        exec(QStringLiteral("DELETE FROM PARAMETR"));
        QVERIFY(!TValidNf::CarregaEmitente(true, erro, tnNFCe));
        QCOMPARE(erro, QStringLiteral("Emitente Não Localizado"));
    }

    void destinatario_data()
    {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("cgc");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("documento");
        QTest::addColumn<QString>("erro");
        // This heading stays in the text even when the recipient is accepted. Callers must
        // therefore go by the returned value, not by whether the text is empty.
        const QString cab = QStringLiteral("Cliente :000010\r\n");
        QTest::newRow("cpf") << "529.982.247-25"
                             << "" << int(tnNFCe) << true << "52998224725" << cab;
        // A CPF of one repeated digit does not stop an NFC-e: the note goes out with no document.
        // On an NF-e, in the row "repetido nfe", the same number is kept as it stands.
        QTest::newRow("cpf repetido") << "111.111.111-11"
                                      << "" << int(tnNFCe) << true << "" << cab;
        // The digits are 00000012345. With six zeros in front the CPF is treated as not informed,
        // so the recipient passes and the document stays empty.
        QTest::newRow("seis zeros") << "000.000.123-45"
                                    << "" << int(tnNFCe) << true << "" << cab;
        QTest::newRow("cnpj nfce") << ""
                                   << "27.491.863/0001-65" << int(tnNFCe) << false << ""
                                   << cab + QStringLiteral("Não Emite NFC-e para pessoa juridica (CNPJ)\r\n");
        QTest::newRow("cnpj nfe") << ""
                                  << "27.491.863/0001-65" << int(tnNFe) << true << "27491863000165" << cab;
        QTest::newRow("repetido nfe") << "111.111.111-11"
                                      << "" << int(tnNFe) << true << "11111111111" << cab;
        QTest::newRow("sem documento")
            << ""
            << "" << int(tnNFCe) << false << "" << cab + QStringLiteral("CNPJ / CPF Invalido\r\n");
    }

    void destinatario()
    {
        QFETCH(QString, cpf);
        QFETCH(QString, cgc);
        QFETCH(int, tipo);
        QFETCH(bool, ok);
        QFETCH(QString, documento);
        QFETCH(QString, erro);
        // The company is needed for its city row: the client points to city 1, and the recipient
        // checks ask for a city name, an IBGE code and a state.
        empresaValida();
        cliente(10, QStringLiteral("José da Silva"), cpf, cgc, QStringLiteral("(11) 3256-7890"));
        QString retorno;
        QCOMPARE(TValidNf::CarregaDestinatario(10, tdCliente, true, retorno, TTipoNota(tipo)), ok);
        QCOMPARE(retorno, erro);
        // A refused recipient must leave the component without any note. Returning here also keeps
        // the lines below from reading element 0 of an empty list.
        if (!ok) {
            QVERIFY(componenteNFe().NotasFiscais.empty());
            return;
        }
        const TNFe &n = componenteNFe().NotasFiscais.at(0);
        QCOMPARE(n.Dest.CNPJCPF, documento);
        QCOMPARE(n.Dest.xNome, QStringLiteral("JOSE DA SILVA"));
        QCOMPARE(n.Dest.enderDest.fone, QStringLiteral("1132567890"));
        QCOMPARE(n.Dest.enderDest.CEP, 1001000);
        QCOMPARE(n.Dest.enderDest.cMun, 3550308);
        QCOMPARE(n.Dest.email, QStringLiteral("cliente@teste.example"));
        // "ISENTO" as state registration: exempt on an NF-e, never a taxpayer on an NFC-e.
        QCOMPARE(n.Dest.indIEDest, tipo == tnNFe ? TIndIEDest::inIsento : TIndIEDest::inNaoContribuinte);
        // indFinal follows the kind of note: 0 on the NF-e and 1 on the NFC-e. The IE stays empty
        // on both, since ISENTO holds no registration digits.
        QCOMPARE(n.Ide.indFinal, tipo == tnNFe ? 0 : 1);
        QCOMPARE(n.Dest.IE, QString());
    }

    void destinatarioTudoErrado()
    {
        // The client has both a CNPJ and a one-digit CPF. The CNPJ decides the answer: on an NFC-e
        // it gives the message about legal persons, and the short CPF adds no line of its own.
        exec(QStringLiteral(
            "INSERT INTO ACADCLIE (CODIGO, NOME, CGC, CPF) VALUES (5, 'AB', '12.345.678/0001-00', '1')"));
        QString erro;
        QVERIFY(!TValidNf::CarregaDestinatario(5, tdCliente, true, erro, tnNFCe));
        QCOMPARE(erro,
                 QStringLiteral("Cliente :000005\r\nRAZÃO SOCIAL Invalida\r\nENDEREÇO Invalido\r\n"
                                "BAIRRO Invalido\r\nCEP Invalido\r\nNUMERO Invalido\r\n"
                                "Não Emite NFC-e para pessoa juridica (CNPJ)\r\nNOME DA CIDADE Invalida\r\n"
                                "CODIGO IBGE DA CIDADE Invalida\r\nUF DA CIDADE Invalida\r\n"));
        // When the row is missing, the heading names the kind of recipient (Fornecedor, or Empresa
        // for a branch) with the code padded to six digits, and the field checks add nothing after
        // it.
        QVERIFY(!TValidNf::CarregaDestinatario(9, tdFornecedor, false, erro, tnNFe));
        QCOMPARE(erro, QStringLiteral("Fornecedor :000009\r\nNão Localizado\r\n"));
        QVERIFY(!TValidNf::CarregaDestinatario(3, tdFilial, false, erro, tnNFe));
        QCOMPARE(erro, QStringLiteral("Empresa :000003\r\nNão Localizado\r\n"));
        QVERIFY(componenteNFe().NotasFiscais.empty());
    }

    // A taxpayer supplier on an NF-e keeps its registration digits; a registration of two digits is none.
    void destinatarioFornecedor()
    {
        empresaValida();
        exec(QStringLiteral(
            "INSERT INTO ACADFORN (CODIGO, RAZAO_SOCIAL, ENDERECO, NUMERO, BAIRRO, CEP, FONE, CGC,"
            " INSCRICAO, COD_CIDADE) VALUES (3, 'Distribuidora Sul', 'Av Brasil', '200', 'Centro',"
            " '01001000', '11987654321', '19.375.284/0001-29', '110.042.490.114', 1)"));
        QString erro;
        // This loads through the supplier table, whose columns differ from the client's:
        // RAZAO_SOCIAL and COD_CIDADE instead of NOME and CIDADE_ASMAT. The fields of Dest must
        // come out in the same form.
        QVERIFY(TValidNf::CarregaDestinatario(3, tdFornecedor, true, erro, tnNFe));
        const TDest &d = componenteNFe().NotasFiscais.at(0).Dest;
        QCOMPARE(d.indIEDest, TIndIEDest::inContribuinte);
        QCOMPARE(d.IE, QStringLiteral("110042490114"));
        QCOMPARE(d.enderDest.fone, QStringLiteral("1987654321"));
        exec(QStringLiteral("UPDATE ACADFORN SET INSCRICAO='12'"));
        QVERIFY(TValidNf::CarregaDestinatario(3, tdFornecedor, true, erro, tnNFe));
        QCOMPARE(componenteNFe().NotasFiscais.at(0).Dest.indIEDest, TIndIEDest::inNaoContribuinte);
    }

    void fones_data()
    {
        QTest::addColumn<QString>("fone");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("11 digitos") << "(11) 98765-4321"
                                    << "1987654321";
        QTest::newRow("10 digitos") << "11 3256-7890"
                                    << "1132567890";
        // A missing area code is not invented: 3256789 is filled with zeros to ten digits, and an
        // empty phone becomes ten zeros, so the result has ten digits in each of these rows.
        QTest::newRow("7 digitos") << "325-6789"
                                   << "0003256789";
        QTest::newRow("vazio") << ""
                               << "0000000000";
    }

    void fones()
    {
        QFETCH(QString, fone);
        QFETCH(QString, esperado);
        QCOMPARE(TValidNf::NormalizaFone(fone), esperado);
    }

    // ---- Product description

    void nomeProduto_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("nome");
        // The first letter of the layout picks the format, so the full description "A - Nome" and
        // a bare letter like "C" both work. A value that is not a known letter, such as "1" or
        // nothing, falls back to the plain name.
        QTest::newRow("A") << "A - Nome"
                           << "PAO DE QUEIJO";
        QTest::newRow("B") << "B - Referência 1 + Nome"
                           << "REF1 - PAO DE QUEIJO";
        QTest::newRow("C") << "C"
                           << "PAO DE QUEIJO - REF1";
        QTest::newRow("D") << "D"
                           << "PAO DE QUEIJO - REF2";
        QTest::newRow("E") << "E"
                           << "REF2 - PAO DE QUEIJO";
        QTest::newRow("F") << "F"
                           << "PAO DE QUEIJO - L123 - LABORATORIO X";
        QTest::newRow("G") << "G"
                           << "PAO DE QUEIJO - LABORATORIO X";
        QTest::newRow("H") << "H"
                           << "PAO DE QUEIJO - L123 - FORNECEDOR Y";
        QTest::newRow("I") << "I"
                           << "PAO DE QUEIJO - FORNECEDOR Y";
        QTest::newRow("J") << "J- Aplicação + Referencia4"
                           << "ASSADO - REF4";
        QTest::newRow("posicao") << "1"
                                 << "PAO DE QUEIJO";
        QTest::newRow("vazio") << ""
                               << "PAO DE QUEIJO";
    }

    void nomeProduto()
    {
        QFETCH(QString, layout);
        QFETCH(QString, nome);
        exec(QStringLiteral("INSERT INTO ACADLABO (CODIGO, NOME) VALUES (1, 'Laboratório X')"));
        exec(QStringLiteral("INSERT INTO ACADFORN (CODIGO, NOME) VALUES (2, 'Fornecedor Y')"));
        exec(QStringLiteral(
            "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA, REFERENCIA2, REFERENCIA4, APLICACAO,"
            " NRLOTE, LABORATORIO, FORNECEDOR) VALUES (7, 'Pão de Queijo', 'ref1', 'REF2', 'REF4',"
            " 'Assado', 'L123', 1, 2)"));
        exec(QStringLiteral("UPDATE PARAMETRO2 SET LAYOUT_NOME_NFE='%1'").arg(layout));
        QCOMPARE(TValidNf::NomeProdutoNFe(7), nome);
    }

    void nomeProdutoCortado()
    {
        // Layout C joins name, " - " and reference: 90 + 3 + 28 = 121 characters, one over the
        // limit of 120. The cut applies to the joined text, so the last R is lost and 27 remain.
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA) VALUES (8, '%1', '%2')")
                 .arg(QString(90, u'N'), QString(28, u'R')));
        exec(QStringLiteral("UPDATE PARAMETRO2 SET LAYOUT_NOME_NFE='C'"));
        const QString nome = TValidNf::NomeProdutoNFe(8);
        QCOMPARE(nome.size(), 120);
        QCOMPARE(nome, QString(90, u'N') + QStringLiteral(" - ") + QString(27, u'R'));
    }

    // ---- Logs

    // The log row has a connection of its own: it stays after the caller's transaction is rolled back.
    void logSobreviveRollback()
    {
        TConnection &conn = dtmBrelvin().ConnBrelvin;
        // The caller's transaction is open with an uncommitted note while the log is written. This
        // is the usual situation when sending fails and the sale is about to be undone.
        conn.startTransaction();
        TQuery q(conn);
        q.add(QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF) VALUES ('5', 12)"));
        q.execSql();
        // Six characters of prefix and 500 of filler make 506; MSGNFE must hold the first 300. The
        // double quotes are there to show that they reach the column unchanged.
        const QString msg = QStringLiteral("\"CAN\" ") + QString(500, u'x');
        TValidNf::GravaLogNFE(12, QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("3526"), 0, msg,
                              QStringLiteral("V"), 77, QStringLiteral("<NFe/>"));
        // Still inside the transaction: writing the log must not commit or end the caller's work.
        // The rollback then removes the note, and the count of zero confirms it.
        QVERIFY(conn.inTransaction());
        conn.rollback();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM NOTA_FISCAL")).toInt(), 0);
        TQuery log(conn);
        log.add(
            QStringLiteral("SELECT CODIGO_NF, TIPO_NFE, SER_NOTA, CHAVE_NFE, ERRO_NFE, MSGNFE, TIPO_REGISTRO,"
                           " COD_REGISTRO, ARQXML FROM LOGNFE"));
        log.open();
        QCOMPARE(log.recordCount(), 1);
        QCOMPARE(log[QStringLiteral("CODIGO_NF")].asInteger(), 12);
        QCOMPARE(log[QStringLiteral("MSGNFE")].asString(), msg.left(300));
        QCOMPARE(log[QStringLiteral("COD_REGISTRO")].asInteger(), 77);
        QCOMPARE(log[QStringLiteral("ARQXML")].asString(), QStringLiteral("<NFe/>"));
        QCOMPARE(log[QStringLiteral("TIPO_REGISTRO")].asString(), QStringLiteral("V"));
    }

    void erroNfe()
    {
        TValidNf::Grava_Erro_Nfe(539, QString(500, u'a'));
        QCOMPARE(scalar(QStringLiteral("SELECT TEXTO FROM ERRO_NFE WHERE CODIGO=539")).toString(),
                 QString(300, u'a'));
        // A second text for code 539 replaces the first instead of adding a row. With code 0 added
        // as a separate row, the count is 2 and not 3.
        TValidNf::Grava_Erro_Nfe(539, QStringLiteral("Rejeicao: Duplicidade de NF-e"));
        TValidNf::Grava_Erro_Nfe(0, QStringLiteral("Falha de rede"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ERRO_NFE")).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT TEXTO FROM ERRO_NFE WHERE CODIGO=539")).toString(),
                 QStringLiteral("Rejeicao: Duplicidade de NF-e"));
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    void arquivoDeErros()
    {
        const QString pastaErros = pasta(QStringLiteral("erros"));
        // The folder belongs to the whole run, and entries are appended to the files. Text left
        // from an earlier test would break the exact comparisons below, so the folder is removed;
        // saving the first entry has to create it again.
        QDir(pastaErros).removeRecursively();
        {
            // RelogioFixo holds the program's clock for this block. The second block sets it to
            // 09:06, so the two entries of the same file carry different times.
            RelogioFixo r(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7)));
            TValidNf::SalvaLogErro(QStringLiteral(" 00042 "),
                                   QStringLiteral("Falha(003) ao INCLUIR\r\nlinha 2"));
            // With no name given, the file is named after the clock down to the minute:
            // 2026-12-15-09-05.txt. Two unnamed errors in the same minute would therefore share
            // one file.
            TValidNf::SalvaLogErro(QString(), QStringLiteral("sem nome"));
        }
        {
            RelogioFixo r(QDateTime(QDate(2026, 12, 15), QTime(9, 6, 0)));
            TValidNf::SalvaLogErro(QStringLiteral("00042"), QStringLiteral("Falha ao Enviar NFC-e:"));
        }
        // The name is trimmed, so " 00042 " and "00042" reach the same file. Each entry is a blank
        // line, the date and time, the text and a newline; the \r\n inside the message is kept as
        // it came.
        QCOMPARE(lerArquivo(pastaErros + QStringLiteral("00042.txt")),
                 QStringLiteral("\n15/12/2026 09:05:07\nFalha(003) ao INCLUIR\r\nlinha 2\n"
                                "\n15/12/2026 09:06:00\nFalha ao Enviar NFC-e:\n"));
        QCOMPARE(lerArquivo(pastaErros + QStringLiteral("2026-12-15-09-05.txt")),
                 QStringLiteral("\n15/12/2026 09:05:07\nsem nome\n"));
    }

    // ---- Files

    void arquivosDaNota()
    {
        const QString resposta = pasta(QStringLiteral("resposta"));
        const QString pdf = pasta(QStringLiteral("pdf"));
        QDir(resposta).removeRecursively();
        QDir(pdf).removeRecursively();
        // The column DFE_TIMEOUT holds the folder of the responses, whatever its name says. Both
        // paths are stored without the final slash, so the next check proves that the program adds
        // it.
        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_TIMEOUT='%1', NFE_PATH_PDF='%2'")
                 .arg(resposta.chopped(1), pdf.chopped(1)));
        QCOMPARE(TValidNf::PathNfeResposta(), resposta);

        const QString nfce = QStringLiteral("35261227491863000165650010000000010000000013");
        const QString nfe = QStringLiteral("35261227491863000165550010000000010000000019");
        QCOMPARE(TValidNf::RetornaArquivoNFE(nfce, taXml), QString());
        criaArquivo(resposta + nfce + QStringLiteral("-nfe.xml"));
        QCOMPARE(TValidNf::RetornaArquivoNFE(nfce, taXml), resposta + nfce + QStringLiteral("-nfe.xml"));
        // The files are created in rising order of preference, so each check shows that the new
        // place wins over the old one. For the XML, the folder of model and month beats the root;
        // 202612 comes from the digits 2612 of the key.
        criaArquivo(resposta + QStringLiteral("NFCe/202612/") + nfce + QStringLiteral("-nfe.xml"));
        QCOMPARE(TValidNf::RetornaArquivoNFE(nfce, taXml),
                 resposta + QStringLiteral("NFCe/202612/") + nfce + QStringLiteral("-nfe.xml"));
        // The model folder comes from the key: an NF-e is not looked for under NFCe.
        criaArquivo(resposta + QStringLiteral("NFCe/202612/") + nfe + QStringLiteral("-nfe.xml"));
        QCOMPARE(TValidNf::RetornaArquivoNFE(nfe, taXml), QString());
        criaArquivo(resposta + QStringLiteral("NFe/202612/") + nfe + QStringLiteral("-nfe.xml"));
        QCOMPARE(TValidNf::RetornaArquivoNFE(nfe, taXml),
                 resposta + QStringLiteral("NFe/202612/") + nfe + QStringLiteral("-nfe.xml"));

        QCOMPARE(TValidNf::RetornaArquivoNFE(nfce, taPdf), QString());
        // For the PDF the month folder is under NFe even though the key is of model 65, and the
        // order is reversed: the file in the root of the PDF folder wins over the one in the month
        // folder.
        criaArquivo(pdf + QStringLiteral("NFe/202612/") + nfce + QStringLiteral("-nfe.pdf"));
        QCOMPARE(TValidNf::RetornaArquivoNFE(nfce, taPdf),
                 pdf + QStringLiteral("NFe/202612/") + nfce + QStringLiteral("-nfe.pdf"));
        criaArquivo(pdf + nfce + QStringLiteral("-nfe.pdf"));
        QCOMPARE(TValidNf::RetornaArquivoNFE(nfce, taPdf), pdf + nfce + QStringLiteral("-nfe.pdf"));

        // A key that is not 44 digits finds nothing.
        QCOMPARE(TValidNf::RetornaArquivoNFE(nfce.left(43), taXml), QString());
    }

    void arquivosDoEvento()
    {
        const QString resposta = pasta(QStringLiteral("resposta"));
        const QString pdf = pasta(QStringLiteral("pdf"));
        QDir(resposta).removeRecursively();
        QDir(pdf).removeRecursively();
        // Here the folders are stored with their final slash, the other form a user may type, and
        // the paths returned must not end up with two.
        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_TIMEOUT='%1', NFE_PATH_PDF='%2'").arg(resposta, pdf));
        const QString chave = QStringLiteral("35261227491863000165650010000000010000000013");
        const QString nome =
            QStringLiteral("11011135261227491863000165650010000000010000000013001-procEventoNFe.xml");
        // The event's file name is read from the note that has this key, not built from the key.
        // The event is dated January 2027 while the key says December 2026, so the two month
        // folders can be told apart.
        exec(
            QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF, CHAVE_NFE, EVE_NOME_ARQ, EVE_DATA) "
                           "VALUES ('5', 1, '%1', '%2', '2027-01-03 10:00:00')")
                .arg(chave, nome));
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taXml), QString());
        criaArquivo(resposta + nome);
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taXml), resposta + nome);
        criaArquivo(resposta + QStringLiteral("NFCe/202612/") + nome);
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taXml), resposta + QStringLiteral("NFCe/202612/") + nome);
        // The XML is taken first from the month of the event (202701), then from the month of the
        // key (202612), then from the root. Each file created here outranks the one before it.
        criaArquivo(resposta + QStringLiteral("NFCe/202701/") + nome);
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taXml), resposta + QStringLiteral("NFCe/202701/") + nome);

        const QString nomePdf = nome.chopped(4) + QStringLiteral(".pdf");
        // The XML files already exist, so the empty answer shows that the PDF search looks for its
        // own extension. Its order also differs: the PDF folder first, then the key's month, then
        // the event's month, the last two under the response folder.
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taPdf), QString());
        criaArquivo(resposta + QStringLiteral("NFCe/202701/") + nomePdf);
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taPdf),
                 resposta + QStringLiteral("NFCe/202701/") + nomePdf);
        criaArquivo(resposta + QStringLiteral("NFCe/202612/") + nomePdf);
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taPdf),
                 resposta + QStringLiteral("NFCe/202612/") + nomePdf);
        criaArquivo(pdf + nomePdf);
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taPdf), pdf + nomePdf);
    }

    // ---- Configuration and certificate

    void contingencia()
    {
        // Each model reads its own column. The setting may be a bare digit or a digit with a
        // description; 2 and 3 both count as contingency, and 1 does not. With no configuration
        // row the answer is false instead of an exception.
        exec(QStringLiteral(
            "UPDATE CONFIG_DFE SET NFCE_FORMA_EMISSAO='2-Contingência', NFE_FORMA_EMISSAO='1'"));
        QVERIFY(TValidNf::Flag_Contigencia(QStringLiteral("65")));
        QVERIFY(!TValidNf::Flag_Contigencia(QStringLiteral("55")));
        exec(QStringLiteral("UPDATE CONFIG_DFE SET NFCE_FORMA_EMISSAO='1', NFE_FORMA_EMISSAO='3'"));
        QVERIFY(!TValidNf::Flag_Contigencia(QStringLiteral("65")));
        QVERIFY(TValidNf::Flag_Contigencia(QStringLiteral("55")));
        exec(QStringLiteral("DELETE FROM CONFIG_DFE"));
        QVERIFY(!TValidNf::Flag_Contigencia(QStringLiteral("65")));
    }

    void vencimento_data()
    {
        QTest::addColumn<int>("dias");
        QTest::addColumn<QString>("mostrado");
        const QString aviso = QStringLiteral("********** ATENÇÃO **********\r\n\r\nFaltam : %1 Dias\r\nPARA "
                                             "O VENCIMENTO DO CERTIFICADO DIGITAL");
        // The warning starts at 30 days, so 31 shows nothing. The last day still counts as valid
        // with 0 days left, and the day after it is reported as expired.
        QTest::newRow("31 dias") << 31 << QString();
        QTest::newRow("30 dias") << 30 << aviso.arg(30);
        QTest::newRow("hoje") << 0 << aviso.arg(0);
        QTest::newRow("ontem") << -1
                               << QStringLiteral(
                                      "********** ATENÇÃO **********\r\n\r\nCERTIFICADO DIGITAL VENCIDO");
        QTest::newRow("um ano") << 365 << QString();
    }

    // The certificate is generated here with the date asked, loaded by the configuration, and judged
    // against the program's clock.
    void vencimento()
    {
        QFETCH(int, dias);
        QFETCH(QString, mostrado);
        const QDateTime agora(QDate(2026, 12, 15), QTime(10, 0));
        RelogioFixo r(agora);
        // Adding 100 keeps the file name free of a minus sign: -1 gives cert99.pfx and 365 gives
        // cert465.pfx. Each row gets its own file.
        const QString arquivo = m_pasta.filePath(QStringLiteral("cert%1.pfx").arg(dias + 100));
        // The certificate ends at 18:00 and the clock stands at 10:00, so a count by elapsed time
        // and one by date could differ. The expected number is the difference between the dates.
        geraPfx(arquivo, kSenha.toLatin1(), QDateTime(agora.date().addDays(dias), QTime(18, 0)));
        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CERT_PATH='%1', DFE_CERT_SENHA='%2', NFCE_TOKEN='%3'")
                 .arg(arquivo, kSenha, kCsc));
        ScopedRecordingDialogs dlg;
        TValidNf::Carregar_WebService(QStringLiteral("65"));
        // An expired certificate is still loaded and its date kept: this check also runs for the
        // row of -1. The user gets an error dialog then, and a warning while days remain.
        QCOMPARE(componenteNFe().Configuracoes.DataVencimento, agora.date().addDays(dias));
        if (mostrado.isEmpty()) {
            QCOMPARE(dlg->shown.size(), 0);
        } else {
            QCOMPARE(dlg->shown.size(), 1);
            QCOMPARE(dlg->shown.at(0).kind, dias < 0 ? RecordingDialogs::Error : RecordingDialogs::Warning);
            QCOMPARE(dlg->last(), mostrado);
        }
    }

    // A file that cannot be opened stops the configuration with a message that names the file and never
    // carries the password; the component keeps what it had.
    void certificadoRuim_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("inicio");
        QTest::newRow("ausente") << "ausente"
                                 << "Arquivo do certificado digital não encontrado: ";
        QTest::newRow("corrompido") << "corrompido"
                                    << "Arquivo do certificado digital inválido ou corrompido: ";
        QTest::newRow("senha errada") << "senha"
                                      << "Senha do certificado digital incorreta para o arquivo ";
        // A certificate damaged inside, with the right password: the file is at fault, not the password.
        QTest::newRow("conteúdo danificado") << "danificado"
                                             << "Arquivo do certificado digital inválido ou corrompido: ";
    }

    void certificadoRuim()
    {
        QFETCH(QString, caso);
        QFETCH(QString, inicio);
        const QString arquivo = m_pasta.filePath(QStringLiteral("ruim-%1.pfx").arg(caso));
        QString senhaGravada = kSenha;
        // The case "ausente" matches none of these branches, so its file never comes into being.
        // In the others the QFile is closed at the end of the branch, before the program reads the
        // file.
        if (caso == u"corrompido") {
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("isto nao e um certificado");
        } else if (caso == u"senha") {
            // The file is sound but made with another password than the one stored in the
            // configuration, which must be reported apart from a damaged file.
            geraPfx(arquivo, "outra-senha", QDateTime::currentDateTime().addYears(1));
        } else if (caso == u"danificado") {
            geraPfx(arquivo, kSenha.toLatin1(), QDateTime::currentDateTime().addYears(1));
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray dados = f.readAll();
            // Changes 32 bytes in the middle and leaves the start and the length alone. XOR with a
            // value other than zero alters each byte for certain, whatever it held.
            for (qsizetype i = dados.size() / 2; i < dados.size() / 2 + 32; ++i)
                dados[i] = char(dados[i] ^ 0x5A);
            // After readAll() the position is at the end, and without going back to the start the
            // write would append a copy instead of replacing the content.
            QVERIFY(f.seek(0));
            QCOMPARE(f.write(dados), dados.size());
        }
        // The %2 appears twice, and arg() fills both places, so the proxy password is the same
        // text. One search in the message then covers both columns.
        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CERT_PATH='%1', DFE_CERT_SENHA='%2', NFCE_TOKEN='%3', "
                            "DFE_PROXY_PASS='%2'")
                 .arg(arquivo, senhaGravada, kCsc));
        // Marks the component before the call. The fresh configuration would otherwise not show
        // whether the failed load had changed it; the marker must still be there at the end.
        componenteNFe().Configuracoes.Ambiente = TAmbiente::taProducao;
        ScopedRecordingDialogs dlg;
        try {
            TValidNf::Carregar_WebService(QStringLiteral("65"));
            QFAIL("no exception");
        } catch (const EAValidacException &e) {
            // The comparison is exact, so nothing may follow the quoted path, such as a text from
            // the cryptography library. The two checks below name the secrets directly and still
            // hold if the wording changes.
            QCOMPARE(e.message(), inicio + u'"' + arquivo + u'"');
            QVERIFY(!e.message().contains(kSenha));
            QVERIFY(!e.message().contains(kCsc));
        }
        QCOMPARE(dlg->shown.size(), 0);
        QCOMPARE(componenteNFe().Configuracoes.Ambiente, TAmbiente::taProducao);
        QVERIFY(componenteNFe().Configuracoes.Senha.isEmpty());
    }

    void configuracao()
    {
        const QDateTime agora(QDate(2026, 12, 15), QTime(10, 0));
        RelogioFixo r(agora);
        const QString arquivo = m_pasta.filePath(QStringLiteral("valido.pfx"));
        geraPfx(arquivo, kSenha.toLatin1(), agora.addYears(1));
        const QString resposta = pasta(QStringLiteral("cfg-resposta"));
        exec(QStringLiteral(
                 "UPDATE CONFIG_DFE SET DFE_CERT_PATH='%1', DFE_CERT_SENHA='%2', NFCE_TOKEN='%3', "
                 "NFCE_IDTOKEN='000001',"
                 " NFCE_AMBIENTE='PRODUCAO', DFE_TIMEOUT='%4', NFE_PATH_SCHEMAS='/srv/schemas', "
                 "NFE_PATH_PDF='/srv/pdf',"
                 " NFE_TIPO_IMPRESSAO='Retrato', DFE_LOGO_PATH='/nao/existe.png', NFCE_FORMA_EMISSAO='2',"
                 " DFE_PROXY_HOST='proxy', DFE_PROXY_PORT='3128'")
                 .arg(arquivo, kSenha, kCsc, resposta));
        exec(QStringLiteral("UPDATE PARAMETR SET E_MAIL='a@b.example'"));

        // "00" only reads.
        TValidNf::Carregar_WebService(QStringLiteral("00"));
        QVERIFY(componenteNFe().Configuracoes.ArquivoPFX.isEmpty());
        QVERIFY(!QDir(resposta).exists());

        TValidNf::Carregar_WebService(QStringLiteral("65"));
        // A reference to the live configuration, so the next Carregar_WebService changes what it
        // shows. The checks after the call with "55" read the component again.
        const TConfiguracoesNFe &c = componenteNFe().Configuracoes;
        QCOMPARE(c.ModeloDF, TModeloDF::moNFCe);
        QCOMPARE(c.FormaEmissao, TFormaEmissao::teOffLine);
        QCOMPARE(c.Ambiente, TAmbiente::taProducao);
        QCOMPARE(c.CSC, kCsc);
        QCOMPARE(c.IdCSC, QStringLiteral("000001"));
        QCOMPARE(c.Senha, kSenha.toLatin1());
        QCOMPARE(c.PathNFe, resposta);
        QCOMPARE(c.PathInu, resposta + QStringLiteral("Inutilizadas/"));
        // The schema and PDF paths are stored without a final slash and come back with one. They
        // need not exist, but a logo file that does not exist is dropped, as the empty Logo below
        // shows.
        QCOMPARE(c.PathSchemas, QStringLiteral("/srv/schemas/"));
        QCOMPARE(c.PathPDF, QStringLiteral("/srv/pdf/"));
        QVERIFY(c.Retrato);
        QCOMPARE(c.Logo, QString());
        QCOMPARE(c.Email, QStringLiteral("a@b.example"));
        QCOMPARE(c.CasasDecimaisQCom, 3);
        QCOMPARE(c.ProxyHost, QStringLiteral("proxy"));
        QVERIFY(QDir(resposta + QStringLiteral("Inutilizadas")).exists());
        QVERIFY(QDir(resposta + QStringLiteral("Downloads")).exists());

        TValidNf::Carregar_WebService(QStringLiteral("55"));
        QCOMPARE(componenteNFe().Configuracoes.ModeloDF, TModeloDF::moNFe);
        // The contingency set above belongs to the NFC-e, so loading model 55 must return to
        // normal emission instead of keeping teOffLine from the previous call.
        QCOMPARE(componenteNFe().Configuracoes.FormaEmissao, TFormaEmissao::teNormal);

        // None of these is exactly PRODUCAO, not even the one with a space in front, and each
        // gives the test environment. A mistyped setting therefore cannot issue notes with fiscal
        // value.
        for (const char *amb : {"p", "", "HOMOLOGACAO", " PRODUCAO"}) {
            exec(QStringLiteral("UPDATE CONFIG_DFE SET NFCE_AMBIENTE='%1'").arg(QLatin1String(amb)));
            TValidNf::Carregar_WebService(QStringLiteral("65"));
            QCOMPARE(componenteNFe().Configuracoes.Ambiente, TAmbiente::taHomologacao);
        }

        // Without its row the configuration stops with an exception, unlike Flag_Contigencia,
        // which answers false in the same state.
        exec(QStringLiteral("DELETE FROM CONFIG_DFE"));
        QVERIFY_THROWS_EXCEPTION(EAValidacException, TValidNf::Carregar_WebService(QStringLiteral("65")));
    }

    // A password with accents opens the file whether it was made with 8-bit text or with UTF-8.
    void senhaComAcentos()
    {
        const QString senha = QStringLiteral("Ação-Çé1");
        ScopedRecordingDialogs dlg;
        int n = 0;
        // The database holds the same password text both times, while the file is made with
        // different bytes. The loader therefore has to try both encodings; with just one of them,
        // one of the two rounds would be refused for a wrong password.
        for (const QByteArray &bytes : {senha.toLatin1(), senha.toUtf8()}) {
            const QString arquivo = m_pasta.filePath(QStringLiteral("acento%1.pfx").arg(++n));
            geraPfx(arquivo, bytes, QDateTime::currentDateTime().addYears(2));
            exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CERT_PATH='%1', DFE_CERT_SENHA='%2'")
                     .arg(arquivo, senha));
            TValidNf::Carregar_WebService(QStringLiteral("65"));
            QVERIFY(componenteNFe().Configuracoes.DataVencimento.isValid());
        }
        QCOMPARE(dlg->shown.size(), 0);
    }

    void pequenas()
    {
        exec(QStringLiteral("INSERT INTO VENDAS (CODIGO, VLR_PAGO) VALUES (5, 123.45)"));
        // A sale that does not exist gives 0.0, the same answer as a sale with nothing paid, so
        // callers cannot use the value to tell the two apart.
        QCOMPARE(TValidNf::ValorPago(5), 123.45);
        QCOMPARE(TValidNf::ValorPago(6), 0.0);
        exec(QStringLiteral("UPDATE CONFIG_DFE SET NFCE_TIPO_PAPEL='1 - Bobina 80mm'"));
        QVERIFY(TValidNf::EhPapelCupom());
        exec(QStringLiteral("UPDATE CONFIG_DFE SET NFCE_TIPO_PAPEL='2 - A4'"));
        QVERIFY(!TValidNf::EhPapelCupom());
    }

    // On a workstation's account that is not the owner, through the server: the log's own connection attaches
    // with the same account, and its row outlives the caller's rollback there too.
    void logNaContaDaEstacao()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        if (!TestServer::stationAvailable()) QSKIP("no second account on the test server");
        TConnection &conn = dtmBrelvin().ConnBrelvin;
        // Moves the shared connection to the test server with the station's account. The log must
        // copy these parameters for its own connection: the file opened by init() is no longer the
        // one in use.
        conn.configure(TestServer::asStation(TestServer::freshDatabase()));
        conn.open();
        conn.startTransaction();
        exec(QStringLiteral("INSERT INTO ERRO_NFE (CODIGO, TEXTO) VALUES (1, 'desfeito')"));
        // The log is written while the row of ERRO_NFE is still uncommitted in the caller's
        // transaction. After the rollback that row is gone and the log row remains.
        TValidNf::GravaLogNFE(3, QStringLiteral("5"), QStringLiteral("1"), QString(), 0,
                              QStringLiteral("\"CON\" falha"), QStringLiteral("V"), 9, QString());
        conn.rollback();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ERRO_NFE")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT MSGNFE FROM LOGNFE")).toString(),
                 QStringLiteral("\"CON\" falha"));
        // The table is empty at this point, so the single text read back can come from no other
        // row. It also shows that the station's account can write to it.
        TValidNf::Grava_Erro_Nfe(204, QStringLiteral("Duplicidade"));
        QCOMPARE(scalar(QStringLiteral("SELECT TEXTO FROM ERRO_NFE")).toString(),
                 QStringLiteral("Duplicidade"));
    }

    // The demo company as shipped: its emitter passes, a customer with a CPF passes, the one with a CNPJ is
    // refused for an NFC-e.
    void empresaDemonstracao()
    {
        const QString arquivo = m_pasta.filePath(QStringLiteral("demo.fdb"));
        QProcess build;
        // The script builds a new database file from the schema and the demo data, in place of the
        // one opened by init(). The wait is limited to two minutes, and an exit code other than
        // zero stops the test before the file is used.
        build.start(QStringLiteral("bash"),
                    {QStringLiteral(VORN_DB_DIR "/build-db.sh"), arquivo,
                     QStringLiteral(VORN_DB_DIR "/schema.sql"), QStringLiteral(VORN_DB_DIR "/demo.sql")});
        QVERIFY(build.waitForFinished(120000));
        QCOMPARE(build.exitCode(), 0);
        TConnectionParams p;
        p.database = arquivo;
        dtmBrelvin().ConnBrelvin.configure(p);
        dtmBrelvin().ConnBrelvin.open();
        QString erro;
        QVERIFY2(TValidNf::CarregaEmitente(true, erro, tnNFCe), qPrintable(erro));
        QCOMPARE(componenteNFe().nota0().Emit.enderEmit.cMun, 3550308);
        QVERIFY2(TValidNf::CarregaDestinatario(2, tdCliente, true, erro, tnNFCe), qPrintable(erro));
        QCOMPARE(componenteNFe().nota0().Dest.CNPJCPF, QStringLiteral("38472615928"));
        // The anonymous consumer: a complete address, and a note that names no document.
        QVERIFY2(TValidNf::CarregaDestinatario(1, tdCliente, true, erro, tnNFCe), qPrintable(erro));
        QVERIFY(componenteNFe().nota0().Dest.CNPJCPF.isEmpty());
        QCOMPARE(componenteNFe().nota0().Dest.enderDest.cMun, 3550308);
        // Client 6 is the one with a CNPJ. The message is searched for inside the text and not
        // compared whole, because the heading with the client's code comes first.
        QVERIFY(!TValidNf::CarregaDestinatario(6, tdCliente, true, erro, tnNFCe));
        QVERIFY(erro.contains(QStringLiteral("Não Emite NFC-e para pessoa juridica (CNPJ)")));
        QCOMPARE(TValidNf::NomeProdutoNFe(101), QStringLiteral("FILE A PARMEGIANA"));
        QVERIFY(!TValidNf::Flag_Contigencia(QStringLiteral("65")));
        // No certificate is shipped: the configuration says so instead of going on without one.
        QVERIFY_THROWS_EXCEPTION(EAValidacException, TValidNf::Carregar_WebService(QStringLiteral("65")));
    }

    // ---- Upload

    void upload()
    {
        const QString arquivo = m_pasta.filePath(QStringLiteral("envio.xml"));
        criaArquivo(arquivo);
        QVERIFY(!TValidNf::UpNfe(arquivo)); // no address configured

        const QString recebido = m_pasta.filePath(QStringLiteral("recebido.txt"));
        QProcess servidor;
        // Passes the script's error output on to the test's own, so a Python failure can be read
        // in the log instead of appearing just as a timeout.
        servidor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The small server listens on a free port chosen by the system and prints its number,
        // flushed at once because the test waits for it. It saves the Content-Type and the body of
        // the last post, answers 200 for upnfe.php and 404 for other paths, and ends after exactly
        // two requests.
        servidor.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import http.server,sys\n"
                            "class H(http.server.BaseHTTPRequestHandler):\n"
                            "  def do_POST(self):\n"
                            "    n=int(self.headers['Content-Length'])\n"
                            "    open(sys.argv[1],'wb').write(self.headers['Content-Type'].encode()"
                            "+b'\\n'+self.rfile.read(n))\n"
                            "    self.send_response(200 if self.path.endswith('upnfe.php') else 404)\n"
                            "    self.end_headers(); self.wfile.write(b'ok')\n"
                            "  def log_message(self,*a): pass\n"
                            "s=http.server.HTTPServer(('127.0.0.1',0),H)\n"
                            "print(s.server_port,flush=True)\n"
                            "s.handle_request(); s.handle_request()\n"),
             recebido});
        // The port line is printed after the server is already listening, so once it arrives a
        // post cannot come too early.
        QVERIFY(servidor.waitForReadyRead(10000));
        const int porta = servidor.readLine().trimmed().toInt();
        QVERIFY(porta > 0);
        // The address goes into the ini while the test is running, so UpNfe has to read the
        // setting at the time of the call.
        writeIni(m_ini, QStringLiteral("[Fiscal]\nPastaErroNFe=%1\nUpNfeUrl=http://127.0.0.1:%2/upnfe.php\n")
                            .arg(pasta(QStringLiteral("erros")))
                            .arg(porta));
        // A file that does not exist must fail before anything is sent. If it did post, it would
        // use up one of the server's two requests, and the last upload below would find no server.
        QVERIFY(!TValidNf::UpNfe(m_pasta.filePath(QStringLiteral("nao-existe.xml"))));
        QVERIFY(TValidNf::UpNfe(arquivo));
        const QString corpo = lerArquivo(recebido);
        // The first line of the saved file is the Content-Type header, and the multipart body
        // follows it. The part must carry the field name arquivo and the bare file name, without
        // its folder.
        QVERIFY2(corpo.startsWith(QStringLiteral("multipart/form-data")), qPrintable(corpo));
        QVERIFY(corpo.contains(QStringLiteral("name=\"arquivo\"; filename=\"envio.xml\"")));
        QVERIFY(corpo.contains(QStringLiteral("Content-Type: application/octet-stream")));
        // An answer that is an HTTP error is a failed post.
        writeIni(m_ini, QStringLiteral("[Fiscal]\nPastaErroNFe=%1\nUpNfeUrl=http://127.0.0.1:%2/outra.php\n")
                            .arg(pasta(QStringLiteral("erros")))
                            .arg(porta));
        QVERIFY(!TValidNf::UpNfe(arquivo));
        // The server ends by itself after the second post, so a clean finish also proves that both
        // uploads really reached it.
        QVERIFY(servidor.waitForFinished(10000));
        // Restores the ini written by initTestCase(), without an address, so nothing that runs
        // afterwards tries to post to a server that is gone.
        writeIni(m_ini, QStringLiteral("[Fiscal]\nPastaErroNFe=%1\n").arg(pasta(QStringLiteral("erros"))));
    }
};

// The test class is declared in this .cpp file, so the moc output has to be included here too,
// after the class; without it the slots and the meta-object would not link.
QTEST_MAIN(TstFiscal)
#include "tst_fiscal.moc"
