// The partial receipt of an open delivery: what the customer is to pay so far, printed on the receipt printer
// before the delivery leaves.
#include "untFinalizarMesa.h"

#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "receiptprinter.h"
#include "untdtmBrelvin.h"

#include <QLabel>
#include <QLineEdit>

// Joins three sources: the delivery and its lines as MESA2 and MESA_ITEM2 hold them, the amounts
// Totaliza leaves in Valores, and the payments still in cdsRecTemp. IMPRIMIR_TICKET calls it
// inside a transaction of its own and shows the EAValidacException thrown when the delivery is
// gone.
CupomVenda::TDados TfrmFinalizarMesa::DadosTicket()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    CupomVenda::TDados d;
    d.bParcial = true;
    // One commit for all the reads rather than one per statement.
    TTransaction leitura(conn);

    TQuery QryImprimir(conn);
    QryImprimir.add(QStringLiteral("SELECT"));
    QryImprimir.add(QStringLiteral("v.CODIGO,v.CLIENTE,v.GARCOM,v.OBSERVACAO,v.VLR_TOTAL,v.HORA_INICIO,"));
    QryImprimir.add(QStringLiteral("vd.NOME As NOMEVEND,"));
    QryImprimir.add(QStringLiteral("cl.NOME As NOMECLIE,cl.ENDERECO,cl.BAIRRO,cl.CEP,cl.FONE,cl.CIDADE_ASMAT,"
                                   "cl.VALE_TROCO,cl.UF,cl.CIDADE,"));
    QryImprimir.add(QStringLiteral("ci.UF,ci.NOME As CIDADE"));
    QryImprimir.add(QStringLiteral("FROM MESA2 v"));
    // Left joins keep the delivery's row when its waiter, customer or city has no record. With
    // inner joins such a delivery would come back empty, which the check after the query takes for
    // one that is no longer open.
    QryImprimir.add(QStringLiteral("Left Join ACADVEND vd On vd.CODIGO = v.GARCOM"));
    QryImprimir.add(QStringLiteral("Left Join ACADCLIE cl On cl.CODIGO = v.CLIENTE"));
    QryImprimir.add(QStringLiteral("Left Join CIDADE ci On ci.CODIGO = cl.CIDADE_ASMAT"));
    QryImprimir.add(QStringLiteral("Where v.CODIGO=:CODIG"));
    QryImprimir.setParam(QStringLiteral("CODIG"), iNrMesa);
    QryImprimir.open();
    // Recorded or cancelled on another workstation since the bill was shown.
    if (QryImprimir.isEmpty())
        throw EAValidacException(QStringLiteral("A entrega %1 não está mais aberta.").arg(iNrMesa));
    const auto f = [&QryImprimir](const char *nome) { return QryImprimir.field(QString::fromLatin1(nome)); };

    d.Empresa = CupomVenda::LeEmpresa(conn);
    d.iCodigo = iNrMesa;
    d.dData = appClock().today();
    d.iCodCliente = f("CLIENTE").asInteger();
    d.sNomeCliente = f("NOMECLIE").asString();
    d.rValeTroco = f("VALE_TROCO").asFloat();
    d.iVendedor = f("GARCOM").asInteger();
    d.sNomeVend = f("NOMEVEND").asString();
    d.sHora = f("HORA_INICIO").asDateTime().toString(QStringLiteral("HH:mm"));

    TQuery itens(conn);
    itens.add(QStringLiteral("SELECT"));
    itens.add(QStringLiteral("vi.CODIGO_MESA,vi.SEQ_PRODUTO,vi.COD_PRODUTO,vi.QUANTIDADE,vi.VLR_UNITARIO,"));
    itens.add(QStringLiteral("vi.VLR_TOTAL,"));
    itens.add(QStringLiteral("p.NOME,p.UNIDADE"));
    itens.add(QStringLiteral("FROM MESA_ITEM2 vi"));
    itens.add(QStringLiteral("Left Join ACADPROD p On p.CODIGO = vi.COD_PRODUTO"));
    itens.add(QStringLiteral("Where vi.CODIGO_MESA=:CODVENDA"));
    // The lines in the order they were taken.
    itens.add(QStringLiteral("Order By vi.SEQ_PRODUTO"));
    itens.setParam(QStringLiteral("CODVENDA"), iNrMesa);
    for (itens.open(); !itens.eof(); itens.next()) {
        const auto i = [&itens](const char *nome) { return itens.field(QString::fromLatin1(nome)); };
        d.Itens << CupomVenda::TItem{i("COD_PRODUTO").asInteger(),
                                     i("NOME").asString(),
                                     i("QUANTIDADE").asFloat(),
                                     i("UNIDADE").asString(),
                                     i("VLR_UNITARIO").asFloat(),
                                     i("VLR_TOTAL").asFloat(),
                                     0.0};
    }

    // Has to come before the next lines, which take the discount and the charges from Valores;
    // without it they could print amounts older than what the window shows.
    Totaliza();
    d.rDesconto = Valores.rVlDescTot;
    // The three charges go to the receipt as one amount: a service of 5,00 and a delivery fee of
    // 8,00 with no cover print as 13,00.
    d.rAcrescimo = Valores.rVlTaxa + Valores.rVlTaxaEnt + Valores.rVlTotCouver;
    // What was handed over: the instalments keep the bill's part, the change they gave back is on top.
    d.rVlrPago = VlrPago() + Troco();

    TQuery moeda(conn);
    moeda.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME AS NOMEMOEDA"));
    moeda.add(QStringLiteral("FROM TPMOEDAS")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
    // The same query is opened again for each payment with another code. A type missing from
    // TPMOEDAS leaves its name blank and the payment still goes on the receipt with its value.
    for (int r = 0; r < cdsRecTemp.recordCount(); ++r) {
        const auto campo = [&](const char *nome) { return cdsRecTemp.value(r, QString::fromLatin1(nome)); };
        moeda.setParam(QStringLiteral("CODIG"), campo("MOEDA").toInt());
        moeda.open();
        d.Parcelas << CupomVenda::TParcela{
            moeda.isEmpty() ? QString() : moeda.field(QStringLiteral("NOMEMOEDA")).asString(),
            campo("VALOR").toDouble(), campo("DT_VENCTO").toDate(), campo("STATUS").toString()};
    }

    d.Entrega.sCodigo = edtCodClie->text();
    d.Entrega.sNome = lblNomeCliente->text();
    TQuery endereco(conn);
    endereco.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,ENDERECO,BAIRRO,CEP,UF,FONE,CIDADE"));
    endereco.add(QStringLiteral("FROM ACADCLIE")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
    // A code that is empty or not a number becomes 0 in toInt, so the query then looks for
    // customer 0 instead of failing.
    endereco.setParam(QStringLiteral("CODIG"), edtCodClie->text().trimmed().toInt());
    endereco.open();
    // With no such customer the address fields keep their initial values; the code and name set
    // above come from the window and are there either way.
    if (!endereco.isEmpty()) {
        const auto e = [&endereco](const char *nome) {
            return endereco.field(QString::fromLatin1(nome)).asString();
        };
        d.Entrega.sEndereco = e("ENDERECO");
        d.Entrega.sBairro = e("BAIRRO");
        d.Entrega.sUF = e("UF");
        d.Entrega.sCidade = e("CIDADE");
        d.Entrega.sCep = e("CEP");
        d.Entrega.sFone = e("FONE");
    }
    leitura.commit();
    return d;
}

// ImprimeParcial marks the delivery as on its way and closes the window only after a true from
// here, so a failure has to end in false, with its message already shown.
bool TfrmFinalizarMesa::IMPRIMIR_TICKET()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    try {
        // Covers the printer settings as well as the receipt's data, so both are read before
        // anything goes to the printer.
        TTransaction leitura(conn);
        const TPosPrinterSettings impressora = CupomVenda::LeImpressora(conn, Label_path->text());
        const CupomVenda::TDados dados = DadosTicket();
        // Committed before the printer is used: a slow or stopped printer then holds no database
        // transaction open, and a printer error has nothing to undo.
        leitura.commit();
        CupomVenda::Envia(impressora, {CupomVenda::LinhasCopia(dados, 1, true)});
    } catch (const EPrinterError &e) {
        dialogs().error(e.message());
        return false;
    } catch (const EAValidacException &e) {
        dialogs().error(e.message());
        return false;
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return false;
    }
    return true;
}
