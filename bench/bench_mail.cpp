// The A4 sale sheet of a 30-line sale laid out and written as PDF, and one message with a 200 KB attachment
// sent to a mail server on 127.0.0.1 (implicit TLS, login) started by the benchmark. Prints medians.
// Usage: bench_mail [template.fdb] [runs]
#include "benchsupport.h"
#include "smtpserver.h"
#include "testini.h"
#include "untEmail.h"
#include "untGlobais.h"
#include "untRelVendaLaser.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using Bench::exec;

// Seeds one sale with its lines and payment, then takes three series of timings: the sheet
// exported to a file, the sheet only prepared, and a message sent. Each series makes three more
// runs than asked for and drops the first three, so that one-time costs stay out of the medians.
// The sending part needs its steps in order: certificate, server, settings file, attachment, then
// the messages.
int main(int argc, char *argv[])
{
    Bench::offscreen();
    QApplication app(argc, argv);
    const int runs = Bench::intArg(argc, argv, 2, 30);
    QTemporaryDir dir;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, Bench::templatePath(argc, argv))) return 1;
    TConnection &conn = dm.ConnBrelvin;
    conn.startTransaction();
    exec(conn, QStringLiteral(
                   "UPDATE PARAMETR SET E_MAIL = 'empresa@restaurante.test', "
                   "MENSAGEM_RELATORIO_VENDA = 'Obrigado pela preferência. Volte sempre!' WHERE CODIGO = 1"));
    exec(conn, QStringLiteral("INSERT INTO TPMOEDAS (CODIGO, NOME) VALUES (1, 'DINHEIRO')"));
    // The total of 741 is the sum of the lines below: 30 lines of 2 x 12.35 = 24.70 each. The same
    // 741 is the value of the single payment, whose LANCTO matches the LANCTO_CTARECEBER of 1
    // given here. A change to the number or price of the lines has to be carried to all of these.
    exec(conn, QStringLiteral(
                   "INSERT INTO VENDAS (CODIGO, DT_EMISSAO, COD_CLIENTE, VLRTOT_PROD, VLRTOT_NOTA, "
                   "LANCTO_CTARECEBER, OBSERV_VENDA) VALUES (1, '2026-12-15', 1, 741, 741, 1, 'Mesa 10')"));
    for (int i = 1; i <= 30; ++i) {
        exec(conn, QStringLiteral(
                       "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA) VALUES (%1, 'PRODUTO %1', 'R%1')")
                       .arg(i));
        exec(conn, QStringLiteral(
                       "INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, UNIDADE, QUANTIDADE, "
                       "VLR_UNITARIO, VLR_TOTPRODUTO, TIPO_PRODUTO) VALUES (1, %1, %1, 'UN', 2, 12.35, 24.7, "
                       "'%2')")
                       .arg(i)
                       .arg(i % 5 ? QStringLiteral("P") : QStringLiteral("S")));
    }
    exec(conn,
         QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, MOEDA_APAGAR, STATUS) "
                        "VALUES (1, '01', '2026-12-15', 741, 1, 'PAGA')"));
    // Committed before the first timing, so writing the test data is not part of any measured run.
    conn.commit();

    // The sheet: queries, layout and the PDF file.
    std::vector<double> ficha;
    const QString pdf = dir.filePath(QStringLiteral("ficha.pdf"));
    for (int r = 0; r < runs + 3; ++r) {
        QString erro;
        const double ms = Bench::timeMs([&] {
            // The report is built and destroyed inside the timed call, so every run pays for a new
            // one instead of reusing what an earlier run loaded.
            TRel_Venda_laser rel(1);
            if (!rel.exportPdf(pdf, &erro)) std::fprintf(stderr, "%s\n", qPrintable(erro));
        });
        if (r >= 3) ficha.push_back(ms);
    }
    std::printf("A4 sale sheet, 30 lines, laid out and written as PDF: %s (target: median under 300 ms)\n",
                Bench::medianRange(ficha).c_str());
    // A separate series on new reports that stops after prepare; its median set against the one
    // above shows roughly what writing the PDF adds.
    std::vector<double> leitura;
    for (int r = 0; r < runs + 3; ++r) {
        const double ms = Bench::timeMs([] {
            TRel_Venda_laser rel(1);
            rel.prepare();
        });
        if (r >= 3) leitura.push_back(ms);
    }
    std::printf("  of which the queries and the layout: %s\n", Bench::medianRange(leitura).c_str());

    // One message with a 200 KB attachment through the local server.
    QString cert, chave, erro;
    if (!SmtpTestServer::criaCertificado(dir.path(), &cert, &chave, &erro)) {
        std::fprintf(stderr, "openssl: %s\n", qPrintable(erro));
        return 1;
    }
    // The server has to exist before the settings are written, because its port goes into them.
    // The same certificate is given to the server and, as CertificadoCA, to the mail settings.
    SmtpTestServer servidor(cert, chave, QStringLiteral("conta"), QStringLiteral("senha-da-bancada"));
    // Points the application path at the temporary directory, where Config.ini is written next;
    // the trailing slash is part of the value.
    Globais::sPathAplicacao = dir.path() + u'/';
    writeIni(dir.filePath(QStringLiteral("Config.ini")),
             QStringLiteral("[Email]\nFrom=vendas@restaurante.test\nHost=127.0.0.1\nPort=%1\nUserName=conta\n"
                            "Password=senha-da-bancada\nCertificadoCA=%2\n")
                 .arg(servidor.porta())
                 .arg(cert));
    const QString anexo = dir.filePath(QStringLiteral("anexo.pdf"));
    {
        QFile f(anexo);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        // The buffer starts uninitialized, which is fine because the loop assigns each of its
        // 204,800 bytes. The values follow from the index alone, so every execution sends the same
        // content: bytes 0, 1 and 2 are 0, 131 and 6 (262 & 0xFF).
        QByteArray b(200 * 1024, Qt::Uninitialized);
        for (int i = 0; i < b.size(); ++i)
            b[i] = char((i * 131 + i / 7) & 0xFF);
        // The file is closed when f leaves this block, so the whole attachment is on disk before
        // the first message reads it.
        f.write(b);
    }
    std::vector<double> envio;
    for (int r = 0; r < runs + 3; ++r) {
        bool ok = false;
        const double ms = Bench::timeMs([&] {
            TEmail email;
            ok = email.SendEmailMeu({}, {}, QStringLiteral("cliente@cliente.test"), {}, {},
                                    QStringLiteral("Venda"), QStringLiteral("Segue em anexo"), anexo);
        });
        // Checked outside the timed call. A failed send ends the benchmark, so the time of a
        // message that was not sent never enters the median.
        if (!ok) {
            std::fprintf(stderr, "not sent: %s\n", qPrintable(sErroEmail));
            return 1;
        }
        if (r >= 3) envio.push_back(ms);
    }
    std::printf(
        "One message with a 200 KB attachment to the local server: %s (target: median under 500 ms)\n",
        Bench::medianRange(envio).c_str());
    return 0;
}
