/*
 * Turns a sale into the rows of its fiscal note: the sale's header goes into NOTA_FISCAL and its
 * items, with their priced add-ons, into ITEM_NOTA_FISCAL. Move_TblVendaParaNota loads the sale
 * into QryVenda and leaves it open, and the item step reads the sale's code from there, so the
 * header has to be moved first. iCod_Venda, iNroNota and sCfop are read but not assigned here, so
 * they must be set before either move. A sale or items that can not be loaded end in a dialog and
 * a normal return, while a database error during the copy is raised as EAValidacException. No
 * method here starts or ends a transaction.
 */
#include "untTransfereNota.h"

#include "Lib.h"
#include "clock.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "reparte.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"

namespace {
const QString kCRLF = QStringLiteral("\r\n");

// Puts the table's name in quotes on the first line and the database's own message on the next.
// With `tabela` = VENDAS the first line reads: Não Foi Possivel Abrir a Tabela "VENDAS".
QString naoAbriu(const QString &tabela, const QString &erro)
{
    return QStringLiteral("Não Foi Possivel Abrir a Tabela ") + u'"' + tabela + u'"' + kCRLF + erro;
}
} // namespace

// Both member queries are tied to the data module's connection for as long as the object lives, so
// dtmBrelvin() must be able to give ConnBrelvin before an object is created.
TTransfereNota::TTransfereNota() : QryVenda(dtmBrelvin().ConnBrelvin), QryVendItem(dtmBrelvin().ConnBrelvin)
{
}

// The moment the note is dated with. A valid `agora` wins over the fiscal clock. Header and items
// each ask for the moment on their own, so setting `agora` pins both to the same date even when
// the work runs across midnight.
QDateTime TTransfereNota::momento() const
{
    return agora.isValid() ? agora : TValidNf::AgoraFiscal();
}

// Asks the screen to close, when a screen has set `fechaTela`; without one it does nothing. It
// does not stop the running method, so each caller returns by itself afterwards. One failure can
// call it twice, first in the method that opens the query and then in the one that moves the data,
// so the callback has to bear a second call.
void TTransfereNota::fecha()
{
    if (fechaTela) fechaTela();
}

// Loads one sale with its customer, and the customer's city and state rates, into QryVenda. A
// database error shows a dialog and closes the screen; a sale that does not exist returns false
// silently, and the message is left to the caller. On true the query stays open on the sale for
// the methods that follow.
bool TTransfereNota::AbreQryVenda(int CodigoVenda)
{
    // The query is a member and can be used again for another sale. add() appends to the text, so
    // the old SQL and parameters have to go before the new ones are built.
    QryVenda.close();
    QryVenda.clearSql();
    QryVenda.clearParams();
    // The left joins keep the sale when its customer, city or state row is missing; those columns
    // then come back null. With inner joins such a sale would look as if it did not exist.
    QryVenda.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("v.CODIGO,v.SER_NOTA,v.DT_EMISSAO,v.COD_CLIENTE,v.CFOP,v.DT_SAIDA,"))
        .add(QStringLiteral("v.TIPO_FRETE,v.VLR_FRETE,v.VLRENC_FIN,v.VLR_DESC,v.VLR_IPI,v.VLR_ICM,"))
        .add(QStringLiteral("v.VLRTOT_PROD,v.VLRTOT_NOTA,v.VLR_SEGURO,v.MARCA_MERCADORIA,v.COD_TRANS,"))
        .add(QStringLiteral("v.PLACA,v.BASE_ICMS,v.BASE_IPI,v.VLR_PAGO,"))
        .add(
            QStringLiteral("v.TROCO,v.VLR_SUBSTTRIB,v.VLRBASE_SUBSTTRIB,v.VLRICM_SUBSTTRIB,v.TOT_PESOBRUTO,"))
        .add(QStringLiteral(
            "v.TOT_PESOLIQUID,v.QUANTID_VOLUME,v.ESPECIE_MERCADORIA,v.STATUS,v.IE_SUBSTITUTO,"))
        .add(QStringLiteral("v.VLR_OUTRASDESPESAS,v.NUMERO_MERCADORIA,v.UF_PLACA,v.VLR_NOTAFISCAL_EMITIDA,"))
        .add(QStringLiteral("v.PERC_NOTAFISCAL_EMITIDA,v.VLRTOT_NFE_100,v.INFORMACAO1_NF,v.BASE_PIS,"))
        .add(QStringLiteral("v.PERC_PIS,v.QUANT_BASE_PIS,v.PERC_PIS_EM_REAIS,v.VALOR_PIS,v.BASE_COFINS,"))
        .add(QStringLiteral("v.PERC_COFINS,v.QUANT_BASE_COFINS,v.PERC_COFINS_EM_REAIS,v.VALOR_COFINS,"))
        .add(QStringLiteral("v.LANCTO_CTARECEBER,v.NOTAFISCAL_EMITIDA,v.SITUACAO_NFE,v.CHAVE_NFE,"))
        .add(QStringLiteral("c.CODIGO As CODCLI,c.NOME As NOMECLI,c.CONSUMIDOR_FINAL,c.E_MAIL,c.CGC,"))
        .add(QStringLiteral("d.UF,"))
        .add(QStringLiteral("u.PERC_ICMS_VENDA,u.PERC_ICMS_VENDA_CPF "))
        .add(QStringLiteral("From VENDAS v "))
        .add(QStringLiteral("Left Join ACADCLIE c On c.CODIGO = v.COD_CLIENTE "))
        .add(QStringLiteral("Left Join CIDADE d On d.CODIGO = c.CIDADE_ASMAT "))
        .add(QStringLiteral("Left Join UFICMS u On u.UF = d.UF "))
        .add(QStringLiteral("Where v.CODIGO = :CODIG"));
    QryVenda.setParam(QStringLiteral("CODIG"), CodigoVenda);
    try {
        QryVenda.open();
    } catch (const EDatabaseError &e) {
        dialogs().error(naoAbriu(QStringLiteral("VENDAS"), e.message()));
        fecha();
        return false;
    }
    if (QryVenda.isEmpty()) return false;
    // The callback is optional, so the class also works without a screen. The customer's code is
    // shown with at least six digits: 42 becomes 000042.
    if (mostraCliente)
        mostraCliente(FormatFloat(QStringLiteral("000000"), QryVenda[QStringLiteral("CODCLI")].asInteger()),
                      QryVenda[QStringLiteral("NOMECLI")].asString());
    return true;
}

