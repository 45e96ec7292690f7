/*
 * Lays out the A4 sale sheet from five queries and hands it to the screen, to a PDF or to a caller
 * as a prepared layout. The constructor writes the SQL, buildReport describes the bands, and
 * openQueries then fetches the data. The bands hold functions instead of values: each reads its
 * query's current row when the report is laid out, which is why they can be described before
 * anything is open. Those functions point back to this object, so it must outlive every use of
 * QuickRep1 and keep its queries open meanwhile.
 */
#include "untRelVendaLaser.h"

#include "Lib.h"
#include "clock.h"
#include "formatfloat.h"
#include "untdtmBrelvin.h"
#include "reparte.h"

#include <cmath>

namespace {

// The zeros force two decimals and one digit before them, so 0.5 shows as 0.50 and a zero amount
// still prints.
constexpr auto kValor = "##,###,##0.00";
// 210 mm less 20 mm is 190 mm, which at 96 pixels to the inch gives 718. The right-hand columns
// below end on this figure, so it changes together with them and with the page margins.
constexpr double kLargura = 718; // A4 less two margins of 10 mm, in report pixels
constexpr double kLetra = 12;
const Qt::Alignment kDireita = Qt::AlignRight | Qt::AlignTop;
const Qt::Alignment kCentro = Qt::AlignHCenter | Qt::AlignTop;

ReportElement rotulo(double x, double y, const QString &texto, bool negrito = false, double px = kLetra)
{
    return ReportElement::label(QRectF(x, y, 10, 16), texto, px, negrito);
}

// The text is given as a function, kept in the element and called at layout time; whatever it
// captures must still be alive then.
ReportElement campo(double x, double y, double largura, std::function<QString()> valor, bool negrito = false,
                    Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop, double px = kLetra)
{
    return ReportElement::field(QRectF(x, y, largura, 16), std::move(valor), px, negrito, a);
}

// A band that prints once, between lists of rows: the totals, the remark, the message.
ReportDetail umaVez(const QString &nome, double altura)
{
    // One pretended row makes the band print a single time. There is no data set to step through,
    // so moveTo does nothing, and the fields read the sale row, which stays where it is.
    ReportDetail d;
    d.count = [] { return 1; };
    d.moveTo = [](int) {};
    d.detail.name = nome;
    d.detail.height = altura;
    return d;
}

// Blank parts are dropped before joining, so no separator is left hanging: "Rua A" and "12" give
// "Rua A, 12", while "Rua A" and an empty number give just "Rua A".
QString juntos(const QStringList &partes, const QString &separador)
{
    QStringList cheias;
    for (const QString &p : partes)
        if (!p.trimmed().isEmpty()) cheias << p.trimmed();
    return cheias.join(separador);
}

} // namespace

