/*
 * Runs the text, number, date, file and dialog helpers of the library under Qt Test and compares
 * their results with fixed expectations. Where a slot has a companion ending in _data, that
 * companion fills a table and Qt Test calls the slot again for each row, which it reads with
 * QFETCH. The test object holds no fields; what the tests share lies outside it, namely the ini
 * file beside the executable and the process's current directory. The tests that launch programs
 * write small shell scripts into a temporary directory and then read what those scripts left
 * behind. The dialog tests drive the window first by direct calls and then by key presses inside
 * its modal loop.
 */
#include "Lib.h"
#include "fiscalwindows.h"
#include "recordingdialogs.h"
#include "testini.h"
#include "untJustificativa.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Builds the path of the ini beside the running test binary. completeBaseName drops only the last
// suffix, so a binary named a.b.exe gives a.b.ini. It needs the application object to exist
// already, which QTEST_MAIN sees to.
QString iniDoTeste()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}

// Writes an executable shell script; answers its path.
QString script(const QTemporaryDir &dir, const QString &name, const QString &body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    // Closing flushes the buffered text, so the script is complete on disk before a caller runs
    // it.
    f.close();
    // A new file is not created executable; without the owner's execute bit the script could not
    // be started as a program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Decodes the whole file as UTF-8 and keeps line ends as they are. A file that cannot be opened
// reads as an empty string, which shows up in the callers as a failed comparison.
QString lerArquivo(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Qt Test finds the private slots by name through the meta-object, so renaming a slot means
// renaming its _data companion too. Because the Q_OBJECT class lives in a .cpp file, the generated
// .moc has to be included at the end of it.
class TstLibTexto : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, ahead of the other slots, so the registration is in place
    // before a test opens a window.
    void initTestCase() { registerFiscalWindows(); }

    void limpaTexto_data();
    void limpaTexto();
    void limpaTextoLongo();
    void strDefEAddBar_data();
    void strDefEAddBar();

    void formataCep_data();
    void formataCep();
    void formataCNPJCPF_data();
    void formataCNPJCPF();
    void formataChaveNfe();
    void formataFone_data();
    void formataFone();

    void validaCPF_data();
    void validaCPF();
    void validaCGC_data();
    void validaCGC();
    void digitoVerificadorNaoNumerico_data();
    void digitoVerificadorNaoNumerico();
    void validaEAN_data();
    void validaEAN();
    void testaData_data();
    void testaData();

    void tamanhoArquivo();
    void executaeEspera();
    void compactaArquivo();

    void justificativaContaEExigeQuinzeCaracteres();
    void inputTexto_data();
    void inputTexto();
};

// The rows pin four effects together: mapped accents lose their mark, unsupported characters
// vanish without leaving a space, letters become upper case, and the result is cut to the limit
// and trimmed.
void TstLibTexto::limpaTexto_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("tamanho");
    QTest::addColumn<QString>("esperado");

    // Only the ampersand goes; the blanks on both sides of it stay, which is why two spaces remain
    // in the result.
    QTest::newRow("symbols removed, double space kept") << "Pão & Açúcar - Loja 2." << 1000 << "PAO  ACUCAR - LOJA 2";
    QTest::newRow("cut then trimmed") << "São Paulo" << 6 << "SAO PA";
    // The lower-case â is dropped rather than turned into A, unlike ê and ô, which the next row
    // maps to E and O.
    QTest::newRow("circumflex a has no replacement") << "Câmara" << 100 << "CMARA";
    QTest::newRow("every accent of the table, lower")
        << "àãá ç éêè íìî ôóõò üúù" << 100 << "AAA C EEE III OOOO UUU";
    QTest::newRow("every accent of the table, upper")
        << "ÀÃÁ Ç ÉÊÈ ÍÌÎ ÔÓÕÒ ÜÚÙ" << 100 << "AAA C EEE III OOOO UUU";
    QTest::newRow("letters without a replacement") << "âÂûÛñÑäëïöÿ X" << 100 << "X";
    QTest::newRow("kept punctuation") << "a,b-c_d+e=f?g/h(i)j[k]l" << 100 << "A,B-C_D+E=F?G/H(I)J[K]L";
    QTest::newRow("removed punctuation") << "a.b:c;d&e@f*g%h'i\"j!k#l$m" << 100 << "ABCDEFGHIJKLM";
    // Removed line breaks and tabs join their neighbours: the 1 meets the following "linha"
    // directly.
    QTest::newRow("line breaks and tabs go") << "linha 1\r\nlinha\t2" << 100 << "LINHA 1LINHA2";
    QTest::newRow("spaces around are trimmed") << "   rua   " << 100 << "RUA";
    // Shows that trimming also happens after the cut: three characters of "ab cd" are "ab " and
    // the trailing blank then goes, leaving two.
    QTest::newRow("cut lands on a space") << "ab cd" << 3 << "AB";
    QTest::newRow("empty") << "" << 10 << "";
    QTest::newRow("only symbols") << "...&&&" << 10 << "";
    QTest::newRow("limit 0") << "abc" << 0 << "";
    QTest::newRow("negative limit") << "abc" << -5 << "";
    // The accent here is a separate code point after a plain e, so the letter survives and only
    // the mark is dropped.
    QTest::newRow("combining accent") << QStringLiteral("Jose\u0301") << 10 << "JOSE";
    // The emoji takes two UTF-16 units in a QString; both must go, while the blanks around it
    // stay.
    QTest::newRow("emoji") << QStringLiteral("caf\u00e9 \U0001F600 bom") << 20 << "CAFE  BOM";
    QTest::newRow("digits stay") << "Nº 123/45" << 20 << "N 123/45";
}