// Loads the items of the sale open in QryVenda, add-ons included, and hands their shares out again
// before anyone reads them. False covers no open sale, a sale without items and a database error;
// only the last shows a dialog here, so the caller can not tell them apart by the result.
bool TTransfereNota::AbreQryVendItem()
{
    // Closed before the checks, so that a return of false for want of a sale does not leave the
    // items of an earlier one open.
    QryVendItem.close();
    try {
        if (!QryVenda.active() || QryVenda.isEmpty()) return false;
        // The tax regime is needed before the main text is built, because it becomes part of the
        // join with ACADCST. That is a left join: an item whose tax situation has no row for the
        // regime still comes, with CODCST null.
        TQuery crt(dtmBrelvin().ConnBrelvin);
        crt.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("DFE_CRT"))
            .add(QStringLiteral("FROM CONFIG_DFE"))
            .add(QStringLiteral("WHERE CODIGO=1"));
        crt.open();
        const QString regime = crt.isEmpty() ? QString() : crt[QStringLiteral("DFE_CRT")].asString();
        // The regime goes into the text as a quoted literal, quotes doubled: it is a stored number, never
        // typed.
        const QString literal = u'\'' + QString(regime).replace(u'\'', QStringLiteral("''")) + u'\'';
        QryVendItem.clearSql();
        QryVendItem.clearParams();
        // The sale's items, each followed by its priced add-ons as items of their own: the add-ons are part
        // of the sale's products total, and a note without them would fall short of the sale. An add-on takes
        // its own product's fiscal data and its item's CFOP and tax situation, as the item editor sets them.
        auto colunas = [&](bool adicional) {
            // Chooses between the item's text and the add-on's for one half of the union. The two
            // halves have to agree in the number, order and types of their columns, which is why
            // an add-on gives typed zeros and a typed null where it has no value of its own. A
            // column added to one half must be added to the other at the same place.
            auto c = [adicional](const char *item, const char *doAdicional) {
                return QString::fromLatin1(adicional ? doAdicional : item);
            };
            QryVendItem
                .add(c("Select vi.COD_PRODUTO,vi.UNIDADE,vi.QUANTIDADE,vi.VLR_UNITARIO,",
                       "Select a.COD_PROD_ADICIONAL,p.UNIDADE,a.QUANTIDADE,a.VLR_UNITARIO,"))
                .add(c("vi.SEQ_PRODUTO,vi.CODIGO_VENDA,vi.PERC_ICMS,vi.VLR_ICMS,",
                       "vi.SEQ_PRODUTO,vi.CODIGO_VENDA,vi.PERC_ICMS,Cast(0 As Double Precision),"))
                .add(c("vi.VLR_TOTPRODUTO,vi.PERC_DESC,vi.VLR_DESC,vi.VLR_DESCONTO_FINAL,",
                       "a.VLR_TOTAL,Cast(0 As Double Precision),Cast(0 As Double Precision),"
                       "Cast(0 As Double Precision),"))
                .add(c("vi.PERC_IPI,vi.VLR_IPI,vi.VLR_TOTAL,vi.DT_NOTA,vi.TBL_PRECO,",
                       "vi.PERC_IPI,Cast(0 As Double Precision),a.VLR_TOTAL,vi.DT_NOTA,vi.TBL_PRECO,"))
                .add(c("vi.CLAS_FISC,vi.VLR_TOTPRODUTO,vi.PERC_SUBSTITUTO,vi.VLR_SUBSTITUTO,",
                       "vi.CLAS_FISC,a.VLR_TOTAL,vi.PERC_SUBSTITUTO,Cast(0 As Double Precision),"))
                .add(c("vi.TIPO_PRODUTO,", "p.TIPO_PRODUTO,"))
                .add(c("vi.NRLOTE,vi.VLR_FRETE,vi.VLR_SEGURO,",
                       "Cast(Null As Varchar(30)),Cast(0 As Double Precision),Cast(0 As Double Precision),"))
                .add(
                    c("vi.VLR_DESPESAS,vi.VLRENC_FIN_TOTAL,vi.BASE_SUBSTITUTO,",
                      "Cast(0 As Double Precision),Cast(0 As Double Precision),Cast(0 As Double Precision),"))
                .add(QStringLiteral("vi.ALIQ_ICMS_SUBSTTRIB,vi.COD_STRIB,vi.CLASSIF_PIS,"))
                .add(QStringLiteral("vi.CLASSIF_COFINS,vi.CLASS_IPI_VENDA,"))
                .add(QStringLiteral("Case"))
                .add(QStringLiteral(" When p.CFOP_VENDA Is Null Then vi.CFOP"))
                .add(QStringLiteral(" When p.CFOP_VENDA = ''  Then vi.CFOP"))
                .add(QStringLiteral(" When p.CFOP_VENDA = ' '  Then vi.CFOP"))
                .add(QStringLiteral(" When p.CFOP_VENDA = '   '  Then vi.CFOP"))
                .add(QStringLiteral(" When p.CFOP_VENDA = '    '  Then vi.CFOP"))
                .add(QStringLiteral(" Else p.CFOP_VENDA"))
                .add(QStringLiteral("End As CFOP,"))
                .add(QStringLiteral("p.CODIGO As CODPROD,p.CLASS_IPI_VENDA,p.PERC_IPI_VENDA,"))
                .add(QStringLiteral("p.PRODUTO_FABRICADO,p.COD_BARRA,"))
                .add(QStringLiteral(
                    "n.CODIGO As CODNCM,n.NACIONALFEDERAL,n.IMPORTADOSFEDERAL,n.ESTADUAL,n.MUNICIPAL,"))
                .add(QStringLiteral("cf.CODIGO As CODCFOP,"))
                .add(QStringLiteral("cs.CODIGO As CODCST,"))
                .add(c("Cast(0 As Integer) As ID_ADICIONAL", "a.ID_ADICIONAL"))
                .add(c("From VENDITEM vi ", "From VENDA_ADICIONAL a "))
                .add(c("", "Inner Join VENDITEM vi On (vi.CODIGO_VENDA = a.COD_MESA And vi.SEQ_PRODUTO = "
                           "a.SEQ_PROD) "))
                .add(c("Left Join ACADPROD p On p.CODIGO = vi.COD_PRODUTO ",
                       "Left Join ACADPROD p On p.CODIGO = a.COD_PROD_ADICIONAL "))
                .add(QStringLiteral("Left Join NCM n On n.CODIGO = p.REFERENCIA5 "))
                .add(QStringLiteral("Left Join ACADCFOP cf On cf.CODIGO = vi.CFOP "))
                .add(QStringLiteral("Left Join ACADCST cs On (cs.CODIGO = vi.COD_STRIB And cs.REGIME=") +
                     literal + QStringLiteral(") "))
                // A free add-on declares nothing.
                .add(c("Where vi.CODIGO_VENDA = :CODIGO_VEND ",
                       "Where a.COD_MESA = :CODIGO_VEND And a.VLR_TOTAL <> 0 "));
        };
        colunas(false);
        // Union All keeps rows that are equal in every column, where a plain Union would merge
        // them into one. The result takes its column names from the first half, so an add-on's
        // COD_PROD_ADICIONAL is read as COD_PRODUTO.
        QryVendItem.add(QStringLiteral("Union All"));
        // A column inserted ahead of either one moves these positions and the numbers must follow.
        // The item's own row has ID_ADICIONAL 0, which puts it before add-ons with positive
        // numbers, and reparteAdicionais counts on finding the item first in its group.
        colunas(true);
        // A union sorts by positions: the item's number (SEQ_PRODUTO), then ID_ADICIONAL, the last column.
        QryVendItem.add(QStringLiteral("Order By 5, 47"));
        QryVendItem.setParam(QStringLiteral("CODIGO_VEND"), QryVenda[QStringLiteral("CODIGO")].asInteger());
        QryVendItem.open();
        // Has to run while the rows are freshly read: it takes the item's whole share from the
        // first row of each group, and a second run over the same rows would divide an already
        // divided share.
        reparteAdicionais();
    } catch (const EDatabaseError &e) {
        dialogs().error(naoAbriu(QStringLiteral("VENDITEM"), e.message()));
        fecha();
        return false;
    }
    return !QryVendItem.isEmpty();
}