// All the queries share the data module's connection. Only SQL text is set up at first;
// buildReport stores references to the queries and openQueries runs them last, so a database
// failure comes out of this constructor and the caller needs to be ready for it.
TRel_Venda_laser::TRel_Venda_laser(int iCodVenda)
    : iCod_Venda(iCodVenda), qryEmpresa(dtmBrelvin().ConnBrelvin), qryVenda(dtmBrelvin().ConnBrelvin),
      qryItens(dtmBrelvin().ConnBrelvin), qryAdicional(dtmBrelvin().ConnBrelvin),
      qryParcelas(dtmBrelvin().ConnBrelvin)
{
    qryEmpresa.add(QStringLiteral("SELECT *  FROM PARAMETR"));

    // Left joins keep the sale's row when the customer, city, seller, technician or quote is
    // missing; an inner join would leave the whole sheet blank. Quantity and weight are summed in
    // subselects, apart from those joins, and a product without weight counts as zero: 2 units of
    // 1.5 and 1 of 0.4 make 3.4. Several of the joined tables have a NOME or CODIGO, hence the
    // aliases NOMECLIE, NOMEVEND, NOMETEC and CODCLIE, by which the fields below are read.
    qryVenda.add(QStringLiteral("Select"))
        .add(QStringLiteral("v.CODIGO,v.DT_EMISSAO,v.LANCTO_CTARECEBER,v.VENDEDOR,v.TECNICO,"))
        .add(QStringLiteral("v.VLRTOT_PROD,v.VLRTOT_SERV,v.VLR_DESC,v.VLRTOT_NOTA,v.VLRENC_FIN,"))
        .add(QStringLiteral("v.OBSERV_VENDA,v.SERVICO,"))
        .add(QStringLiteral(
            " (Select Sum(QUANTIDADE) From VENDITEM Where CODIGO_VENDA = v.CODIGO) As QUANTIDADE,"))
        .add(QStringLiteral(" (Select Sum(vi.QUANTIDADE * Coalesce(p.PESO_LIQUI,0)) From VENDITEM vi"))
        .add(QStringLiteral("  Left Join ACADPROD p On p.CODIGO = vi.COD_PRODUTO"))
        .add(QStringLiteral(" Where vi.CODIGO_VENDA = v.CODIGO) As PESOL,"))
        .add(QStringLiteral("c.FANTASIA,c.ENDERECO,c.BAIRRO,c.CEP,c.FONE,c.NUMERO,c.NOME As NOMECLIE,c.CGC,"))
        .add(QStringLiteral("c.INSCRICAO,c.CPF,c.PONTO_REFERENCIA,c.CODIGO As CODCLIE,"))
        .add(QStringLiteral("ci.NOME As CIDADE,ci.UF,"))
        .add(QStringLiteral("vd.NOME As NOMEVEND,"))
        .add(QStringLiteral("t.NOME As NOMETEC,"))
        .add(QStringLiteral("o.TEXTO"))
        .add(QStringLiteral("From VENDAS v"))
        .add(QStringLiteral("Left Join ACADCLIE c On c.CODIGO = v.COD_CLIENTE"))
        .add(QStringLiteral("Left Join CIDADE ci On ci.CODIGO = c.CIDADE_ASMAT"))
        .add(QStringLiteral("Left Join ACADVEND vd On vd.CODIGO = v.VENDEDOR"))
        .add(QStringLiteral("Left Join TECNICO t On t.CODIGO = v.TECNICO"))
        .add(QStringLiteral("Left Join ORCAMENT o On o.CODIGO_VENDA = v.CODIGO"))
        .add(QStringLiteral("Where v.CODIGO=:CODIG"));

    // "S" or "s" becomes SERVICOS and anything else, null included, becomes PRODUTOS; these words
    // are both the group key and the printed heading, and the group total compares against them.
    // The type leads the sort for the groups' sake, and SEQ_PRODUTO orders the items inside each.
    // An item whose product record is gone still prints, without its name.
    qryItens.add(QStringLiteral("Select"))
        .add(QStringLiteral("vi.COD_PRODUTO,vi.QUANTIDADE,vi.UNIDADE,vi.VLR_UNITARIO,vi.VLR_DESC,"))
        .add(QStringLiteral("vi.VLR_TOTPRODUTO,vi.SEQ_PRODUTO,"))
        .add(QStringLiteral(
            "Case Upper(vi.TIPO_PRODUTO) When 'S' Then 'SERVICOS' Else 'PRODUTOS' End As TIPO_PRODUTO,"))
        .add(QStringLiteral("p.NOME,p.REFERENCIA,p.PESO_LIQUI"))
        .add(QStringLiteral("From VENDITEM vi"))
        .add(QStringLiteral("Left Join ACADPROD p On p.CODIGO = vi.COD_PRODUTO"))
        .add(QStringLiteral("Where vi.CODIGO_VENDA=:CODIGO_VEND"))
        .add(QStringLiteral("Order By vi.TIPO_PRODUTO,vi.SEQ_PRODUTO"));

    // Instalments hang on the sale's receivable entry, not on the sale number. The left join keeps
    // an instalment whose payment type is unknown, with an empty name.
    qryParcelas.add(QStringLiteral("Select"))
        .add(QStringLiteral("p.PARCELA,p.VALOR,p.DT_VENCTO,p.STATUS,p.LANCTO,p.VLR_PAGO,"))
        .add(QStringLiteral("m.NOME"))
        .add(QStringLiteral("From PARCRECE p"))
        .add(QStringLiteral("Left Join TPMOEDAS m On m.CODIGO = p.MOEDA_APAGAR"))
        .add(QStringLiteral("Where LANCTO=:LANCT"));

    // The inner join leaves out an add-on whose product is no longer registered, unlike the items
    // above.
    qryAdicional.add(QStringLiteral("SELECT"))
        .add(QStringLiteral(
            "A.COD_MESA,A.SEQ_PROD,A.COD_PROD_ADICIONAL,A.QUANTIDADE,A.VLR_UNITARIO,A.VLR_TOTAL,"))
        .add(QStringLiteral("P.NOME AS NOMEADICIONAL"))
        .add(QStringLiteral("FROM VENDA_ADICIONAL A"))
        .add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO = A.COD_PROD_ADICIONAL"))
        .add(QStringLiteral("WHERE A.COD_MESA=:COD_MES"));

    buildReport();
    openQueries();
}