void TstLibTexto::limpaTexto()
{
    QFETCH(QString, texto);
    QFETCH(int, tamanho);
    QFETCH(QString, esperado);
    QCOMPARE(TValidStr::LimpaTexto(texto, tamanho), esperado);
}

void TstLibTexto::limpaTextoLongo()
{
    // An accent near the start of a long text: replaced, and nothing after it lost.
    const QString resto = QString(297, u'b');
    // The input is 3 + 297 = 300 characters, well under the limit of 1000, so the full text must
    // come back.
    QCOMPARE(TValidStr::LimpaTexto(QStringLiteral("aé ") + resto, 1000), QStringLiteral("AE ") + resto.toUpper());
    // With a limit of 120 the cut falls inside the run of b, so trimming cannot shorten the result
    // further.
    QCOMPARE(TValidStr::LimpaTexto(QStringLiteral("aé ") + resto, 120).size(), 120);
}

// One input feeds two helpers. StrDef falls back to the default for blank text as well as for
// empty text. AddBar adds a closing separator only when there is none, and blank text stays
// without one.
void TstLibTexto::strDefEAddBar_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("strDef");
    QTest::addColumn<QString>("addBar");

    QTest::newRow("windows path") << "C:\\dados" << "C:\\dados" << "C:\\dados\\";
    QTest::newRow("ends in backslash") << "C:\\dados\\" << "C:\\dados\\" << "C:\\dados\\";
    QTest::newRow("unix path") << "/srv/nfe" << "/srv/nfe" << "/srv/nfe/";
    QTest::newRow("ends in slash") << "/srv/nfe/" << "/srv/nfe/" << "/srv/nfe/";
    // A name with no separator in it gets a backslash, whereas the Unix path above gets a forward
    // slash.
    QTest::newRow("plain name") << "NFe" << "NFe" << "NFe\\";
    QTest::newRow("spaces only") << "   " << "padrao" << "";
    QTest::newRow("empty") << "" << "padrao" << "";
}

void TstLibTexto::strDefEAddBar()
{
    QFETCH(QString, texto);
    QFETCH(QString, strDef);
    QFETCH(QString, addBar);
    QCOMPARE(TValidStr::StrDef(texto, QStringLiteral("padrao")), strDef);
    QCOMPARE(TValidStr::AddBar(texto), addBar);
}

// Eight digits are regrouped as five and three after punctuation is dropped: "78.000-000" becomes
// 78000000 and then "78000-000". With another count of digits the input comes back as it was.
void TstLibTexto::formataCep_data()
{
    QTest::addColumn<QString>("cep");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("punctuated") << "78.000-000" << "78000-000";
    QTest::newRow("digits") << "01310100" << "01310-100";
    QTest::newRow("seven digits unchanged") << "7800000" << "7800000";
    QTest::newRow("nine digits unchanged") << "780000001" << "780000001";
    QTest::newRow("letters unchanged") << "abc" << "abc";
    QTest::newRow("empty") << "" << "";
}