// The sale spread its discount and charges over its items weighing each with its add-ons. On the note an
// add-on is an item of its own, so each item's shares are handed out again over the item and its add-ons by
// their totals, in whole cents: the item and its add-ons keep the item's shares to the cent, and the note the
// sale's.
void TTransfereNota::reparteAdicionais()
{
    const int n = QryVendItem.recordCount();
    // Each round handles one run of neighbouring rows with the same SEQ_PRODUTO, `inicio` being
    // its first row and `fim` the one after its last. With the numbers 1, 1, 1, 2 the first run is
    // rows 0 to 2 (`fim` = 3) and the second is row 3 alone. This works only because the query
    // sorts by the item's number.
    for (int inicio = 0; inicio < n;) {
        const int seq = QryVendItem.value(inicio, QStringLiteral("SEQ_PRODUTO")).toInt();
        int fim = inicio + 1;
        while (fim < n && QryVendItem.value(fim, QStringLiteral("SEQ_PRODUTO")).toInt() == seq)
            ++fim;
        // An item without add-ons keeps its stored shares untouched, with no new rounding.
        if (fim - inicio > 1) {
            // The weights are read once, before anything is written, and serve both columns.
            // VLR_TOTAL itself is not changed, so the second column is divided by the same
            // proportions as the first.
            QList<double> pesos;
            for (int i = inicio; i < fim; ++i)
                pesos << QryVendItem.value(i, QStringLiteral("VLR_TOTAL")).toDouble();
            // Only these two columns are divided. Freight, insurance and VLR_DESPESAS stay whole
            // on the item's row, and the add-ons keep the zeros the query gave them.
            for (const QString &coluna :
                 {QStringLiteral("VLR_DESCONTO_FINAL"), QStringLiteral("VLRENC_FIN_TOTAL")}) {
                // The whole amount is read from the item's row before the loop below overwrites
                // it. A discount of 1.00 over an item of 30.00 and an add-on of 10.00 gives 0.75
                // and 0.25, which again make 1.00.
                const QList<double> partes = Reparte(QryVendItem.value(inicio, coluna).toDouble(), pesos);
                for (int i = inicio; i < fim; ++i) {
                    // setValue takes no row number, so the row to change has to be made the
                    // current one first.
                    QryVendItem.setCurrentRow(i);
                    QryVendItem.setValue(coluna, partes[i - inicio]);
                }
            }
        }
        inicio = fim;
    }
    // The loop above leaves the cursor on the last row it wrote; whoever reads the query next has
    // to start from the first.
    QryVendItem.first();
}