// Each query is closed before it is opened, so another call would fetch everything again for the
// current iCod_Venda. The sale must be open before the instalments, because it supplies their key.
void TRel_Venda_laser::openQueries()
{
    qryEmpresa.close();
    qryEmpresa.open();
    qryVenda.close();
    qryVenda.setParam(QStringLiteral("CODIG"), iCod_Venda);
    qryVenda.open();
    qryItens.close();
    qryItens.setParam(QStringLiteral("CODIGO_VEND"), iCod_Venda);
    qryItens.open();
    qryParcelas.close();
    // Read from the sale row just opened; moved above qryVenda.open(), this would have no row to
    // read.
    qryParcelas.setParam(QStringLiteral("LANCT"),
                         qryVenda.field(QStringLiteral("LANCTO_CTARECEBER")).asInteger());
    qryParcelas.open();
    qryAdicional.close();
    // The add-ons are looked up by the sale number, although the column is called COD_MESA.
    qryAdicional.setParam(QStringLiteral("COD_MES"), iCod_Venda);
    qryAdicional.open();
    // Read once per sheet: every line would otherwise ask the settings again.
    m_mascaraQtd = TValidStr::MaskQuant(true);
    m_mascaraUnt = TValidStr::MaskVlrUni(true);
}

// Cuts by character count, not at words, and gives three pieces whatever the length. A message of
// 150 characters yields 105, 45 and an empty piece; past the 315th character the text is dropped.
// The fixed count matches the three lines of the message band.
QStringList TRel_Venda_laser::LinhasMensagem(const QString &mensagem)
{
    QStringList linhas;
    for (int inicio = 0; inicio < 315; inicio += 105)
        linhas << mensagem.mid(inicio, 105);
    return linhas;
}