void TstLibTexto::formataCep()
{
    QFETCH(QString, cep);
    QFETCH(QString, esperado);
    QCOMPARE(TValidStr::FormataCep(cep), esperado);
}

// The count of digits picks the layout: 11 gives the CPF form and 14 the CNPJ form, whatever
// separators came in.
void TstLibTexto::formataCNPJCPF_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("cpf") << "12345678901" << "123.456.789-01";
    QTest::newRow("cpf punctuated again") << "529.982.247-25" << "529.982.247-25";
    QTest::newRow("cnpj") << "11222333000181" << "11.222.333/0001-81";
    QTest::newRow("cnpj with junk") << "11 222 333 0001 81" << "11.222.333/0001-81";
    // For a count that fits neither layout the original text returns with its punctuation, not the
    // stripped digits.
    QTest::newRow("13 digits unchanged") << "11.222.333/0001-8" << "11.222.333/0001-8";
    QTest::newRow("12 digits unchanged") << "123456789012" << "123456789012";
    QTest::newRow("empty") << "" << "";
}

void TstLibTexto::formataCNPJCPF()
{
    QFETCH(QString, doc);
    QFETCH(QString, esperado);
    QCOMPARE(TValidStr::FormataCNPJCPF(doc), esperado);
}

// The 44 digits split into eleven groups of four. A shorter text leaves a short last group with no
// blank after it, as in "1234 56".
void TstLibTexto::formataChaveNfe()
{
    const QString chave = QStringLiteral("35240611222333000181650010000001231000001234");
    QCOMPARE(TValidStr::FormataChaveNfe(chave),
             QStringLiteral("3524 0611 2223 3300 0181 6500 1000 0001 2310 0000 1234"));
    QCOMPARE(TValidStr::FormataChaveNfe(QString()), QString());
    QCOMPARE(TValidStr::FormataChaveNfe(QStringLiteral("123456")), QStringLiteral("1234 56"));
}

// The layout depends on how many digits remain once other characters are dropped. Short numbers
// are filled with zeros on the left up to ten: 3333444 becomes 0003333444, which prints as
// "(00)0333-3444".
void TstLibTexto::formataFone_data()
{
    QTest::addColumn<QString>("fone");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("empty") << "" << "";
    // Text without digits gives an empty result, while "000" in the next row counts as a number
    // and is padded.
    QTest::newRow("no digits") << "sem fone" << "";
    QTest::newRow("zeros only") << "000" << "(00)0000-0000";
    QTest::newRow("1 digit") << "5" << "(00)0000-0005";
    QTest::newRow("4 digits") << "1234" << "(00)0000-1234";
    QTest::newRow("7 digits") << "3333444" << "(00)0333-3444";
    // Eight digits are taken as a number without an area code, so two blanks hold its place
    // instead of zeros.
    QTest::newRow("8 digits") << "3333-4444" << "(  )3333-4444";
    QTest::newRow("9 digits, mobile") << "98888-7777" << "(  )98888-7777";
    // Nine digits can go two ways. 988887777 above is kept whole as a mobile number, while this
    // one is padded to 0113333444 and split as 01, 1333 and 3444.
    QTest::newRow("9 digits, area code in front") << "113333444" << "(01)1333-3444";
    QTest::newRow("10 digits") << "(11) 3333-4444" << "(11)3333-4444";
    QTest::newRow("11 digits") << "11 98888-7777" << "(11)98888-7777";
    // The leading zero is dropped first, which leaves ten digits and therefore the 4-4 split
    // instead of the 5-4 split that eleven digits otherwise get.
    QTest::newRow("11 digits with trunk zero") << "011 3333-4444" << "(11)3333-4444";
    QTest::newRow("12 digits") << "551133334444" << "(5511)3333-4444";
    QTest::newRow("13 digits") << "5511988887777" << "(5511)98888-7777";
    QTest::newRow("14 digits") << "55119888877770" << "(51)19888-8777";
    QTest::newRow("toll free") << "0800 123 4567" << "0800-123-4567";
    // The 0800 prefix is completed from "800", and the two groups after it stay empty, so only
    // their dashes appear.
    QTest::newRow("toll free short") << "800" << "0800--";
    QTest::newRow("30 digits") << QString(30, u'9') << "(99)99999-9999";
}