// Writes one ITEM_NOTA_FISCAL row for each row of QryVendItem, under the note number in iNroNota.
// It needs QryVenda still open on the sale. A normal return does not prove that rows were written,
// since finding no items ends in a dialog and a return; a failing insert raises EAValidacException
// instead.
void TTransfereNota::MoveProdutos_VenditemParaNotaItem()
{
    if (!AbreQryVendItem()) {
        dialogs().error(QStringLiteral("(004)Não Foi Possivel Localizar o(s) Item(s) da Venda"));
        fecha();
        return;
    }
    try {
        // One statement serves all the rows. Its parameters are set again on each pass, so a new
        // placeholder also needs its setParam inside the loop, or it would not follow the row
        // being copied.
        TQuery ins(dtmBrelvin().ConnBrelvin);
        ins.add(QStringLiteral("Insert Into ITEM_NOTA_FISCAL"))
            .add(QStringLiteral("(TIPO_NFE,CODIGO_NF,SER_NOTA,SEQ_PRODUTO,COD_PRODUTO,UNIDADE,QUANTIDADE,"))
            .add(QStringLiteral("VLR_UNITARIO,PERC_ICMS,VLR_ICMS,BASE_ICM,VLR_DESC,PERC_IPI,"))
            .add(QStringLiteral("VLR_IPI,VLR_TOTAL,DT_NOTA,CLAS_FISC,VLR_TOTPRODUTO,PERC_SUBSTITUTO,"))
            .add(QStringLiteral("VLR_SUBSTITUTO,TIPO_PRODUTO,NRLOTE,VLR_FRETE,VLR_SEGURO,VLR_DESPESAS,"))
            .add(QStringLiteral("BASE_SUBSTITUTO,ALIQ_ICMS_SUBSTTRIB,COD_STRIB,CLASSIF_PIS,CLASSIF_COFINS,"))
            .add(QStringLiteral("CLASS_IPI_VENDA,CFOP)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:TIPO_NF,:CODIGO_N,:SER_NOT,:SEQ_PRODUT,:COD_PRODUT,:UNIDAD,:QUANTIDAD,"))
            .add(QStringLiteral(":VLR_UNITARI,:PERC_ICM,:VLR_ICM,:BASE_IC,:VLR_DES,:PERC_IP,"))
            .add(QStringLiteral(":VLR_IP,:VLR_TOTA,:DT_NOT,:CLAS_FIS,:VLR_TOTPRODUT,:PERC_SUBSTITUT,"))
            .add(QStringLiteral(":VLR_SUBSTITUT,:TIPO_PRODUT,:NRLOT,:VLR_FRET,:VLR_SEGUR,:VLR_DESPESA,"))
            .add(QStringLiteral(":BASE_SUBSTITUT,:ALIQ_ICMS_SUBSTTRI,:COD_STRI,:CLASSIF_PI,:CLASSIF_COFIN,"))
            .add(QStringLiteral(":CLASS_IPI_VEND,:CFO)"));
        const QDate hoje = momento().date();
        // Reads a column of the row the cursor is on at the time of the call, so the same short
        // call follows the loop from item to item.
        auto v = [this](const char *c) { return QryVendItem.field(QString::fromLatin1(c)); };
        // The note's items are numbered in their own order: with add-ons among them, the sale's item numbers
        // would repeat. Without add-ons the numbers are the sale's.
        int seq = 0;
        for (QryVendItem.first(); !QryVendItem.eof(); QryVendItem.next()) {
            ins.setParam(QStringLiteral("TIPO_NF"), QStringLiteral("5"));
            ins.setParam(QStringLiteral("CODIGO_N"), iNroNota);
            ins.setParam(QStringLiteral("SER_NOT"), QStringLiteral("99"));
            // An item 1 with two add-ons followed by an item 2 has the sale numbers 1, 1, 1, 2 and
            // gets 1, 2, 3, 4 on the note.
            ins.setParam(QStringLiteral("SEQ_PRODUT"), ++seq);
            ins.setParam(QStringLiteral("COD_PRODUT"), v("COD_PRODUTO").asInteger());
            ins.setParam(QStringLiteral("UNIDAD"), v("UNIDADE").asString());
            ins.setParam(QStringLiteral("QUANTIDAD"), v("QUANTIDADE").asFloat());
            ins.setParam(QStringLiteral("VLR_UNITARI"), v("VLR_UNITARIO").asFloat());
            // The sale's tax rates, bases and amounts are not carried over: these columns are
            // written as zero, whatever QryVendItem holds for them.
            for (const char *zero : {"PERC_ICM", "VLR_ICM", "BASE_IC", "PERC_IP", "VLR_IP", "PERC_SUBSTITUT",
                                     "VLR_SUBSTITUT", "BASE_SUBSTITUT", "ALIQ_ICMS_SUBSTTRI"})
                ins.setParam(QString::fromLatin1(zero), 0.0);
            // VLR_DESC is a discount per unit, while VLR_DESCONTO_FINAL is already an amount for
            // the row, so only the first is multiplied. A discount of 0.50 on 3 units with a share
            // of 0.25 gives 1.75. An add-on has no discount per unit, so its share is all it gets.
            ins.setParam(QStringLiteral("VLR_DES"),
                         TauxNumero::RoundABNT(v("VLR_DESC").asFloat() * v("QUANTIDADE").asFloat() +
                                                   v("VLR_DESCONTO_FINAL").asFloat(),
                                               2, 0.00001));
            ins.setParam(QStringLiteral("VLR_TOTA"), v("VLR_TOTAL").asFloat());
            ins.setParam(QStringLiteral("VLR_TOTPRODUT"), v("VLR_TOTPRODUTO").asFloat());
            ins.setParam(QStringLiteral("DT_NOT"), hoje);
            ins.setParam(QStringLiteral("CLAS_FIS"), v("CLAS_FISC").asString());
            ins.setParam(QStringLiteral("TIPO_PRODUT"), v("TIPO_PRODUTO").asString());
            ins.setParam(QStringLiteral("NRLOT"), v("NRLOTE").asString());
            ins.setParam(QStringLiteral("VLR_FRET"), v("VLR_FRETE").asFloat());
            ins.setParam(QStringLiteral("VLR_SEGUR"), v("VLR_SEGURO").asFloat());
            // The insert has no column for the financial charge, so the item's share of it is
            // added to the other expenses: 2.00 and 1.50 are stored as 3.50. Leaving it out would
            // drop the charge from the note's items.
            ins.setParam(QStringLiteral("VLR_DESPESA"),
                         v("VLR_DESPESAS").asFloat() + v("VLRENC_FIN_TOTAL").asFloat());
            ins.setParam(QStringLiteral("COD_STRI"), v("COD_STRIB").asString());
            ins.setParam(QStringLiteral("CLASSIF_PI"), v("CLASSIF_PIS").asString());
            ins.setParam(QStringLiteral("CLASSIF_COFIN"), v("CLASSIF_COFINS").asString());
            ins.setParam(QStringLiteral("CLASS_IPI_VEND"), v("CLASS_IPI_VENDA").asString());
            // The code set on the object, which the header also gets, and not the CFOP column
            // worked out by the query.
            ins.setParam(QStringLiteral("CFO"), sCfop);
            ins.execSql();
        }
    } catch (const EDatabaseError &e) {
        // Callers get a single exception type with the database's text on its second line. Errors
        // other than EDatabaseError pass through unchanged.
        throw EAValidacException(
            QStringLiteral("NÃO FOI POSSIVEL MOVER A TABELA VENDITEM PARA ITEM_NOTA_FISCAL") + kCRLF +
            e.message());
    }
}