void TRel_Venda_laser::buildReport()
{
    Report &r = QuickRep1;
    r.title = QStringLiteral("Ficha de Venda");
    // kLargura is worked out from these 10 mm margins, so neither can change alone.
    r.page.marginLeftPx = r.page.marginRightPx = r.page.marginTopPx = r.page.marginBottomPx =
        mmToReportPx(10);

    auto emp = [this](const char *nome) { return qryEmpresa.field(QLatin1String(nome)).asString(); };
    // Returns the field itself, so that each use picks its own conversion: text, number or date.
    auto v = [this](const char *nome) { return qryVenda.field(QLatin1String(nome)); };
    // Makes the function that campo expects. The inner lambda copies both v and the name's
    // pointer, since it is called long after buildReport has returned; the names have to be string
    // literals, whose storage lasts.
    auto txt = [v](const char *nome) { return [v, nome] { return v(nome).asString(); }; };
    auto dinheiro = [](double valor) { return FormatFloat(QLatin1String(kValor), valor); };

    // ---- Company, sale and customer
    ReportBand &t = r.titleBand;
    t.name = QStringLiteral("empresa");
    // Positions inside a band are fixed, so its height has to cover the lowest element, here the
    // rule at 284. A row added above means moving those below it and raising this figure.
    t.height = 290;
    ReportElement logo;
    logo.kind = ReportElement::Image;
    logo.rect = QRectF(0, 0, 120, 84);
    // The picture is decoded from the database bytes at layout time; bytes that are no known image
    // format give a null QImage.
    logo.imageValue = [this] {
        return QImage::fromData(qryEmpresa.field(QStringLiteral("LOGO")).asVariant().toByteArray());
    };
    // The flag is looked at when the sheet is laid out, not when it is built, so a caller can
    // switch the logo off on a finished object, as the e-mail path does.
    logo.printWhen = [this] { return bLogoLigado && !qryEmpresa.field(QStringLiteral("LOGO")).isNull(); };
    t.elements << logo;
    // The company's text starts 10 pixels past the 120-pixel logo and keeps that place when the
    // logo is not printed; 130 plus 588 reaches the full width.
    t.elements << campo(
                      130, 0, 588, [emp] { return emp("FANTASIA"); }, true, Qt::AlignLeft | Qt::AlignTop, 18)
               << campo(130, 24, 588,
                        [emp] {
                            return juntos({emp("ENDERECO"), emp("NUMERO")}, QStringLiteral(", ")) + u' ' +
                                   emp("BAIRRO");
                        })
               << campo(130, 40, 588,
                        [emp] {
                            return juntos({emp("CIDADE"), emp("UF")}, QStringLiteral(" - ")) +
                                   QStringLiteral("   CEP: ") + emp("CEP") + QStringLiteral("   Fone: ") +
                                   emp("FONE");
                        })
               << campo(130, 56, 588,
                        [emp] {
                            return QStringLiteral("CNPJ: ") + emp("CGC") +
                                   QStringLiteral("   Inscr.Estadual: ") + emp("INSCRICAO");
                        })
               << campo(130, 72, 588,
                        [emp] {
                            return juntos({emp("SITE"), emp("E_MAIL")}, QStringLiteral("   "));
                        })
               << ReportElement::line(QRectF(0, 96, kLargura, 0));

    t.elements << ReportElement::label(QRectF(0, 102, kLargura, 22),
                                       QStringLiteral("* * * VENDA FINALIZADA * * * "), 16, true, kCentro)
               << rotulo(0, 130, QStringLiteral("Data:"), true)
               << campo(40, 130, 90,
                        [v] { return v("DT_EMISSAO").asDate().toString(QStringLiteral("dd/MM/yy")); })
               << rotulo(150, 130, QStringLiteral("Nr. da Venda"), true) << campo(240, 130, 80, txt("CODIGO"))
               << rotulo(360, 130, QStringLiteral("Lancto Financeiro:"), true)
               << campo(485, 130, 100, txt("LANCTO_CTARECEBER"))
               << rotulo(0, 148, QStringLiteral("Vendedor:"), true)
               << campo(70, 148, 280,
                        [v] {
                            // Pads the code to three digits ahead of the name, so seller 7 shows
                            // as 007.
                            return FormatFloat(QStringLiteral("000"), v("VENDEDOR").asInteger()) + u' ' +
                                   v("NOMEVEND").asString();
                        })
               << rotulo(360, 148, QStringLiteral("Tecnico:"), true)
               << campo(420, 148, 298,
                        [v] {
                            return FormatFloat(QStringLiteral("000"), v("TECNICO").asInteger()) + u' ' +
                                   v("NOMETEC").asString();
                        })
               << ReportElement::line(QRectF(0, 168, kLargura, 0));

    t.elements
        << rotulo(0, 174, QStringLiteral("CLIENTE:"), true)
        << campo(
               70, 174, 648,
               [v] { return v("CODCLIE").asString() + QStringLiteral(" - ") + v("NOMECLIE").asString(); },
               true)
        << campo(70, 192, 648, txt("FANTASIA"))
        << campo(0, 210, 718,
                 [v] {
                     return juntos({v("ENDERECO").asString(), v("NUMERO").asString()}, QStringLiteral(", ")) +
                            u' ' + v("BAIRRO").asString();
                 })
        << campo(0, 228, 718,
                 [v] {
                     return juntos({v("CIDADE").asString(), v("UF").asString()}, QStringLiteral(" - ")) +
                            QStringLiteral("   CEP: ") + v("CEP").asString() + QStringLiteral("   Fone: ") +
                            v("FONE").asString();
                 })
        << rotulo(0, 246, QStringLiteral("CNPJ:"), true) << campo(45, 246, 150, txt("CGC"))
        << rotulo(210, 246, QStringLiteral("Inscr.Estadual:"), true) << campo(320, 246, 140, txt("INSCRICAO"))
        << rotulo(480, 246, QStringLiteral("CPF:"), true) << campo(515, 246, 203, txt("CPF"))
        << rotulo(0, 264, QStringLiteral("Ponto de Referência: "), true)
        << campo(160, 264, 558, txt("PONTO_REFERENCIA")) << ReportElement::line(QRectF(0, 284, kLargura, 0));

    // ---- Items, one group per product type
    auto item = [this](const char *nome) { return qryItens.field(QLatin1String(nome)); };
    ReportDetail itens = ReportDetail::over(qryItens);
    ReportGroup tipo;
    // The key separates goods from services: a new value starts a new group with its own heading
    // and total.
    tipo.key = [item] { return QVariant(item("TIPO_PRODUTO").asString()); };
    tipo.header.name = QStringLiteral("grupo");
    tipo.header.height = 40;
    // The columns repeat in the rows below with the same left edge and width: Quant. runs 445 to
    // 510, Unitário 512 to 582, Descto 584 to 644 and Total 646 to 718. Move a heading and its
    // cells together or the figures no longer stand under it.
    tipo.header.elements
        << campo(
               0, 2, 300, [item] { return item("TIPO_PRODUTO").asString(); }, true)
        << rotulo(0, 22, QStringLiteral("Código"), true)
        << rotulo(62, 22, QStringLiteral("Descrição do Produto"), true)
        << rotulo(315, 22, QStringLiteral("Referência"), true) << rotulo(408, 22, QStringLiteral("Und"), true)
        << ReportElement::label(QRectF(445, 22, 65, 16), QStringLiteral("Quant."), kLetra, true, kDireita)
        << ReportElement::label(QRectF(512, 22, 70, 16), QStringLiteral("Unitário"), kLetra, true, kDireita)
        << ReportElement::label(QRectF(584, 22, 60, 16), QStringLiteral("Descto"), kLetra, true, kDireita)
        << ReportElement::label(QRectF(646, 22, 72, 16), QStringLiteral("Total"), kLetra, true, kDireita);
    tipo.footer.name = QStringLiteral("totalgrupo");
    tipo.footer.height = 26;
    tipo.footer.elements << ReportElement::line(QRectF(430, 2, 288, 0))
                         << rotulo(430, 6, QStringLiteral("TOTAL DE"), true)
                         << campo(
                                500, 6, 110, [item] { return item("TIPO_PRODUTO").asString(); }, true)
                         << campo(
                                610, 6, 108,
                                [v, item, dinheiro] {
                                    // VLRTOT_PROD holds goods and services; VLRTOT_SERV the services alone.
                                    const double servicos = v("VLRTOT_SERV").asFloat();
                                    // The group total comes from the sale record, not from adding
                                    // up the rows. With VLRTOT_PROD 100.00 and VLRTOT_SERV 30.00,
                                    // the SERVICOS group shows 30.00 and PRODUTOS 70.00.
                                    return dinheiro(item("TIPO_PRODUTO").asString().trimmed() ==
                                                            QLatin1String("SERVICOS")
                                                        ? servicos
                                                        : v("VLRTOT_PROD").asFloat() - servicos);
                                },
                                true, kDireita);
    itens.groups << tipo;
    itens.detail.name = QStringLiteral("item");
    itens.detail.height = 18;
    // The quantity and unit-price masks are reached through this object instead of being copied
    // into the lambdas, because openQueries fills them only after buildReport has run.
    itens.detail.elements
        << campo(0, 1, 60, [item] { return item("COD_PRODUTO").asString(); })
        << campo(62, 1, 250, [item] { return item("NOME").asString(); })
        << campo(315, 1, 90, [item] { return item("REFERENCIA").asString(); })
        << campo(408, 1, 35, [item] { return item("UNIDADE").asString(); })
        << campo(
               445, 1, 65, [this, item] { return FormatFloat(m_mascaraQtd, item("QUANTIDADE").asFloat()); },
               false, kDireita)
        << campo(
               512, 1, 70, [this, item] { return FormatFloat(m_mascaraUnt, item("VLR_UNITARIO").asFloat()); },
               false, kDireita)
        << campo(
               584, 1, 60, [item, dinheiro] { return dinheiro(item("VLR_DESC").asFloat()); }, false, kDireita)
        << campo(
               646, 1, 72, [item, dinheiro] { return dinheiro(item("VLR_TOTPRODUTO").asFloat()); }, false,
               kDireita);
    r.details << itens;

    // ---- Add-ons: the band and its titles only for a sale that has some
    auto adic = [this](const char *nome) { return qryAdicional.field(QLatin1String(nome)); };
    ReportDetail adicionais = ReportDetail::over(qryAdicional);
    adicionais.header.name = QStringLiteral("adicionais");
    adicionais.header.height = 22;
    // Uses the item columns' positions for quantity, unit price and total, so both lists line up
    // on the sheet.
    adicionais.header.elements
        << rotulo(62, 4, QStringLiteral("Adicionais"), true)
        << ReportElement::label(QRectF(445, 4, 65, 16), QStringLiteral("Qtde"), kLetra, true, kDireita)
        << ReportElement::label(QRectF(512, 4, 70, 16), QStringLiteral("Vlr.Unit"), kLetra, true, kDireita)
        << ReportElement::label(QRectF(646, 4, 72, 16), QStringLiteral("Vlr.Total"), kLetra, true, kDireita);
    adicionais.detail.name = QStringLiteral("adicional");
    adicionais.detail.height = 18;
    adicionais.detail.elements
        << campo(62, 1, 380, [adic] { return adic("NOMEADICIONAL").asString(); })
        << campo(
               445, 1, 65, [this, adic] { return FormatFloat(m_mascaraQtd, adic("QUANTIDADE").asFloat()); },
               false, kDireita)
        << campo(
               512, 1, 70, [this, adic] { return FormatFloat(m_mascaraUnt, adic("VLR_UNITARIO").asFloat()); },
               false, kDireita)
        << campo(
               646, 1, 72, [adic, dinheiro] { return dinheiro(adic("VLR_TOTAL").asFloat()); }, false,
               kDireita);
    r.details << adicionais;

    // ---- Totals
    ReportDetail totais = umaVez(QStringLiteral("totais"), 82);
    // Every figure here comes from the sale row, so the band does not depend on where the item
    // query stands after the list has printed. The weight keeps three decimals, 3.4 showing as
    // 3.400.
    totais.detail.elements
        << ReportElement::line(QRectF(0, 2, kLargura, 0)) << rotulo(0, 6, QStringLiteral("Nr.Ítens:"), true)
        << campo(70, 6, 80, [this, v] { return FormatFloat(m_mascaraQtd, v("QUANTIDADE").asFloat()); })
        << rotulo(170, 6, QStringLiteral("Peso Total:"), true)
        << campo(250, 6, 90, [v] { return FormatFloat(QStringLiteral(",##0.000"), v("PESOL").asFloat()); })
        << rotulo(480, 6, QStringLiteral("Sub-Total :"), true)
        << campo(
               600, 6, 118, [v, dinheiro] { return dinheiro(v("VLRTOT_PROD").asFloat()); }, false, kDireita)
        << rotulo(480, 24, QStringLiteral("Desconto :"), true)
        << campo(
               600, 24, 118, [v, dinheiro] { return dinheiro(v("VLR_DESC").asFloat()); }, false, kDireita)
        << rotulo(480, 42, QStringLiteral("Acréscimo:"), true)
        // The sale stores its charges net of the discount (VLRENC_FIN is the total less the items): the
        // sheet shows them whole, so that Sub-Total - Desconto + Acréscimo is the TOTAL.
        << campo(
               600, 42, 118,
               [v, dinheiro] {
                   // Worked in whole cents so that binary fractions cannot leave a stray cent, and
                   // turned into a double before the division so the cents survive it. With a
                   // total of 95.00, items of 100.00 and a discount of 10.00: 9500 - 10000 + 1000
                   // = 500, printed as 5.00, and 100.00 - 10.00 + 5.00 is 95.00 again.
                   return dinheiro(double(Centavos(v("VLRTOT_NOTA").asFloat()) -
                                          Centavos(v("VLRTOT_PROD").asFloat()) +
                                          Centavos(v("VLR_DESC").asFloat())) /
                                   100);
               },
               false, kDireita)
        << rotulo(480, 60, QStringLiteral("TOTAL :"), true, 14)
        << campo(
               600, 60, 118, [v, dinheiro] { return dinheiro(v("VLRTOT_NOTA").asFloat()); }, true, kDireita,
               14);
    r.details << totais;

    // ---- Instalments
    auto parc = [this](const char *nome) { return qryParcelas.field(QLatin1String(nome)); };
    ReportDetail parcelas = ReportDetail::over(qryParcelas);
    parcelas.header.name = QStringLiteral("titparcelas");
    parcelas.header.height = 22;
    parcelas.header.elements << ReportElement::line(QRectF(0, 2, kLargura, 0))
                             << rotulo(0, 5, QStringLiteral("PARCELAS"), true);
    parcelas.detail.name = QStringLiteral("parcela");
    parcelas.detail.height = 17;
    // One pixel smaller than the other lists, since each instalment puts captions and values side
    // by side on a single row.
    const double p = 11;
    const Qt::Alignment esq = Qt::AlignLeft | Qt::AlignTop;
    // The type's name and the status wrap rather than lose their ends ("CARTÃO DE CRÉDITO", "ABERTA").
    const auto quebra = [](ReportElement e) {
        e.overflow = ReportElement::WordWrap;
        return e;
    };
    parcelas.detail.elements
        << campo(
               0, 1, 22, [parc] { return parc("PARCELA").asString(); }, false, esq, p)
        << rotulo(24, 1, QStringLiteral("Moeda:"), true, p)
        << quebra(campo(
               66, 1, 136, [parc] { return parc("NOME").asString(); }, false, esq, p))
        << rotulo(206, 1, QStringLiteral("Valor:"), true, p)
        << campo(
               240, 1, 78, [parc, dinheiro] { return dinheiro(parc("VALOR").asFloat()); }, false, kDireita, p)
        << rotulo(324, 1, QStringLiteral("Vencto/Pagto:"), true, p)
        << campo(
               404, 1, 50, [parc] { return parc("DT_VENCTO").asDate().toString(QStringLiteral("dd/MM/yy")); },
               false, esq, p)
        << rotulo(458, 1, QStringLiteral("Status:"), true, p)
        << quebra(campo(
               500, 1, 58, [parc] { return parc("STATUS").asString(); }, false, esq, p))
        << campo(
               560, 1, 44,
               [parc] { return FormatFloat(QStringLiteral("000000"), parc("LANCTO").asInteger()); }, false,
               esq, p)
        << rotulo(608, 1, QStringLiteral("Pago:"), true, p)
        << campo(
               640, 1, 78, [parc, dinheiro] { return dinheiro(parc("VLR_PAGO").asFloat()); }, false,
               kDireita, p);
    r.details << parcelas;

    // ---- Remark: its title only above a remark
    auto obs = [v] { return v("OBSERV_VENDA").asString().trimmed(); };
    ReportDetail observacao = umaVez(QStringLiteral("observacao"), 44);
    ReportElement titObs = rotulo(0, 6, QStringLiteral("OBSERVAÇÃO SOBRE A VENDA"), true);
    titObs.printWhen = [obs] { return !obs().isEmpty(); };
    ReportElement textoObs = ReportElement::field(QRectF(0, 24, kLargura, 16), obs, kLetra);
    textoObs.overflow = ReportElement::WordWrap;
    observacao.detail.elements << ReportElement::line(QRectF(0, 2, kLargura, 0)) << titObs << textoObs;
    r.details << observacao;

    // ---- The company's message, read as the band prints
    ReportDetail mensagem = umaVez(QStringLiteral("mensagem"), 58);
    // Runs ahead of the band's elements, whose functions read m_mensagem, so the lines have to be
    // filled here. The text is asked for again at each layout, and a message changed in the
    // database shows on the next one without rebuilding the sheet.
    mensagem.detail.beforePrint = [this](ReportBand &) {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("MENSAGEM_RELATORIO_VENDA"));
        q.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        m_mensagem = LinhasMensagem(q.field(QStringLiteral("MENSAGEM_RELATORIO_VENDA")).asString());
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value, giving each line its own piece; a reference would
        // outlive the loop variable. value(i) returns an empty string for a missing piece instead
        // of failing.
        ReportElement linha = campo(
            0, 6 + 17 * i, kLargura, [this, i] { return m_mensagem.value(i); }, false, esq, 11);
        // The fixed pitch is what makes 105 characters fit: at 11 pixels each takes about 6.6, so
        // a full line needs some 693 of the 718 available. A wider or larger font calls for a new
        // count in LinhasMensagem.
        linha.fontFamily = QStringLiteral("Liberation Mono");
        linha.overflow = ReportElement::Free;
        mensagem.detail.elements << linha;
    }
    r.details << mensagem;

    // ---- Summary
    ReportBand &s = r.summary;
    s.name = QStringLiteral("resumo");
    s.height = 30;
    // The time is taken as the sheet is laid out, so printing an old sale again shows the moment
    // of the reprint and not that of the sale.
    s.elements << ReportElement::line(QRectF(0, 4, kLargura, 0))
               << rotulo(0, 10, QStringLiteral("Data/Hora:"), true, 11)
               << campo(
                      65, 10, 200,
                      [] { return appClock().now().toString(QStringLiteral("dd/MM/yy HH:mm:ss")); }, false,
                      esq, 11)
               << ReportElement::label(QRectF(318, 10, 400, 16),
                                       QStringLiteral("Vorn Brelvin - Sistema para Restaurantes"), 11, false,
                                       kDireita);
}

// This, exportPdf and preview all work on the same QuickRep1, so a change to bLogoLigado before
// the call holds for whichever output follows. None of them queries the sale again: they use the
// rows fetched at construction.
ReportLayout TRel_Venda_laser::prepare()
{
    return layoutReport(QuickRep1);
}

// The exporter's result and its error text are passed back unchanged, so the caller has to check
// the return value.
bool TRel_Venda_laser::exportPdf(const QString &arquivo, QString *erro)
{
    return exportReportPdf(QuickRep1, arquivo, erro);
}

void TRel_Venda_laser::preview(QWidget *parent)
{
    previewReport(QuickRep1, parent);
}