void TstLibTexto::formataFone()
{
    QFETCH(QString, fone);
    QFETCH(QString, esperado);
    QCOMPARE(TValidStr::FormataFone(fone), esperado);
}

// An empty document counts as valid, but a non-empty one must be exactly eleven bare digits. For
// 529982247 the weights 10 down to 2 sum to 295; 295 mod 11 is 9, and 11 - 9 gives the first check
// digit 2. With that digit included, the weights 11 down to 2 sum to 347, remainder 6, giving 5.
void TstLibTexto::validaCPF_data()
{
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<bool>("valido");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("valid 1") << "52998224725" << true;
    QTest::newRow("valid 2") << "11144477735" << true;
    // The second weighted sum is 287, and 287 mod 11 is 1. A remainder below 2 gives check digit
    // 0, since 11 - 1 would be the two-digit number 10.
    QTest::newRow("valid, remainder below 2") << "93541134780" << true;
    QTest::newRow("valid, both digits 0") << "98765432100" << true;
    QTest::newRow("repeated digit not rejected") << "11111111111" << true;
    QTest::newRow("first digit wrong") << "52998224715" << false;
    QTest::newRow("second digit wrong") << "52998224726" << false;
    QTest::newRow("10 digits") << "1234567890" << false;
    QTest::newRow("12 digits") << "529982247250" << false;
    QTest::newRow("punctuated") << "529.982.247-25" << false;
    // A letter among the first nine characters gives false, whereas a non-digit in a check
    // position raises an exception, as digitoVerificadorNaoNumerico expects.
    QTest::newRow("letter in the body") << "5299822A725" << false;
}

void TstLibTexto::validaCPF()
{
    QFETCH(QString, cpf);
    QFETCH(bool, valido);
    QCOMPARE(TValidBol::ValidaCPF(cpf), valido);
}

// Empty counts as valid here too. For 112223330001 the weights 5 to 2 and then 9 to 2 sum to 102,
// remainder 3, so the first check digit is 8; the second sum is 120, remainder 10, so the second
// is 1.
void TstLibTexto::validaCGC_data()
{
    QTest::addColumn<QString>("cnpj");
    QTest::addColumn<bool>("valido");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("valid 1") << "11222333000181" << true;
    QTest::newRow("valid 2") << "60531643000193" << true;
    QTest::newRow("valid 3") << "04530000000154" << true;
    QTest::newRow("first digit wrong") << "11222333000191" << false;
    QTest::newRow("second digit wrong") << "11222333000182" << false;
    QTest::newRow("13 digits") << "1122233300018" << false;
    QTest::newRow("punctuated") << "11.222.333/0001-81" << false;
    QTest::newRow("cpf length") << "52998224725" << false;
}

void TstLibTexto::validaCGC()
{
    QFETCH(QString, cnpj);
    QFETCH(bool, valido);
    QCOMPARE(TValidBol::ValidaCGC(cnpj), valido);
}

// The characters before the bad one are correct in these rows, so the check reaches the position
// under test. In the second row the first check digit 2 is right and the blank after it is what
// fails.
void TstLibTexto::digitoVerificadorNaoNumerico_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<bool>("cnpj");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("cpf, first check digit") << "529982247X5" << false << "'X' não é um valor inteiro válido";
    QTest::newRow("cpf, second check digit") << "5299822472 " << false << "' ' não é um valor inteiro válido";
    QTest::newRow("cnpj") << "1122233300018-" << true << "'-' não é um valor inteiro válido";
}

void TstLibTexto::digitoVerificadorNaoNumerico()
{
    QFETCH(QString, doc);
    QFETCH(bool, cnpj);
    QFETCH(QString, mensagem);
    try {
        cnpj ? TValidBol::ValidaCGC(doc) : TValidBol::ValidaCPF(doc);
        // Reached only if no exception came; a plain true or false is a failure for these inputs.
        QFAIL("a non-digit check digit was accepted");
    } catch (const EAValidacException &e) {
        QCOMPARE(e.message(), mensagem);
    }
}