// Fills the header of a note from the sale iCod_Venda. It is an update, so the NOTA_FISCAL row
// with type 5 and the number iNroNota must already exist; an update that matches no row is not an
// error to the database and raises nothing.
void TTransfereNota::Move_TblVendaParaNota()
{
    if (!AbreQryVenda(iCod_Venda)) {
        dialogs().error(QStringLiteral("Venda Nr:") + QString::number(iCod_Venda) +
                        QStringLiteral(" Não Localizada(006)"));
        fecha();
        return;
    }
    try {
        // The series comes from the configuration row at the time of the move, not from the
        // SER_NOTA of the sale.
        TQuery serie(dtmBrelvin().ConnBrelvin);
        serie.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("NFCE_SERIE"))
            .add(QStringLiteral("FROM CONFIG_DFE"))
            .add(QStringLiteral("WHERE CODIGO=1"));
        serie.open();
        const QString sSerie = serie.isEmpty() ? QString() : serie[QStringLiteral("NFCE_SERIE")].asString();

        TQuery up(dtmBrelvin().ConnBrelvin);
        up.add(QStringLiteral("Update NOTA_FISCAL Set"))
            .add(QStringLiteral("NRO_NOTA=:NRO_NOT,SER_NOTA=:SER_NOT,NOTAFISCAL_EMITIDA=:NOTAFISCAL_EMITID,"))
            .add(QStringLiteral("DT_EMISSAO=:DT_EMISSA,COD_CLIENTE=:COD_CLIENT,CFOP=:CFO,DT_SAIDA=:DT_SAID,"))
            .add(QStringLiteral(
                "TIPO_FRETE=:TIPO_FRET,VLR_FRETE=:VLR_FRET,VLRENC_FIN=:VLRENC_FI,VLR_DESC=:VLR_DES,"))
            .add(QStringLiteral(
                "VLR_IPI=:VLR_IP,VLR_ICM=:VLR_IC,VLRTOT_PROD=:VLRTOT_PRO,VLRTOT_NOTA=:VLRTOT_NOT,"))
            .add(QStringLiteral(
                "VLR_SEGURO=:VLR_SEGUR,MARCA_MERCADORIA=:MARCA_MERCADORI,COD_TRANS=:COD_TRAN,"))
            .add(QStringLiteral("PLACA=:PLAC,BASE_ICMS=:BASE_ICM,BASE_IPI=:BASE_IP,VLR_PAGO=:VLR_PAG,"))
            .add(QStringLiteral(
                "TROCO=:TROC,VLR_SUBSTTRIB=:VLR_SUBSTTRI,VLRBASE_SUBSTTRIB=:VLRBASE_SUBSTTRI,"))
            .add(QStringLiteral("VLRICM_SUBSTTRIB=:VLRICM_SUBSTTRI,TOT_PESOBRUTO=:TOT_PESOBRUT,"))
            .add(QStringLiteral("TOT_PESOLIQUID=:TOT_PESOLIQUI,QUANTID_VOLUME=:QUANTID_VOLUM,"))
            .add(QStringLiteral(
                "ESPECIE_MERCADORIA=:ESPECIE_MERCADORI,STATUS=:STATU,DATA_STATUS=:DATA_STATU,"))
            .add(QStringLiteral("IE_SUBSTITUTO=:IE_SUBSTITUT,VLR_OUTRASDESPESAS=:VLR_OUTRASDESPESA,"))
            .add(QStringLiteral("NUMERO_MERCADORIA=:NUMERO_MERCADORI,UF_PLACA=:UF_PLAC,HR_SAIDA=:HR_SAID,"))
            .add(QStringLiteral("EMITIU=:EMITI,VLR_NOTAFISCAL_EMITIDA=:VLR_NOTAFISCAL_EMITID,"))
            .add(QStringLiteral("PERC_NOTAFISCAL_EMITIDA=:PERC_NOTAFISCAL_EMITID,"))
            .add(QStringLiteral("DATA_NOTAFISCAL_EMITIDA=:DATA_NOTAFISCAL_EMITID,"))
            .add(QStringLiteral(
                "VLRTOT_NFE_100=:VLRTOT_NFE_10,COD_SIT_SPED=:COD_SIT_SPE,INFORMACAO1_NF=:INFORMACAO1_N,"))
            .add(QStringLiteral("BASE_PIS=:BASE_PI,PERC_PIS=:PERC_PI,QUANT_BASE_PIS=:QUANT_BASE_PI,"))
            .add(QStringLiteral(
                "PERC_PIS_EM_REAIS=:PERC_PIS_EM_REAI,VALOR_PIS=:VALOR_PI,BASE_COFINS=:BASE_COFIN,"))
            .add(QStringLiteral("PERC_COFINS=:PERC_COFIN,QUANT_BASE_COFINS=:QUANT_BASE_COFIN,"))
            .add(QStringLiteral("PERC_COFINS_EM_REAIS=:PERC_COFINS_EM_REAI,VALOR_COFINS=:VALOR_COFIN,"))
            .add(QStringLiteral("CODIGO_VENDA=:CODIGO_VEND,LANCTO_CTARECEBER=:LANCTO_CTARECEBE"))
            .add(QStringLiteral("Where TIPO_NFE=:TIPO_NF And CODIGO_NF=:CODIGO_N"));
        // Taken once, so that the dates and HR_SAIDA below come from the same instant. Two
        // readings around midnight could pair the old day with an hour of the new one.
        const QDateTime emissao = momento();
        const QDate hoje = emissao.date();
        // Hands the sale's value over as a variant, so the copy loop can treat numbers and texts
        // alike without knowing each column's type.
        auto venda = [this](const char *c) { return QryVenda.field(QString::fromLatin1(c)).asVariant(); };
        up.setParam(QStringLiteral("TIPO_NF"), QStringLiteral("5"));
        up.setParam(QStringLiteral("CODIGO_N"), iNroNota);
        // The same number goes into three columns: as text into NRO_NOTA, and as an integer into
        // NOTAFISCAL_EMITIDA and the key CODIGO_NF.
        up.setParam(QStringLiteral("NRO_NOT"), QString::number(iNroNota));
        up.setParam(QStringLiteral("NOTAFISCAL_EMITID"), iNroNota);
        up.setParam(QStringLiteral("SER_NOT"), sSerie);
        up.setParam(QStringLiteral("DT_EMISSA"), hoje);
        up.setParam(QStringLiteral("DT_SAID"), hoje);
        up.setParam(QStringLiteral("COD_CLIENT"), venda("COD_CLIENTE"));
        up.setParam(QStringLiteral("CFO"), sCfop);
        // Parameter, then the sale's column of the same name.
        static const char *const copiados[][2] = {
            {"TIPO_FRET", "TIPO_FRETE"},
            {"VLR_FRET", "VLR_FRETE"},
            {"VLRENC_FI", "VLRENC_FIN"},
            {"VLR_DES", "VLR_DESC"},
            {"VLRTOT_PRO", "VLRTOT_PROD"},
            {"VLRTOT_NOT", "VLRTOT_NOTA"},
            {"VLR_SEGUR", "VLR_SEGURO"},
            {"MARCA_MERCADORI", "MARCA_MERCADORIA"},
            {"VLR_PAG", "VLR_PAGO"},
            {"TROC", "TROCO"},
            {"TOT_PESOBRUT", "TOT_PESOBRUTO"},
            {"TOT_PESOLIQUI", "TOT_PESOLIQUID"},
            {"QUANTID_VOLUM", "QUANTID_VOLUME"},
            {"ESPECIE_MERCADORI", "ESPECIE_MERCADORIA"},
            {"IE_SUBSTITUT", "IE_SUBSTITUTO"},
            {"VLR_OUTRASDESPESA", "VLR_OUTRASDESPESAS"},
            {"NUMERO_MERCADORI", "NUMERO_MERCADORIA"},
            {"VLR_NOTAFISCAL_EMITID", "VLR_NOTAFISCAL_EMITIDA"},
            {"PERC_NOTAFISCAL_EMITID", "PERC_NOTAFISCAL_EMITIDA"},
            {"VLRTOT_NFE_10", "VLRTOT_NFE_100"},
            {"INFORMACAO1_N", "INFORMACAO1_NF"},
            {"CODIGO_VEND", "CODIGO"},
            {"LANCTO_CTARECEBE", "LANCTO_CTARECEBER"},
        };
        // The pair TROC and TROCO, for example, puts the sale's TROCO into the note's TROCO.
        // CODIGO_VEND is the one pair whose names differ: it takes the sale's own CODIGO and so
        // ties the note to its sale.
        for (const auto &par : copiados)
            up.setParam(QString::fromLatin1(par[0]), venda(par[1]));
        // As with the items, the header's tax bases, rates and amounts are written as zero instead
        // of being copied from the sale, which keeps the two levels in agreement.
        for (const char *zero :
             {"VLR_IP", "VLR_IC", "BASE_ICM", "BASE_IP", "VLR_SUBSTTRI", "VLRBASE_SUBSTTRI",
              "VLRICM_SUBSTTRI", "BASE_PI", "PERC_PI", "QUANT_BASE_PI", "PERC_PIS_EM_REAI", "VALOR_PI",
              "BASE_COFIN", "PERC_COFIN", "QUANT_BASE_COFIN", "PERC_COFINS_EM_REAI", "VALOR_COFIN"})
            up.setParam(QString::fromLatin1(zero), 0.0);
        // COD_TRANS, PLACA and UF_PLACA are not taken from the sale, although the freight type,
        // freight amount, weights and volumes are.
        up.setParam(QStringLiteral("COD_TRAN"), 0);
        up.setParam(QStringLiteral("PLAC"), QString());
        up.setParam(QStringLiteral("UF_PLAC"), QString());
        up.setParam(QStringLiteral("STATU"), QStringLiteral("N"));
        // The row's status stamp stays on the workstation's clock: the query's wait after a lot in processing
        // compares it with that clock.
        up.setParam(QStringLiteral("DATA_STATU"), appClock().now());
        up.setParam(QStringLiteral("HR_SAID"), emissao.toString(QStringLiteral("hh:mm:ss")));
        up.setParam(QStringLiteral("DATA_NOTAFISCAL_EMITID"), hoje);
        // An invalid QVariant stands for null in Qt, so EMITIU and COD_SIT_SPED lose whatever the
        // row held before.
        up.setParam(QStringLiteral("EMITI"), QVariant());
        up.setParam(QStringLiteral("COD_SIT_SPE"), QVariant());
        up.execSql();
    } catch (const EDatabaseError &e) {
        throw EAValidacException(QStringLiteral("NÃO FOI POSSIVEL MOVER A TABELA VENDA PARA TABELA NOTA") +
                                 kCRLF + e.message());
    }
}