// The accepted lengths here are 8, 12, 13 and 14 digits. For 7891000315507 the first twelve
// digits, weighted 1 and 3 in turn, sum to 73, and 7 brings that to 80. Unlike the CPF and CNPJ
// checks, empty text is invalid.
void TstLibTexto::validaEAN_data()
{
    QTest::addColumn<QString>("ean");
    QTest::addColumn<bool>("valido");
    QTest::newRow("ean-13") << "7891000315507" << true;
    QTest::newRow("ean-13 wrong") << "7891000315508" << false;
    QTest::newRow("ean-8") << "12345670" << true;
    QTest::newRow("upc-a") << "042100005264" << true;
    // The same number with a 1 in front: that digit weighs 3, the sum rises from 73 to 76, and the
    // check digit becomes 4.
    QTest::newRow("gtin-14") << "17891000315504" << true;
    QTest::newRow("blanks around") << " 7891000315507 " << true;
    QTest::newRow("11 digits") << "97803064063" << false;
    QTest::newRow("letter") << "789100031550A" << false;
    QTest::newRow("empty") << "" << false;
}

void TstLibTexto::validaEAN()
{
    QFETCH(QString, ean);
    QFETCH(bool, valido);
    QCOMPARE(TValidBol::ValidaEAN(ean), valido);
}

// Dates are read as day, month, year. Slashes are dropped, and six or eight digits must remain
// that name a real calendar day.
void TstLibTexto::testaData_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("valida");
    QTest::newRow("29/02/2023 does not exist") << "290223" << false;
    QTest::newRow("29/02/2024") << "29/02/2024" << true;
    // Without its slashes this is "1224", too short to tell day, month and year apart.
    QTest::newRow("length 4") << "1/2/24" << false;
    QTest::newRow("six digits") << "150624" << true;
    QTest::newRow("eight digits") << "15062024" << true;
    QTest::newRow("31 February") << "31/02/2024" << false;
    QTest::newRow("day 0") << "00/01/2024" << false;
    QTest::newRow("month 13") << "01/13/2024" << false;
    QTest::newRow("year 0") << "01/01/0000" << false;
    QTest::newRow("letters") << "ab/cd/efgh" << false;
    // Eight characters are left once the slashes go, so the length alone would accept this row and
    // the signed one below; the characters themselves must be digits.
    QTest::newRow("blank inside") << " 1/01/2024" << false;
    QTest::newRow("sign inside") << "+1/01/2024" << false;
    QTest::newRow("dashes are not separators") << "01-01-2024" << false;
    QTest::newRow("empty") << "" << false;
    // A century year is a leap year only when 400 divides it, which holds for 2000.
    QTest::newRow("century year") << "29/02/2000" << true;
}

void TstLibTexto::testaData()
{
    QFETCH(QString, data);
    QFETCH(bool, valida);
    QCOMPARE(TValidBol::TestaData(data), valida);
}

void TstLibTexto::tamanhoArquivo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    // The size is read through the path, so the buffered bytes must reach the disk first.
    f.close();
    QCOMPARE(TauxNumero::TamanhoArquivo(path), qint64(1234));

    const QString falta = dir.filePath(QStringLiteral("falta.zip"));
    try {
        TauxNumero::TamanhoArquivo(falta);
        QFAIL("a missing file has a size");
    } catch (const EAValidacException &e) {
        // Only the start of the message is compared, so the wording after the quoted path is left
        // open.
        QVERIFY2(e.message().startsWith(QStringLiteral("Não foi possível abrir o arquivo \"") + falta + u'"'),
                 qPrintable(e.message()));
    }
}

void TstLibTexto::executaeEspera()
{
    QTemporaryDir dir;
    const QString saida = dir.filePath(QStringLiteral("saida.txt"));
    // The script sleeps a little before it writes: returning before it ends would find no file.
    const QString prog = script(dir, QStringLiteral("prog.sh"),
                                QStringLiteral("sleep 0.3\npwd > \"%1\"\nfor a in \"$@\"; do echo \"[$a]\" >> \"%1\"; done")
                                    .arg(saida));
    // Moves the test away from the script's directory, so the path printed by pwd shows that the
    // program was run in its own folder and did not inherit this one.
    QDir::setCurrent(QDir::tempPath());
    QVERIFY(TValidBol::ExecutaeEspera(prog, {QStringLiteral("a b"), QStringLiteral("$(rm -rf x); ;")}, 0));
    // Each argument must arrive whole and untouched: "a b" stays one argument, and the text with
    // $( ) and semicolons is printed literally, so no shell may interpret it. The canonical path
    // resolves symbolic links in the temporary directory.
    const QString esperado = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("\n[a b]\n[$(rm -rf x); ;]\n");
    QCOMPARE(lerArquivo(saida), esperado);

    // A program that cannot be started is reported as false, not as an exception.
    QVERIFY(!TValidBol::ExecutaeEspera(dir.filePath(QStringLiteral("nao-existe")), {}, 0));
}

void TstLibTexto::compactaArquivo()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("args.txt"));
    // Stands in for the 7-Zip command line: checks what it was given and writes an "archive" of the size asked.
    const QString fake = script(dir, QStringLiteral("fake7z"),
                                QStringLiteral("for a in \"$@\"; do echo \"[$a]\" >> \"%1\"; done\n"
                                               "head -c \"$(cat \"$4\")\" /dev/zero > \"$3\"")
                                    .arg(log));
    writeIni(iniDoTeste(), QStringLiteral("[Programas]\n7Zip=%1\n").arg(fake));
    struct RemoveIni
    {
        // Runs on early returns from a failed check as well, so the ini with the fake program does
        // not outlive this test.
        ~RemoveIni() { QFile::remove(iniDoTeste()); }
    } removeIni;

    const QString origem = dir.filePath(QStringLiteral("nota com espaço.xml"));
    const QString destino = dir.filePath(QStringLiteral("saida final.zip"));
    // Opening for writing empties the file, so a second call replaces the number; the QFile closes
    // and flushes when the lambda ends.
    auto escreve = [&origem](const char *n) {
        QFile f(origem);
        f.open(QIODevice::WriteOnly);
        f.write(n);
    };

    // 26 bytes is accepted and 25, further down, is refused, which pins the smallest archive size
    // that counts as success.
    escreve("26");
    QVERIFY(TValidBol::CompactaArquivo(origem, destino));
    // Has to come before the second run, because the script appends to the log. The spaces in both
    // paths show that each is passed as a single argument.
    QCOMPARE(lerArquivo(log), QStringLiteral("[a]\n[-tZip]\n[%1]\n[%2]\n").arg(destino, origem));

    escreve("25");
    QVERIFY(!TValidBol::CompactaArquivo(origem, destino));

    // No archive at all: the size lookup fails and says so.
    QFile::remove(destino);
    // The new setting must take effect within the same process; if the fake were still used, it
    // would write the archive again.
    writeIni(iniDoTeste(), QStringLiteral("[Programas]\n7Zip=%1\n").arg(dir.filePath(QStringLiteral("nao-existe"))));
    QVERIFY_THROWS_EXCEPTION(EAValidacException, TValidBol::CompactaArquivo(origem, destino));
}

void TstLibTexto::justificativaContaEExigeQuinzeCaracteres()
{
    // Collects the messages raised during this test, so their text, kind and number can be checked
    // without a person closing them.
    ScopedRecordingDialogs rec;
    TFrmJustificativa frm;
    frm.setTitulo(QStringLiteral("Digite a Justificativa para o CANCELAMENTO"));
    QCOMPARE(frm.windowTitle(), QStringLiteral("Digite a Justificativa para o CANCELAMENTO"));
    QCOMPARE(frm.LbTitulo->text(), frm.windowTitle());
    QCOMPARE(frm.LbContador->text(), QStringLiteral("000"));

    frm.MmJustificativa->setPlainText(QStringLiteral("  cliente desistiu  "));
    // The counter leaves out the outer blanks: "cliente desistiu" is 7 + 1 + 8 = 16, shown with
    // three digits.
    QCOMPARE(frm.LbContador->text(), QStringLiteral("016"));

    // 14 characters once cleaned: refused.
    frm.MmJustificativa->setPlainText(QStringLiteral("erro na nota.."));
    frm.btnOKClick();
    QCOMPARE(rec->texts(), QStringList{QStringLiteral("O texto deve conter no mínimo 15 caracteres")});
    QCOMPARE(rec->shown.last().kind, RecordingDialogs::Error);
    // Rejected is also the result a new dialog starts with, so this shows that the click did not
    // accept the window.
    QCOMPARE(frm.result(), int(QDialog::Rejected));

    frm.MmJustificativa->setPlainText(QStringLiteral("erro na nota 1"));
    QCOMPARE(frm.LbContador->text(), QStringLiteral("014"));
    frm.btnOKClick();
    QCOMPARE(rec->shown.size(), 2);

    // One character more than the refused 14 reaches the minimum of 15. The message count stays at
    // 2, the dialog is accepted, and the output text is in upper case.
    frm.MmJustificativa->setPlainText(QStringLiteral("erro na nota 12"));
    frm.btnOKClick();
    QCOMPARE(rec->shown.size(), 2);
    QCOMPARE(frm.result(), int(QDialog::Accepted));
    QCOMPARE(frm.TextoSaida, QStringLiteral("ERRO NA NOTA 12"));
}

void TstLibTexto::inputTexto_data()
{
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<int>("tecla");
    QTest::addColumn<bool>("aceito");
    QTest::addColumn<QString>("retorno");
    // The typed sentence has 21 characters, above the minimum, so F4 can accept it.
    QTest::newRow("F4 with 15 characters") << "Nota emitida com erro" << int(Qt::Key_F4) << true
                                           << "NOTA EMITIDA COM ERRO";
    QTest::newRow("F1 cancels") << "Nota emitida com erro" << int(Qt::Key_F1) << false << "";
}

void TstLibTexto::inputTexto()
{
    QFETCH(QString, digitado);
    QFETCH(int, tecla);
    QFETCH(bool, aceito);
    QFETCH(QString, retorno);

    bool visto = false;
    // Scheduled before InputTexto, which blocks until the window closes; the timer fires inside
    // that modal loop and plays the user's part.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qApp->activeModalWidget());
        auto *frm = qobject_cast<TFrmJustificativa *>(qApp->activeModalWidget());
        QVERIFY(frm);
        // A failed check leaves the lambda early: the window must not stay open and hang the test.
        const auto fecha = qScopeGuard([frm] {
            if (frm->isVisible())
                frm->reject();
        });
        visto = true;
        QCOMPARE(frm->LbTitulo->text(), QStringLiteral("Motivo"));
        frm->activateWindow();
        // Keyboard focus, and with it focusWidget, follows the active window, so the key presses
        // wait until it is active.
        QVERIFY(QTest::qWaitForWindowActive(frm));
        frm->MmJustificativa->setFocus();
        QTest::keyClicks(frm->MmJustificativa, digitado);
        // Enter moves on instead of breaking the line; Esc comes back instead of closing.
        QTest::keyClick(frm->MmJustificativa, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), frm->btnOK);
        QTest::keyClick(frm->btnOK, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), frm->MmJustificativa);
        // Confirms that Enter added no line break and Esc erased nothing.
        QCOMPARE(frm->MmJustificativa->toPlainText(), digitado);
        // F4 or F1 closes the window, which lets the blocked InputTexto call return.
        QTest::keyClick(frm->MmJustificativa, static_cast<Qt::Key>(tecla));
    });
    // Starts non-empty so that the cancel row proves the caller's text is cleared rather than left
    // alone.
    QString texto = QStringLiteral("old");
    QCOMPARE(TValidBol::InputTexto(QStringLiteral("Motivo"), texto), aceito);
    // A failed check inside the lambda only leaves the lambda, so this flag confirms that the
    // expected window was really found.
    QVERIFY(visto);
    QCOMPARE(texto, retorno);
}

// With the widgets module in use, this creates a QApplication, which the dialogs need, before
// running the slots.
QTEST_MAIN(TstLibTexto)
#include "tst_lib_texto.moc"
