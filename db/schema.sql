/*
  Shared back-office schema as the point of sale sees it (Firebird 3,
  dialect 3, UTF8). The database itself is created by db/build-db.sh.

  Conventions:
  - Amounts and quantities are DOUBLE PRECISION because the program binds
    and reads them as doubles; the totals kept by triggers are rounded to
    cents in the database by the program's own rule (ARREDONDA_ABNT).
  - One-letter flags are VARCHAR(1), so comparisons with 'S' or 'N' never
    meet CHAR padding.
  - Only keys and the totals kept by triggers are NOT NULL; statements
    that name a few columns (the delivery marker row inserts CODIGO alone)
    must keep working.
  - Numbers handed out by MAX+1 or by counter are primary keys, so two
    workstations that number at the same moment collide with a key
    violation instead of writing a duplicate.
*/

SET SQL DIALECT 3;
SET BAIL ON;

/* ------------------------------------------------------------------ */
/* Generators                                                          */
/* ------------------------------------------------------------------ */

CREATE SEQUENCE GEN_MESA2_ITEM_ADICIONAL;
CREATE SEQUENCE GEN_VENDA_ADICIONAL;
CREATE SEQUENCE GEN_FICHAVALE;
CREATE SEQUENCE GEN_LOGNFE;

/* ------------------------------------------------------------------ */
/* Company settings (single rows, always CODIGO = 1)                   */
/* ------------------------------------------------------------------ */

CREATE TABLE PARAMETR (
    CODIGO                    INTEGER NOT NULL,
    FANTASIA                  VARCHAR(100),
    RAZAO_SOCIAL              VARCHAR(100),
    ENDERECO                  VARCHAR(100),
    NUMERO                    VARCHAR(20),
    BAIRRO                    VARCHAR(60),
    CIDADE                    VARCHAR(60),
    UF                        VARCHAR(2),
    CEP                       VARCHAR(10),
    FONE                      VARCHAR(20),
    CX_POSTAL                 VARCHAR(20),
    CGC                       VARCHAR(18),
    INSCRICAO                 VARCHAR(20),
    INSC_MUNICIPAL            VARCHAR(20),
    E_MAIL                    VARCHAR(100),
    SITE                      VARCHAR(100),
    LOGO                      BLOB SUB_TYPE BINARY,
    IMPRESSORA_INSTALADA      VARCHAR(1),
    MENU_VENDA_GERAL          VARCHAR(1),
    MENSAGEM_RELATORIO_VENDA  VARCHAR(400),
    LINHAS_EJETAR             INTEGER,
    DIAS_BLOQUEIO             INTEGER,
    EXIGIR_LIMITECREDITO      VARCHAR(1),
    MOSTRA_PARCELAS_CLIENTE   VARCHAR(1),
    DIAS_ATRASO               INTEGER,
    PERC_MULTA_ATRASO         DOUBLE PRECISION,
    PERC_JUROS_ATRASO         DOUBLE PRECISION,
    NRDIGITO_QTDE_ESTOQUE     INTEGER,
    NRDIGITO_PRECOUNITARIO    INTEGER,
    PERC_ICMS_FABRICACAO      DOUBLE PRECISION,
    CTACX_VENDAS              INTEGER,
    CONSTRAINT PK_PARAMETR PRIMARY KEY (CODIGO)
);

CREATE TABLE PARAMETRO2 (
    CODIGO                     INTEGER NOT NULL,
    VENDA_BAIXA_ESTOQUE        VARCHAR(1),
    MOEDA_VALETROCO            INTEGER,
    PEGAR_COMISSAO_POR_VENDA   VARCHAR(1),
    DUPLICAR_CPF_CLIENTE       VARCHAR(1),
    /* the layout drop-down may store the letter or the whole item text */
    LAYOUT_NOME_NFE            VARCHAR(60),
    /* despite its name: CIDADE.CODIGO of the emitter's city */
    MUNICIPIO_IBGE             INTEGER,
    /* a state registration, up to 14 digits: does not fit INTEGER */
    COD_SUBSTITUTO_TRIBUTARIO  BIGINT,
    CONSTRAINT PK_PARAMETRO2 PRIMARY KEY (CODIGO)
);

CREATE TABLE PARAMETRO3 (
    CODIGO               INTEGER NOT NULL,
    /* read as a time of day and formatted "HH:mm" */
    HR_FECHACX           TIME,
    IMP_ITEM_KITS        VARCHAR(1),
    CFOP_VENDA_DENTRO    VARCHAR(10),
    CFOP_VENDA_FORA      VARCHAR(10),
    DECIMAL_AUTOMATICO   VARCHAR(1),
    VLR_MAX_NOTAFISCAL   DOUBLE PRECISION,
    MENSAGEM_NFCE_VENDA  VARCHAR(1000),
    MENSAGEM_PROCON      VARCHAR(1000),
    MENSAGEM_NFE_VENDA   VARCHAR(1000),
    MOSTRA_CONTIGENCIA   VARCHAR(1),
    NFE_USAEVENTO        VARCHAR(1),
    CONSTRAINT PK_PARAMETRO3 PRIMARY KEY (CODIGO)
);

CREATE TABLE CONFIG_DFE (
    CODIGO               INTEGER NOT NULL,
    NFE_SSLLIB           INTEGER,
    NFE_CRYPTLIB         INTEGER,
    NFE_HTTPLIB          INTEGER,
    NFE_XMLSIGNLIB       INTEGER,
    NFE_SSLTYPE          INTEGER,
    NFSE_SSLLIB          INTEGER,
    DFE_CERT_PATH        VARCHAR(255),
    DFE_CERT_SERIE       VARCHAR(100),
    DFE_CERT_SENHA       VARCHAR(100),
    NFCE_TOKEN           VARCHAR(100),
    NFCE_IDTOKEN         VARCHAR(20),
    DFE_PROXY_HOST       VARCHAR(100),
    DFE_PROXY_PORT       VARCHAR(10),
    DFE_PROXY_USER       VARCHAR(100),
    DFE_PROXY_PASS       VARCHAR(100),
    NFCE_AMBIENTE        VARCHAR(20),
    NFSE_AMBIENTE        VARCHAR(20),
    NFE_TIPO_IMPRESSAO   VARCHAR(20),
    NFCE_TIPO_IMPRESSAO  VARCHAR(20),
    NFCE_TIPO_PAPEL      VARCHAR(20),
    DFE_LOGO_PATH        VARCHAR(255),
    NFE_PATH_XML         VARCHAR(255),
    NFE_PATH_SCHEMAS     VARCHAR(255),
    NFE_PATH_PDF         VARCHAR(255),
    /* holds the folder of the authority's answers, not a time-out */
    DFE_TIMEOUT          VARCHAR(255),
    TEMPO_CONSULTA_LOTE  INTEGER,
    NFE_FORMA_EMISSAO    VARCHAR(20),
    NFCE_FORMA_EMISSAO   VARCHAR(20),
    NFCE_USA_MONITOR     VARCHAR(1),
    NFCE_SERIE           INTEGER,
    DFE_CRT              INTEGER,
    NFE_CST_CSOSN        VARCHAR(10),
    CONSTRAINT PK_CONFIG_DFE PRIMARY KEY (CODIGO)
);

/* ------------------------------------------------------------------ */
/* Registries                                                          */
/* ------------------------------------------------------------------ */

CREATE TABLE CIDADE (
    CODIGO        INTEGER NOT NULL,
    NOME          VARCHAR(60),
    UF            VARCHAR(2),
    COD_CID_IBGE  INTEGER,
    FLAG_DELETA   VARCHAR(1),
    CONSTRAINT PK_CIDADE PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_CIDADE_NOME ON CIDADE (NOME);

/* neighbourhoods with their delivery fee */
CREATE TABLE ACADATIV (
    CODIGO       INTEGER NOT NULL,
    DESCRICAO    VARCHAR(60),
    VALOR_TAXA   DOUBLE PRECISION,
    FLAG_DELETA  VARCHAR(1),
    CONSTRAINT PK_ACADATIV PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_ACADATIV_DESCRICAO ON ACADATIV (DESCRICAO);

CREATE TABLE CONVENIO (
    CODIGO        INTEGER NOT NULL,
    NOME          VARCHAR(100),
    OBS_SITUACAO  VARCHAR(200),
    CONSTRAINT PK_CONVENIO PRIMARY KEY (CODIGO)
);

CREATE TABLE ACADTRAN (
    CODIGO  INTEGER NOT NULL,
    NOME    VARCHAR(100),
    FONE    VARCHAR(20),
    CONSTRAINT PK_ACADTRAN PRIMARY KEY (CODIGO)
);

CREATE TABLE ACADCLIE (
    CODIGO                INTEGER NOT NULL,
    NOME                  VARCHAR(100),
    FANTASIA              VARCHAR(100),
    ENDERECO              VARCHAR(100),
    NUMERO                VARCHAR(20),
    BAIRRO                VARCHAR(60),
    /* the neighbourhood (ACADATIV.CODIGO), not an activity */
    TIPO_ATIV             INTEGER,
    CIDADE_ASMAT          INTEGER,
    CIDADE                VARCHAR(60),
    UF                    VARCHAR(2),
    MUNICIPIO_IBGE        INTEGER,
    CEP                   VARCHAR(10),
    FONE                  VARCHAR(20),
    CPF                   VARCHAR(14),
    CGC                   VARCHAR(18),
    INSCRICAO             VARCHAR(20),
    INSC_MUNICIPAL        VARCHAR(20),
    SUBS_MUNICIPAL_SN     VARCHAR(1),
    PONTO_REFERENCIA      VARCHAR(100),
    E_MAIL                VARCHAR(100),
    CONCEITO              VARCHAR(1),
    TIPO_MENSAGEM_VISUAL  VARCHAR(1),
    MENSAGEM_VISUAL       VARCHAR(500),
    FLAG_DELETA           VARCHAR(1),
    VALE_TROCO            DOUBLE PRECISION,
    SALDO_LIMITE          DOUBLE PRECISION,
    DT_ULTIMA_COMPRA      DATE,
    PRACA                 INTEGER,
    CONVENIO              INTEGER,
    TRANSPORTADORA        INTEGER,
    CONSUMIDOR_FINAL      VARCHAR(1),
    TIPO_CLIENTE          VARCHAR(10),
    CONSTRAINT PK_ACADCLIE PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_ACADCLIE_NOME ON ACADCLIE (NOME);
CREATE INDEX IX_ACADCLIE_FANTASIA ON ACADCLIE (FANTASIA);
CREATE INDEX IX_ACADCLIE_FONE ON ACADCLIE (FONE);
CREATE INDEX IX_ACADCLIE_CGC ON ACADCLIE (CGC);
CREATE INDEX IX_ACADCLIE_CPF ON ACADCLIE (CPF);

/* waiters, delivery people and managers ('G') */
CREATE TABLE ACADVEND (
    CODIGO                     INTEGER NOT NULL,
    NOME                       VARCHAR(70),
    DESCTO_MAXIMO              DOUBLE PRECISION,
    TIPO_VENDEDOR              VARCHAR(1),
    /* compared as typed text by the approval screens */
    SENHA                      VARCHAR(20),
    COMISSAO_SOBRE_TELEVENDAS  INTEGER,
    CONSTRAINT PK_ACADVEND PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_ACADVEND_NOME ON ACADVEND (NOME);

CREATE TABLE TECNICO (
    CODIGO  INTEGER NOT NULL,
    NOME    VARCHAR(70),
    CONSTRAINT PK_TECNICO PRIMARY KEY (CODIGO)
);

CREATE TABLE ACADFORN (
    CODIGO        INTEGER NOT NULL,
    NOME          VARCHAR(100),
    RAZAO_SOCIAL  VARCHAR(100),
    ENDERECO      VARCHAR(100),
    NUMERO        VARCHAR(20),
    BAIRRO        VARCHAR(60),
    CEP           VARCHAR(10),
    FONE          VARCHAR(20),
    CGC           VARCHAR(18),
    CPF           VARCHAR(14),
    INSCRICAO     VARCHAR(20),
    E_MAIL        VARCHAR(100),
    COD_CIDADE    INTEGER,
    CONSTRAINT PK_ACADFORN PRIMARY KEY (CODIGO)
);

CREATE TABLE ACADFILIAL (
    CODIGO        INTEGER NOT NULL,
    NOME          VARCHAR(100),
    RAZAO_SOCIAL  VARCHAR(100),
    ENDERECO      VARCHAR(100),
    NUMERO        VARCHAR(20),
    BAIRRO        VARCHAR(60),
    CEP           VARCHAR(10),
    CGC           VARCHAR(18),
    INSCRICAO     VARCHAR(20),
    FONE          VARCHAR(20),
    E_MAIL        VARCHAR(100),
    COD_CIDADE    INTEGER,
    FLAG_DELETA   VARCHAR(1),
    CONSTRAINT PK_ACADFILIAL PRIMARY KEY (CODIGO)
);

CREATE TABLE ACADLABO (
    CODIGO  INTEGER NOT NULL,
    NOME    VARCHAR(100),
    CONSTRAINT PK_ACADLABO PRIMARY KEY (CODIGO)
);

CREATE TABLE ACADGPRD (
    CODIGO      INTEGER NOT NULL,
    /* 'ADICIONAL' marks the group of add-on products */
    DESCRICAO   VARCHAR(60),
    /* name of the production printer, not a key of IMPRESSORAS */
    IMPRESSORA  VARCHAR(100),
    CONSTRAINT PK_ACADGPRD PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_ACADGPRD_DESCRICAO ON ACADGPRD (DESCRICAO);

CREATE TABLE ACADPROD (
    CODIGO             INTEGER NOT NULL,
    NOME               VARCHAR(100),
    COD_BARRA          VARCHAR(14),
    REFERENCIA         VARCHAR(30),
    REFERENCIA2        VARCHAR(30),
    REFERENCIA4        VARCHAR(30),
    /* the product's NCM code (NCM.CODIGO) */
    REFERENCIA5        VARCHAR(10),
    APLICACAO          VARCHAR(100),
    GRUPO              INTEGER,
    UNIDADE            VARCHAR(6),
    TIPO_PRODUTO       VARCHAR(1),
    PRODUTO_FABRICADO  VARCHAR(1),
    PRECOVENDA_TELA    DOUBLE PRECISION,
    CUSTO_REPOSICAO    DOUBLE PRECISION,
    SALDO_ATU          DOUBLE PRECISION,
    FLAG_PROMOCAO      VARCHAR(1),
    PRECO_PROMOCAO     DOUBLE PRECISION,
    DATA_PROMOCAO      DATE,
    PESO_BRUTO         DOUBLE PRECISION,
    PESO_LIQUI         DOUBLE PRECISION,
    CFOP_VENDA         VARCHAR(10),
    CLASS_IPI_VENDA    VARCHAR(10),
    PERC_IPI_VENDA     DOUBLE PRECISION,
    NRLOTE             VARCHAR(30),
    LABORATORIO        INTEGER,
    FORNECEDOR         INTEGER,
    FLAG_DELETA        VARCHAR(1),
    ULTM_VENDA         DATE,
    CONSTRAINT PK_ACADPROD PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_ACADPROD_NOME ON ACADPROD (NOME);
CREATE INDEX IX_ACADPROD_COD_BARRA ON ACADPROD (COD_BARRA);
CREATE INDEX IX_ACADPROD_REFERENCIA ON ACADPROD (REFERENCIA);
CREATE INDEX IX_ACADPROD_GRUPO ON ACADPROD (GRUPO);

CREATE TABLE KITS (
    CODIGO_KITS     INTEGER NOT NULL,
    CODIGO_PRODUTO  INTEGER NOT NULL,
    QUANTIDADE      DOUBLE PRECISION,
    CONSTRAINT PK_KITS PRIMARY KEY (CODIGO_KITS, CODIGO_PRODUTO)
);

/* receipt printers */
CREATE TABLE IMPRESSORAS (
    CODIGO      INTEGER NOT NULL,
    NOME_IMPRE  VARCHAR(100),
    PATH_IMPRE  VARCHAR(255),
    NRIMPRE     INTEGER,
    CONSTRAINT PK_IMPRESSORAS PRIMARY KEY (CODIGO)
);

/* cash-drawer set-up of the terminal */
CREATE TABLE CAIXA_PDV (
    CODIGO                  INTEGER NOT NULL,
    /* the first two characters are read as a number */
    MODELO_IMPRESSORA       VARCHAR(40),
    MARCA_GAVETA            VARCHAR(40),
    CAMINHO_PORTA_GAVETA    VARCHAR(255),
    PORTA_IMPRESSORA        VARCHAR(60),
    BAUD_RATE_ECF           INTEGER,
    TIMEOUT                 INTEGER,
    INTERVALO               INTEGER,
    ARREDONDA_QTDE          VARCHAR(1),
    GAVETA_SINAL_INVERTIDO  VARCHAR(1),
    CONSTRAINT PK_CAIXA_PDV PRIMARY KEY (CODIGO)
);

/* ------------------------------------------------------------------ */
/* Tables, tabs and deliveries being served                            */
/* ------------------------------------------------------------------ */

CREATE TABLE MESA2 (
    CODIGO       INTEGER NOT NULL,
    HORA_INICIO  TIMESTAMP,
    HORA_ULTIMO  TIMESTAMP,
    GARCOM       INTEGER,
    OBSERVACAO   VARCHAR(200),
    /* kept by the triggers of the order lines */
    VLR_TOTAL    DOUBLE PRECISION DEFAULT 0 NOT NULL,
    STATUS       VARCHAR(1),
    CLIENTE      INTEGER,
    CONSTRAINT PK_MESA2 PRIMARY KEY (CODIGO)
);

CREATE TABLE MESA_ITEM2 (
    CODIGO_MESA    INTEGER NOT NULL,
    SEQ_PRODUTO    INTEGER NOT NULL,
    COD_PRODUTO    INTEGER,
    QUANTIDADE     DOUBLE PRECISION,
    VLR_UNITARIO   DOUBLE PRECISION,
    NOME           VARCHAR(100),
    GARCOM         INTEGER,
    /* the note editor puts no limit on the kitchen note */
    OBSERVACAO     VARCHAR(4000),
    IMPRIMIR       VARCHAR(1),
    /* kept by triggers */
    SUB_TOTAL      DOUBLE PRECISION DEFAULT 0 NOT NULL,
    VLR_ADICIONAL  DOUBLE PRECISION DEFAULT 0 NOT NULL,
    VLR_TOTAL      DOUBLE PRECISION DEFAULT 0 NOT NULL,
    CONSTRAINT PK_MESA_ITEM2 PRIMARY KEY (CODIGO_MESA, SEQ_PRODUTO)
);

/* A line may carry several add-ons, even the same product twice, so the
   key is a number of its own; the program never names it. */
CREATE TABLE MESA2_ITEM_ADICIONAL (
    ID_ADICIONAL        INTEGER NOT NULL,
    COD_MESA            INTEGER NOT NULL,
    SEQ_PROD            INTEGER NOT NULL,
    COD_PROD_ADICIONAL  INTEGER,
    QUANTIDADE          DOUBLE PRECISION,
    VLR_UNITARIO        DOUBLE PRECISION,
    /* kept by a trigger */
    VLR_TOTAL           DOUBLE PRECISION DEFAULT 0 NOT NULL,
    CONSTRAINT PK_MESA2_ITEM_ADICIONAL PRIMARY KEY (ID_ADICIONAL)
);
CREATE INDEX IX_MESA2_ITEM_ADICIONAL_LINHA ON MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD);

/* payments of the last partial bill; emptied before each one */
CREATE TABLE PAGTO_MESA (
    NRMESA     INTEGER NOT NULL,
    SEQUENCIA  INTEGER NOT NULL,
    VALOR      DOUBLE PRECISION,
    MOEDA      INTEGER,
    CONSTRAINT PK_PAGTO_MESA PRIMARY KEY (NRMESA, SEQUENCIA)
);

/* ------------------------------------------------------------------ */
/* Sales, receivables, cash and stock                                  */
/* ------------------------------------------------------------------ */

CREATE TABLE TPMOEDAS (
    CODIGO           INTEGER NOT NULL,
    NOME             VARCHAR(40),
    /* 'P' paid at once; anything else is charged to the customer */
    PAGAMENTO        VARCHAR(1),
    TPMOEDA_SPED     VARCHAR(2),
    FLAG_FLUXOCAIXA  VARCHAR(1),
    /* the first two characters are the note's payment-means code */
    TPMOEDA_NCFE     VARCHAR(40),
    BAND_CARD        VARCHAR(40),
    ADMIN_CARTAO     INTEGER,
    CONSTRAINT PK_TPMOEDAS PRIMARY KEY (CODIGO)
);

CREATE TABLE PLANOCTA (
    CODIGO     INTEGER NOT NULL,
    DESCRICAO  VARCHAR(100),
    DEB_CRE    VARCHAR(10),
    CONSTRAINT PK_PLANOCTA PRIMARY KEY (CODIGO)
);

/* last number handed out per prefix (CLI, TPV, VDA, CAR, NFC, ...) */
CREATE TABLE ACADMEST (
    MST_CADS  VARCHAR(10) NOT NULL,
    MST_DESC  VARCHAR(60),
    MST_PROX  INTEGER,
    CONSTRAINT PK_ACADMEST PRIMARY KEY (MST_CADS)
);

/* last cash-book register number per type and day */
CREATE TABLE DATAREG (
    TIPO  VARCHAR(5) NOT NULL,
    DATA  DATE NOT NULL,
    REG   INTEGER,
    CONSTRAINT PK_DATAREG PRIMARY KEY (TIPO, DATA)
);

CREATE TABLE VENDAS (
    CODIGO                   INTEGER NOT NULL,
    DT_EMISSAO               DATE,
    DT_SAIDA                 DATE,
    HR_SAIDA                 VARCHAR(8),
    COD_CLIENTE              INTEGER,
    CFOP                     VARCHAR(10),
    ENTREGA                  VARCHAR(3),
    VENDEDOR                 INTEGER,
    CONVENIO                 INTEGER,
    TECNICO                  INTEGER,
    VLR_DESC                 DOUBLE PRECISION,
    VLRTOT_PROD              DOUBLE PRECISION,
    VLRTOT_SERV              DOUBLE PRECISION,
    VLRTOT_NOTA              DOUBLE PRECISION,
    VLR_PAGO                 DOUBLE PRECISION,
    VLRENC_FIN               DOUBLE PRECISION,
    TROCO                    DOUBLE PRECISION,
    PRACA_CLIENTE            INTEGER,
    PLANO_CTA                INTEGER,
    MES_FG                   INTEGER,
    ANO_FG                   INTEGER,
    LANCTO_CTARECEBER        INTEGER,
    STATUS                   VARCHAR(1),
    VLR_COMISS               DOUBLE PRECISION,
    PERC_COMISSAO            DOUBLE PRECISION,
    VLR_ICM                  DOUBLE PRECISION,
    BASE_ICMS                DOUBLE PRECISION,
    VLR_IPI                  DOUBLE PRECISION,
    BASE_IPI                 DOUBLE PRECISION,
    VLRTOT_ISS               DOUBLE PRECISION,
    TOT_PESOBRUTO            DOUBLE PRECISION,
    TOT_PESOLIQUID           DOUBLE PRECISION,
    REG_CAIXA                VARCHAR(6),
    DESCTO_ACUM_PRODUTOS     DOUBLE PRECISION,
    QTD_COUVER               DOUBLE PRECISION,
    VLR_UNIT_COVER           DOUBLE PRECISION,
    VLR_ENTREGA              DOUBLE PRECISION,
    VLR_GARCON               DOUBLE PRECISION,
    TERMINAL                 VARCHAR(3),
    TURNO                    VARCHAR(2),
    HASHVENDITEM             VARCHAR(32),
    OBSERV_VENDA             VARCHAR(1000),
    SERVICO                  VARCHAR(1000),
    /* cancellation, written by the back office */
    GERENTE_STATUS           INTEGER,
    DATA_STATUS              DATE,
    MOTIVO_CANCELAMENTO      VARCHAR(300),
    USUARIO_CANCELAMENTO     VARCHAR(30),
    /* fiscal note of the sale */
    NRO_NOTA                 VARCHAR(15),
    SER_NOTA                 VARCHAR(3),
    TIPO_FRETE               VARCHAR(2),
    VLR_FRETE                DOUBLE PRECISION,
    VLR_SEGURO               DOUBLE PRECISION,
    VLR_OUTRASDESPESAS       DOUBLE PRECISION,
    MARCA_MERCADORIA         VARCHAR(60),
    ESPECIE_MERCADORIA       VARCHAR(60),
    NUMERO_MERCADORIA        VARCHAR(60),
    QUANTID_VOLUME           DOUBLE PRECISION,
    COD_TRANS                INTEGER,
    PLACA                    VARCHAR(10),
    UF_PLACA                 VARCHAR(2),
    VLR_SUBSTTRIB            DOUBLE PRECISION,
    VLRBASE_SUBSTTRIB        DOUBLE PRECISION,
    VLRICM_SUBSTTRIB         DOUBLE PRECISION,
    IE_SUBSTITUTO            VARCHAR(20),
    VLR_NOTAFISCAL_EMITIDA   DOUBLE PRECISION,
    PERC_NOTAFISCAL_EMITIDA  DOUBLE PRECISION,
    VLRTOT_NFE_100           DOUBLE PRECISION,
    INFORMACAO1_NF           VARCHAR(2000),
    BASE_PIS                 DOUBLE PRECISION,
    PERC_PIS                 DOUBLE PRECISION,
    QUANT_BASE_PIS           DOUBLE PRECISION,
    PERC_PIS_EM_REAIS        DOUBLE PRECISION,
    VALOR_PIS                DOUBLE PRECISION,
    BASE_COFINS              DOUBLE PRECISION,
    PERC_COFINS              DOUBLE PRECISION,
    QUANT_BASE_COFINS        DOUBLE PRECISION,
    PERC_COFINS_EM_REAIS     DOUBLE PRECISION,
    VALOR_COFINS             DOUBLE PRECISION,
    NOTAFISCAL_EMITIDA       INTEGER,
    DATA_NOTAFISCAL_EMITIDA  DATE,
    DATA_AUTORIZACAO         DATE,
    EMITIU                   VARCHAR(1),
    TIPO_TRANSMISSAO         VARCHAR(1),
    CHAVE_NFE                VARCHAR(44),
    NOME_ARQ_XML             VARCHAR(100),
    SITUACAO_NFE             VARCHAR(1),
    COD_SIT_SPED             VARCHAR(2),
    ERRO_NFE                 INTEGER,
    PROTOCOLO_ENVIO_NFE      VARCHAR(60),
    IND_EMIT_SPED            VARCHAR(1),
    CONSTRAINT PK_VENDAS PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_VENDAS_DT_EMISSAO ON VENDAS (DT_EMISSAO);
CREATE INDEX IX_VENDAS_COD_CLIENTE ON VENDAS (COD_CLIENTE);
CREATE INDEX IX_VENDAS_VENDEDOR ON VENDAS (VENDEDOR);
CREATE INDEX IX_VENDAS_ENTREGA ON VENDAS (ENTREGA);

CREATE TABLE VENDITEM (
    CODIGO_VENDA              INTEGER NOT NULL,
    SEQ_PRODUTO               INTEGER NOT NULL,
    COD_PRODUTO               INTEGER,
    UNIDADE                   VARCHAR(6),
    COD_CLIENTE               INTEGER,
    QUANTIDADE                DOUBLE PRECISION,
    VLR_UNITARIO              DOUBLE PRECISION,
    VLR_TOTAL                 DOUBLE PRECISION,
    VLR_TOTPRODUTO            DOUBLE PRECISION,
    PERC_ICMS                 DOUBLE PRECISION,
    VLR_ICMS                  DOUBLE PRECISION,
    PERC_DESC                 DOUBLE PRECISION,
    VLR_DESC                  DOUBLE PRECISION,
    PERC_IPI                  DOUBLE PRECISION,
    VLR_IPI                   DOUBLE PRECISION,
    VLR_DESCONTO_FINAL        DOUBLE PRECISION,
    VLRENC_FIN_TOTAL          DOUBLE PRECISION,
    DT_NOTA                   DATE,
    /* sale recording writes TBLPRECO, the note transfer reads TBL_PRECO */
    TBLPRECO                  INTEGER,
    TBL_PRECO                 INTEGER,
    CLAS_FISC                 VARCHAR(10),
    VENDEDOR                  INTEGER,
    STATUS                    VARCHAR(1),
    CUSTO_REPOSICAO_UNITARIO  DOUBLE PRECISION,
    CFOP                      VARCHAR(10),
    COD_STRIB                 VARCHAR(5),
    TIPO_PRODUTO              VARCHAR(1),
    PERC_SUBSTITUTO           DOUBLE PRECISION,
    VLR_SUBSTITUTO            DOUBLE PRECISION,
    BASE_SUBSTITUTO           DOUBLE PRECISION,
    ALIQ_ICMS_SUBSTTRIB       DOUBLE PRECISION,
    NRLOTE                    VARCHAR(30),
    VLR_FRETE                 DOUBLE PRECISION,
    VLR_SEGURO                DOUBLE PRECISION,
    VLR_DESPESAS              DOUBLE PRECISION,
    CLASSIF_PIS               VARCHAR(10),
    CLASSIF_COFINS            VARCHAR(10),
    CLASS_IPI_VENDA           VARCHAR(10),
    CONSTRAINT PK_VENDITEM PRIMARY KEY (CODIGO_VENDA, SEQ_PRODUTO)
);
CREATE INDEX IX_VENDITEM_COD_PRODUTO ON VENDITEM (COD_PRODUTO);

/* add-ons of recorded sales; COD_MESA holds the sale number */
CREATE TABLE VENDA_ADICIONAL (
    ID_ADICIONAL        INTEGER NOT NULL,
    COD_MESA            INTEGER NOT NULL,
    SEQ_PROD            INTEGER,
    COD_PROD_ADICIONAL  INTEGER,
    QUANTIDADE          DOUBLE PRECISION,
    VLR_UNITARIO        DOUBLE PRECISION,
    VLR_TOTAL           DOUBLE PRECISION,
    CONSTRAINT PK_VENDA_ADICIONAL PRIMARY KEY (ID_ADICIONAL)
);
CREATE INDEX IX_VENDA_ADICIONAL_VENDA ON VENDA_ADICIONAL (COD_MESA, SEQ_PROD);

CREATE TABLE CTARECEB (
    LANCTO           INTEGER NOT NULL,
    CLIENTE          INTEGER,
    CTA_RECEITA      INTEGER,
    HISTORICO        VARCHAR(100),
    NRO_NOTA         VARCHAR(15),
    DT_LANCTO        DATE,
    VALOR_TOTAL      DOUBLE PRECISION,
    PARCELAS         INTEGER,
    FLAG_AUTOMATICO  VARCHAR(1),
    COD_VENDA        INTEGER,
    CONSTRAINT PK_CTARECEB PRIMARY KEY (LANCTO)
);

CREATE TABLE PARCRECE (
    LANCTO              INTEGER NOT NULL,
    /* "01", "02", ...; sorted elsewhere with CAST(PARCELA AS INTEGER) */
    PARCELA             VARCHAR(3) NOT NULL,
    DT_VENCTO           DATE,
    VALOR               DOUBLE PRECISION,
    VLR_PAGO            DOUBLE PRECISION,
    VLRABAIXAR          DOUBLE PRECISION,
    DOCUMENTO           VARCHAR(20),
    NRDOCTO_CARTAO      VARCHAR(16),
    CLIENTE             INTEGER,
    MOEDA_APAGAR        INTEGER,
    CODIGO_CONVENIO     INTEGER,
    STATUS              VARCHAR(10),
    DATAMOVTOCAIXA      DATE,
    REGMOVTOCAIXA       VARCHAR(6),
    CODIGO_VENDA        INTEGER,
    NRO_NOTA            VARCHAR(15),
    CTA_RECEITA         INTEGER,
    CTA_CORRENTE        INTEGER,
    DT_PAGTO            DATE,
    MOEDA_PAGTO         INTEGER,
    DOCUMENTO_PAGTO     VARCHAR(20),
    RECEBEU_AUTOMATICO  VARCHAR(1),
    USUARIO             VARCHAR(30),
    JUROS               DOUBLE PRECISION,
    DIAS_ATRASO         INTEGER,
    CONSTRAINT PK_PARCRECE PRIMARY KEY (LANCTO, PARCELA)
);
CREATE INDEX IX_PARCRECE_CLIENTE_STATUS ON PARCRECE (CLIENTE, STATUS);

/* day balance per payment type */
CREATE TABLE ABREMOED (
    DATA      DATE NOT NULL,
    TERMINAL  VARCHAR(3) NOT NULL,
    TURNO     VARCHAR(2) NOT NULL,
    TPMOEDA   INTEGER NOT NULL,
    SALDO     DOUBLE PRECISION,
    CONSTRAINT PK_ABREMOED PRIMARY KEY (DATA, TERMINAL, TURNO, TPMOEDA)
);

/* cash book; REG comes from DATAREG type 'C' */
CREATE TABLE TBLCAIXA (
    DATAMOV    DATE NOT NULL,
    REG        VARCHAR(6) NOT NULL,
    FLAG_CTRL  VARCHAR(1),
    MOEDA      INTEGER,
    VALOR      DOUBLE PRECISION,
    COMP_HIS   VARCHAR(100),
    CONTA      INTEGER,
    DEB_CRE    VARCHAR(10),
    MES_FG     INTEGER,
    ANO_FG     INTEGER,
    CLIFOR     INTEGER,
    HORA       VARCHAR(8),
    TERMINAL   VARCHAR(3),
    TURNO      VARCHAR(2),
    CONSTRAINT PK_TBLCAIXA PRIMARY KEY (DATAMOV, REG)
);

CREATE TABLE SLDCAIXA (
    DT_CAIXA  DATE NOT NULL,
    CREDITO   DOUBLE PRECISION,
    DEBITO    DOUBLE PRECISION,
    SALDO     DOUBLE PRECISION,
    CONSTRAINT PK_SLDCAIXA PRIMARY KEY (DT_CAIXA)
);

/* Stock card. SEQUENCIA runs per day across all products (MAX+1 of the
   day), so the day and the sequence are the key: a second workstation
   numbering the same day at the same moment fails instead of doubling. */
CREATE TABLE FICHAEST (
    DATA                     DATE NOT NULL,
    SEQUENCIA                INTEGER NOT NULL,
    PRODUTO                  INTEGER NOT NULL,
    TIPO                     VARCHAR(2),
    QUANTIDADE               DOUBLE PRECISION,
    CODIGO_TIPO              INTEGER,
    SALDO_ATUALIZADO         DOUBLE PRECISION,
    DOCTO_FISCAL             VARCHAR(20),
    SALDO_ATUALIZADO_FISCAL  DOUBLE PRECISION,
    CONSTRAINT PK_FICHAEST PRIMARY KEY (DATA, SEQUENCIA)
);
CREATE INDEX IX_FICHAEST_PRODUTO_DATA ON FICHAEST (PRODUTO, DATA);
/* the next sequence of a day (MAX(SEQUENCIA) WHERE DATA=...), taken per sale line while the workstation holds
   the recording turn: the key's ascending index would read every stock card of the day */
CREATE DESCENDING INDEX IX_FICHAEST_DATA_SEQ_DESC ON FICHAEST (DATA, SEQUENCIA);

/* change-voucher ledger */
CREATE TABLE FICHAVALE (
    ID_FICHAVALE  INTEGER NOT NULL,
    DATA          DATE,
    LEGENDA       VARCHAR(5),
    CLIENTE       INTEGER,
    COD_OPERACAO  INTEGER,
    PARCELA       VARCHAR(5),
    SALDO_ANTER   DOUBLE PRECISION,
    SALDO_MOVTO   DOUBLE PRECISION,
    SALDO_ATUAL   DOUBLE PRECISION,
    USUARIO       VARCHAR(30),
    CONSTRAINT PK_FICHAVALE PRIMARY KEY (ID_FICHAVALE)
);
CREATE INDEX IX_FICHAVALE_CLIENTE ON FICHAVALE (CLIENTE, DATA);

/* back-office documents read by the sale sheet and the sale e-mail */
CREATE TABLE ORCAMENT (
    CODIGO        INTEGER NOT NULL,
    CLIENTE       INTEGER,
    CODIGO_VENDA  INTEGER,
    TEXTO         BLOB SUB_TYPE TEXT,
    CONSTRAINT PK_ORCAMENT PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_ORCAMENT_CODIGO_VENDA ON ORCAMENT (CODIGO_VENDA);

CREATE TABLE OSPEDIDO (
    CODIGO   INTEGER NOT NULL,
    CLIENTE  INTEGER,
    CONSTRAINT PK_OSPEDIDO PRIMARY KEY (CODIGO)
);

/* ------------------------------------------------------------------ */
/* Fiscal documents                                                    */
/* ------------------------------------------------------------------ */

CREATE TABLE UFICMS (
    UF                   VARCHAR(2) NOT NULL,
    PERC_ICMS_VENDA      DOUBLE PRECISION,
    PERC_ICMS_VENDA_CPF  DOUBLE PRECISION,
    PERC_ICMS_COMPRA     DOUBLE PRECISION,
    CONSTRAINT PK_UFICMS PRIMARY KEY (UF)
);

CREATE TABLE NCM (
    CODIGO             VARCHAR(10) NOT NULL,
    DESCRICAO          VARCHAR(500),
    NACIONALFEDERAL    DOUBLE PRECISION,
    IMPORTADOSFEDERAL  DOUBLE PRECISION,
    ESTADUAL           DOUBLE PRECISION,
    MUNICIPAL          DOUBLE PRECISION,
    CONSTRAINT PK_NCM PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_NCM_DESCRICAO ON NCM (DESCRICAO);

CREATE TABLE ACADCFOP (
    CODIGO          VARCHAR(10) NOT NULL,
    DESCRICAO       VARCHAR(500),
    CONTROLE        VARCHAR(10),
    TIPO_UF         VARCHAR(20),
    TEXTO_ORIGINAL  VARCHAR(2000),
    CONSTRAINT PK_ACADCFOP PRIMARY KEY (CODIGO)
);

/* REGIME is CONFIG_DFE.DFE_CRT as text: '1' normal CSTs, '2' Simples CSOSNs */
CREATE TABLE ACADCST (
    CODIGO     VARCHAR(5) NOT NULL,
    REGIME     VARCHAR(1) NOT NULL,
    DESCRICAO  VARCHAR(300),
    CONSTRAINT PK_ACADCST PRIMARY KEY (CODIGO, REGIME)
);

CREATE TABLE NOTA_FISCAL (
    TIPO_NFE                 VARCHAR(2) NOT NULL,
    CODIGO_NF                INTEGER NOT NULL,
    COD_MOD_SPED             VARCHAR(2),
    TIPO_REGISTRO            VARCHAR(2),
    SER_NOTA                 VARCHAR(3),
    NRO_NOTA                 VARCHAR(15),
    NOTAFISCAL_EMITIDA       INTEGER,
    DT_EMISSAO               DATE,
    DT_SAIDA                 DATE,
    HR_SAIDA                 VARCHAR(8),
    COD_CLIENTE              INTEGER,
    CFOP                     VARCHAR(10),
    TIPO_FRETE               VARCHAR(2),
    VLR_FRETE                DOUBLE PRECISION,
    VLRENC_FIN               DOUBLE PRECISION,
    VLR_DESC                 DOUBLE PRECISION,
    VLR_SEGURO               DOUBLE PRECISION,
    VLR_OUTRASDESPESAS       DOUBLE PRECISION,
    VLR_IPI                  DOUBLE PRECISION,
    VLR_ICM                  DOUBLE PRECISION,
    BASE_ICMS                DOUBLE PRECISION,
    BASE_IPI                 DOUBLE PRECISION,
    VLRTOT_PROD              DOUBLE PRECISION,
    VLRTOT_NOTA              DOUBLE PRECISION,
    VLRTOT_NFE_100           DOUBLE PRECISION,
    VLR_NOTAFISCAL_EMITIDA   DOUBLE PRECISION,
    VLR_SUBSTTRIB            DOUBLE PRECISION,
    VLRICM_SUBSTTRIB         DOUBLE PRECISION,
    VLRBASE_SUBSTTRIB        DOUBLE PRECISION,
    MARCA_MERCADORIA         VARCHAR(60),
    ESPECIE_MERCADORIA       VARCHAR(60),
    NUMERO_MERCADORIA        VARCHAR(60),
    TOT_PESOBRUTO            DOUBLE PRECISION,
    TOT_PESOLIQUID           DOUBLE PRECISION,
    QUANTID_VOLUME           DOUBLE PRECISION,
    COD_TRANS                INTEGER,
    PLACA                    VARCHAR(10),
    UF_PLACA                 VARCHAR(2),
    VLR_PAGO                 DOUBLE PRECISION,
    TROCO                    DOUBLE PRECISION,
    STATUS                   VARCHAR(1),
    DATA_STATUS              TIMESTAMP,
    IE_SUBSTITUTO            VARCHAR(20),
    EMITIU                   VARCHAR(1),
    PERC_NOTAFISCAL_EMITIDA  DOUBLE PRECISION,
    DATA_NOTAFISCAL_EMITIDA  DATE,
    DATA_AUTORIZACAO         DATE,
    COD_SIT_SPED             VARCHAR(2),
    INFORMACAO1_NF           VARCHAR(2000),
    BASE_PIS                 DOUBLE PRECISION,
    PERC_PIS                 DOUBLE PRECISION,
    QUANT_BASE_PIS           DOUBLE PRECISION,
    PERC_PIS_EM_REAIS        DOUBLE PRECISION,
    VALOR_PIS                DOUBLE PRECISION,
    BASE_COFINS              DOUBLE PRECISION,
    PERC_COFINS              DOUBLE PRECISION,
    QUANT_BASE_COFINS        DOUBLE PRECISION,
    PERC_COFINS_EM_REAIS     DOUBLE PRECISION,
    VALOR_COFINS             DOUBLE PRECISION,
    CODIGO_VENDA             INTEGER,
    LANCTO_CTARECEBER        INTEGER,
    CHAVE_NFE                VARCHAR(44),
    NOME_ARQ_XML             VARCHAR(100),
    ERRO_NFE                 INTEGER,
    SITUACAO_NFE             VARCHAR(1),
    TIPO_TRANSMISSAO         VARCHAR(1),
    PROTOCOLO_ENVIO_NFE      VARCHAR(60),
    IND_EMIT_SPED            VARCHAR(1),
    ARQXML                   BLOB SUB_TYPE TEXT,
    RETORNO_ENVIO            VARCHAR(100),
    RETORNO_CONSULTA         VARCHAR(100),
    EVE_DATA                 TIMESTAMP,
    EVE_PROTOCOLO            VARCHAR(60),
    EVE_ERRO_NFE             INTEGER,
    EVE_TP_EVENTO            VARCHAR(60),
    EVE_SEQUENCIA            INTEGER,
    EVE_NOME_ARQ             VARCHAR(150),
    CONSTRAINT PK_NOTA_FISCAL PRIMARY KEY (TIPO_NFE, CODIGO_NF)
);
/* the key is unique in practice, but the issue flow stores it in more
   than one step: an index, not a constraint */
CREATE INDEX IX_NOTA_FISCAL_CHAVE_NFE ON NOTA_FISCAL (CHAVE_NFE);
CREATE INDEX IX_NOTA_FISCAL_CODIGO_VENDA ON NOTA_FISCAL (CODIGO_VENDA);

CREATE TABLE ITEM_NOTA_FISCAL (
    TIPO_NFE             VARCHAR(2) NOT NULL,
    CODIGO_NF            INTEGER NOT NULL,
    SEQ_PRODUTO          INTEGER NOT NULL,
    SER_NOTA             VARCHAR(3),
    COD_PRODUTO          INTEGER,
    UNIDADE              VARCHAR(6),
    QUANTIDADE           DOUBLE PRECISION,
    VLR_UNITARIO         DOUBLE PRECISION,
    PERC_ICMS            DOUBLE PRECISION,
    VLR_ICMS             DOUBLE PRECISION,
    BASE_ICM             DOUBLE PRECISION,
    PERC_IPI             DOUBLE PRECISION,
    VLR_IPI              DOUBLE PRECISION,
    PERC_SUBSTITUTO      DOUBLE PRECISION,
    VLR_SUBSTITUTO       DOUBLE PRECISION,
    BASE_SUBSTITUTO      DOUBLE PRECISION,
    ALIQ_ICMS_SUBSTTRIB  DOUBLE PRECISION,
    VLR_DESC             DOUBLE PRECISION,
    VLR_TOTAL            DOUBLE PRECISION,
    VLR_TOTPRODUTO       DOUBLE PRECISION,
    DT_NOTA              DATE,
    CLAS_FISC            VARCHAR(10),
    TIPO_PRODUTO         VARCHAR(1),
    NRLOTE               VARCHAR(30),
    VLR_FRETE            DOUBLE PRECISION,
    VLR_SEGURO           DOUBLE PRECISION,
    VLR_DESPESAS         DOUBLE PRECISION,
    COD_STRIB            VARCHAR(5),
    CLASSIF_PIS          VARCHAR(10),
    CLASSIF_COFINS       VARCHAR(10),
    CLASS_IPI_VENDA      VARCHAR(10),
    CFOP                 VARCHAR(10),
    /* tax detail of the XML item, read by the note loader */
    PERC_RED_ICMSST      DOUBLE PRECISION,
    VBCSTRET             DOUBLE PRECISION,
    VICMSSTRET           DOUBLE PRECISION,
    PCREDSN              DOUBLE PRECISION,
    VCREDICMSSN          DOUBLE PRECISION,
    PMVAST               DOUBLE PRECISION,
    CLENQIPI             VARCHAR(5),
    CNPJPROD             VARCHAR(14),
    CSELOIPI             VARCHAR(60),
    CENQIPI              VARCHAR(3),
    VBCII                DOUBLE PRECISION,
    VDESPADU             DOUBLE PRECISION,
    VII                  DOUBLE PRECISION,
    VIOF                 DOUBLE PRECISION,
    VBCPISST             DOUBLE PRECISION,
    PPISST               DOUBLE PRECISION,
    VALIQPRODPISST       DOUBLE PRECISION,
    VPISST               DOUBLE PRECISION,
    VBCCOFINS            DOUBLE PRECISION,
    VALIQPRODCOFINS      DOUBLE PRECISION,
    VBCCOFINSST          DOUBLE PRECISION,
    PCOFINSST            DOUBLE PRECISION,
    VALIQPRODCOFINSST    DOUBLE PRECISION,
    VCOFINSST            DOUBLE PRECISION,
    VALOR_PIS            DOUBLE PRECISION,
    VALOR_COFINS         DOUBLE PRECISION,
    PERC_PIS             DOUBLE PRECISION,
    PERC_COFINS          DOUBLE PRECISION,
    VEIC_TPOP            VARCHAR(1),
    VEIC_CHASSI          VARCHAR(17),
    VEIC_NSERIE          VARCHAR(9),
    VEIC_NMOTOR          VARCHAR(21),
    VEIC_VIN             VARCHAR(1),
    VEIC_TPREST          VARCHAR(1),
    PERC_RED_BASE_ICMS   DOUBLE PRECISION,
    MOD_BCICMS           VARCHAR(1),
    MOD_BCICMS_ST        VARCHAR(1),
    QSELOIPI             DOUBLE PRECISION,
    VBCIPI               DOUBLE PRECISION,
    QUNIDIPI             DOUBLE PRECISION,
    VUNIDIPI             DOUBLE PRECISION,
    VBCPIS               DOUBLE PRECISION,
    QBCPRODPIS           DOUBLE PRECISION,
    VALIQPRODPIS         DOUBLE PRECISION,
    QBCPRODPISST         DOUBLE PRECISION,
    QBCPRODCOFINS        DOUBLE PRECISION,
    QBCPRODCOFINSST      DOUBLE PRECISION,
    EXIPI                VARCHAR(3),
    QTRIB                DOUBLE PRECISION,
    VUNTRIB              DOUBLE PRECISION,
    CEST                 VARCHAR(7),
    VBCUFDEST            DOUBLE PRECISION,
    PFCPUFDEST           DOUBLE PRECISION,
    PICMSUFDEST          DOUBLE PRECISION,
    PICMSINTER           DOUBLE PRECISION,
    PICMSINTERPART       DOUBLE PRECISION,
    VFCPUFDEST           DOUBLE PRECISION,
    VICMSUFDEST          DOUBLE PRECISION,
    VICMSUFREMET         DOUBLE PRECISION,
    VBCFCP               DOUBLE PRECISION,
    PFCP                 DOUBLE PRECISION,
    VFCP                 DOUBLE PRECISION,
    VBCFCPST             DOUBLE PRECISION,
    PFCPST               DOUBLE PRECISION,
    VFCPST               DOUBLE PRECISION,
    VBCFCPSTRET          DOUBLE PRECISION,
    PFCPSTRET            DOUBLE PRECISION,
    VFCPSTRET            DOUBLE PRECISION,
    PST                  DOUBLE PRECISION,
    VBCFCPUFDEST         DOUBLE PRECISION,
    CONSTRAINT PK_ITEM_NOTA_FISCAL PRIMARY KEY (TIPO_NFE, CODIGO_NF, SEQ_PRODUTO)
);

/* append-only; committed in its own transaction by the fiscal service */
CREATE TABLE LOGNFE (
    CODIGO         INTEGER NOT NULL,
    DATA_HORA      TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    CODIGO_NF      INTEGER,
    TIPO_NFE       VARCHAR(2),
    SER_NOTA       VARCHAR(3),
    CHAVE_NFE      VARCHAR(44),
    ERRO_NFE       INTEGER,
    MSGNFE         VARCHAR(300),
    TIPO_REGISTRO  VARCHAR(2),
    COD_REGISTRO   INTEGER,
    ARQXML         BLOB SUB_TYPE TEXT,
    CONSTRAINT PK_LOGNFE PRIMARY KEY (CODIGO)
);
CREATE INDEX IX_LOGNFE_CHAVE_NFE ON LOGNFE (CHAVE_NFE);

/* latest authority text per status code */
CREATE TABLE ERRO_NFE (
    CODIGO  INTEGER NOT NULL,
    TEXTO   VARCHAR(300),
    CONSTRAINT PK_ERRO_NFE PRIMARY KEY (CODIGO)
);

/* Other item tables the note item editor accepts by name. The back office
   owns them; only the columns the editor reads and writes are here. */
CREATE TABLE VENDITEM_DEVOLVIDAS (
    CODIGO_VENDA  INTEGER NOT NULL,
    SEQ_PRODUTO   INTEGER NOT NULL,
    COD_PRODUTO   INTEGER,
    COD_STRIB     VARCHAR(5),
    CFOP          VARCHAR(10),
    CONSTRAINT PK_VENDITEM_DEVOLVIDAS PRIMARY KEY (CODIGO_VENDA, SEQ_PRODUTO)
);

CREATE TABLE COMPITEM (
    CODIGO_COMPRA  INTEGER NOT NULL,
    SEQ_PRODUTO    INTEGER NOT NULL,
    COD_PRODUTO    INTEGER,
    COD_STRIB      VARCHAR(5),
    CFOP           VARCHAR(10),
    CONSTRAINT PK_COMPITEM PRIMARY KEY (CODIGO_COMPRA, SEQ_PRODUTO)
);

CREATE TABLE DEVOLVECOMPITEM (
    CODIGO_COMPRA  INTEGER NOT NULL,
    SEQ_PRODUTO    INTEGER NOT NULL,
    COD_PRODUTO    INTEGER,
    COD_STRIB      VARCHAR(5),
    CFOP           VARCHAR(10),
    CONSTRAINT PK_DEVOLVECOMPITEM PRIMARY KEY (CODIGO_COMPRA, SEQ_PRODUTO)
);

CREATE TABLE TRFSAIDAITEM (
    CODIGO_TRANSF  INTEGER NOT NULL,
    SEQ_PRODUTO    INTEGER NOT NULL,
    COD_PRODUTO    INTEGER,
    COD_STRIB      VARCHAR(5),
    CFOP           VARCHAR(10),
    CONSTRAINT PK_TRFSAIDAITEM PRIMARY KEY (CODIGO_TRANSF, SEQ_PRODUTO)
);

/* ------------------------------------------------------------------ */
/* Money rounding and the totals of open tables                        */
/* ------------------------------------------------------------------ */

SET TERM ^ ;

/* Money by the program's ABNT rule: below the half down, above it up, an
   exact half to the even digit, and what follows the 5 counts only beyond
   the program's tolerance of 0.00001. These are the program's own steps
   (K the kept digits, D the two dropped ones, the rest after the 5 against
   the tolerance) on exact decimals, so no binary artefact turns a half
   into a little less or a little more; the program's clean-up of such
   noise at nine places has nothing to do here. Up to 8 places, CASAS
   taken without its sign. */
CREATE FUNCTION ARREDONDA_ABNT (VALOR NUMERIC(18, 8), CASAS SMALLINT)
RETURNS NUMERIC(18, 8)
DETERMINISTIC
AS
DECLARE VARIABLE P BIGINT = 1;
DECLARE VARIABLE I INTEGER = 0;
DECLARE VARIABLE K BIGINT;
DECLARE VARIABLE RESTO NUMERIC(18, 8);
DECLARE VARIABLE D INTEGER;
BEGIN
  IF (VALOR IS NULL) THEN
    RETURN 0;
  CASAS = ABS(CASAS);
  IF (CASAS >= 8) THEN
    RETURN VALOR;
  WHILE (I < CASAS) DO
  BEGIN
    P = P * 10;
    I = I + 1;
  END
  K = TRUNC(ABS(VALOR) * P);
  RESTO = ABS(VALOR) * P - K;
  D = TRUNC(RESTO * 100);
  IF (D > 50 OR (D = 50 AND (MOD(K, 2) = 1 OR RESTO * 10 - TRUNC(RESTO * 10) > 0.00001))) THEN
    K = K + 1;
  RETURN SIGN(VALOR) * CAST(K AS NUMERIC(18, 8)) / P;
END^

/* Quantity times unit price, in cents. The program binds both as
   doubles, typed with at most 4 places (the company's decimals of
   quantities and prices go no further), so 4 exact places give back what
   was typed: 0.35 x 45.90 is 16.065 here, not the 16.06499... of the
   doubles. */
CREATE FUNCTION VALOR_LINHA (QUANTIDADE DOUBLE PRECISION, VLR_UNITARIO DOUBLE PRECISION)
RETURNS DOUBLE PRECISION
DETERMINISTIC
AS
BEGIN
  RETURN ARREDONDA_ABNT(CAST(QUANTIDADE AS NUMERIC(18, 4)) * CAST(VLR_UNITARIO AS NUMERIC(18, 4)), 2);
END^

/* The row may be gone (a closing deletes MESA2 before its lines): the
   update then touches nothing, which is what we want. Rows whose total
   is already right are left alone, so marking lines for printing does
   not rewrite the table row and collide with another workstation. */
CREATE PROCEDURE MESA2_ATUALIZA_TOTAL (CODIGO_MESA INTEGER)
AS
DECLARE VARIABLE TOTAL DOUBLE PRECISION;
BEGIN
  SELECT ARREDONDA_ABNT(SUM(CAST(VLR_TOTAL AS NUMERIC(18, 2))), 2) FROM MESA_ITEM2
   WHERE CODIGO_MESA = :CODIGO_MESA
    INTO :TOTAL;
  UPDATE MESA2 SET VLR_TOTAL = :TOTAL
   WHERE CODIGO = :CODIGO_MESA AND VLR_TOTAL IS DISTINCT FROM :TOTAL;
END^

CREATE PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL (CODIGO_MESA INTEGER, SEQ_PRODUTO INTEGER)
AS
DECLARE VARIABLE TOTAL DOUBLE PRECISION;
BEGIN
  SELECT ARREDONDA_ABNT(SUM(CAST(VLR_TOTAL AS NUMERIC(18, 2))), 2) FROM MESA2_ITEM_ADICIONAL
   WHERE COD_MESA = :CODIGO_MESA AND SEQ_PROD = :SEQ_PRODUTO
    INTO :TOTAL;
  UPDATE MESA_ITEM2 SET VLR_ADICIONAL = :TOTAL
   WHERE CODIGO_MESA = :CODIGO_MESA AND SEQ_PRODUTO = :SEQ_PRODUTO
     AND VLR_ADICIONAL IS DISTINCT FROM :TOTAL;
END^

/* A transfer inserts the lines before the table row exists, so a new
   row starts from the lines already under its number. */
CREATE TRIGGER MESA2_BIU FOR MESA2
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  IF (INSERTING OR NEW.CODIGO IS DISTINCT FROM OLD.CODIGO) THEN
    SELECT ARREDONDA_ABNT(SUM(CAST(VLR_TOTAL AS NUMERIC(18, 2))), 2) FROM MESA_ITEM2
     WHERE CODIGO_MESA = NEW.CODIGO
      INTO NEW.VLR_TOTAL;
END^

/* Add-ons may be written before their line (or survive it for a
   moment), so a line always takes its add-on value from the add-ons
   present under its own number. */
CREATE TRIGGER MESA_ITEM2_BIU FOR MESA_ITEM2
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  NEW.SUB_TOTAL = VALOR_LINHA(NEW.QUANTIDADE, NEW.VLR_UNITARIO);
  SELECT ARREDONDA_ABNT(SUM(CAST(VLR_TOTAL AS NUMERIC(18, 2))), 2) FROM MESA2_ITEM_ADICIONAL
   WHERE COD_MESA = NEW.CODIGO_MESA AND SEQ_PROD = NEW.SEQ_PRODUTO
    INTO NEW.VLR_ADICIONAL;
  NEW.VLR_TOTAL = ARREDONDA_ABNT(CAST(NEW.SUB_TOTAL AS NUMERIC(18, 2))
                                 + CAST(NEW.VLR_ADICIONAL AS NUMERIC(18, 2)), 2);
END^

CREATE TRIGGER MESA_ITEM2_AIUD FOR MESA_ITEM2
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (INSERTING) THEN
    EXECUTE PROCEDURE MESA2_ATUALIZA_TOTAL NEW.CODIGO_MESA;
  ELSE IF (UPDATING) THEN
  BEGIN
    IF (NEW.CODIGO_MESA IS DISTINCT FROM OLD.CODIGO_MESA) THEN
    BEGIN
      EXECUTE PROCEDURE MESA2_ATUALIZA_TOTAL OLD.CODIGO_MESA;
      EXECUTE PROCEDURE MESA2_ATUALIZA_TOTAL NEW.CODIGO_MESA;
    END
    ELSE IF (NEW.VLR_TOTAL IS DISTINCT FROM OLD.VLR_TOTAL) THEN
      EXECUTE PROCEDURE MESA2_ATUALIZA_TOTAL NEW.CODIGO_MESA;
  END
  ELSE
    EXECUTE PROCEDURE MESA2_ATUALIZA_TOTAL OLD.CODIGO_MESA;
END^

CREATE TRIGGER MESA2_ITEM_ADICIONAL_BIU FOR MESA2_ITEM_ADICIONAL
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
  IF (NEW.ID_ADICIONAL IS NULL) THEN
    NEW.ID_ADICIONAL = NEXT VALUE FOR GEN_MESA2_ITEM_ADICIONAL;
  NEW.VLR_TOTAL = VALOR_LINHA(NEW.QUANTIDADE, NEW.VLR_UNITARIO);
END^

CREATE TRIGGER MESA2_ITEM_ADICIONAL_AIUD FOR MESA2_ITEM_ADICIONAL
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (INSERTING) THEN
    EXECUTE PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL NEW.COD_MESA, NEW.SEQ_PROD;
  ELSE IF (UPDATING) THEN
  BEGIN
    IF (NEW.COD_MESA IS DISTINCT FROM OLD.COD_MESA
        OR NEW.SEQ_PROD IS DISTINCT FROM OLD.SEQ_PROD) THEN
      EXECUTE PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL OLD.COD_MESA, OLD.SEQ_PROD;
    EXECUTE PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL NEW.COD_MESA, NEW.SEQ_PROD;
  END
  ELSE
    EXECUTE PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL OLD.COD_MESA, OLD.SEQ_PROD;
END^

/* ------------------------------------------------------------------ */
/* Keys the program never fills                                        */
/* ------------------------------------------------------------------ */

CREATE TRIGGER VENDA_ADICIONAL_BI FOR VENDA_ADICIONAL
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.ID_ADICIONAL IS NULL) THEN
    NEW.ID_ADICIONAL = NEXT VALUE FOR GEN_VENDA_ADICIONAL;
END^

CREATE TRIGGER FICHAVALE_BI FOR FICHAVALE
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.ID_FICHAVALE IS NULL) THEN
    NEW.ID_FICHAVALE = NEXT VALUE FOR GEN_FICHAVALE;
END^

CREATE TRIGGER LOGNFE_BI FOR LOGNFE
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.CODIGO IS NULL) THEN
    NEW.CODIGO = NEXT VALUE FOR GEN_LOGNFE;
END^

/* ------------------------------------------------------------------ */
/* Rights                                                              */
/* ------------------------------------------------------------------ */

/* A workstation's account needs rights on the tables and nothing else:
   the owner runs EXECUTE PROCEDURE CONCEDE_ESTACAO('CAIXA1') once per
   account (again after tables are added). Firebird 3 applies a role only
   when the attachment names it, and the program names none, so the
   rights go to the user itself. */
CREATE PROCEDURE CONCEDE_ESTACAO (USUARIO VARCHAR(63))
AS
DECLARE VARIABLE TABELA VARCHAR(63);
DECLARE VARIABLE QUEM VARCHAR(130);
BEGIN
  QUEM = '"' || REPLACE(UPPER(TRIM(USUARIO)), '"', '""') || '"';
  FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL
        INTO :TABELA DO
    EXECUTE STATEMENT 'GRANT SELECT, INSERT, UPDATE, DELETE ON "' || TABELA || '" TO USER ' || QUEM;
END^

SET TERM ; ^

/* Routines run with their own rights joined to the caller's, so the
   triggers and the routines they call get what they use: an account
   with rights on the tables alone then writes lines, add-ons and sales,
   and a line is written even by an account with no right on MESA2. */
GRANT EXECUTE ON FUNCTION ARREDONDA_ABNT TO FUNCTION VALOR_LINHA;
GRANT EXECUTE ON FUNCTION ARREDONDA_ABNT TO PROCEDURE MESA2_ATUALIZA_TOTAL;
GRANT EXECUTE ON FUNCTION ARREDONDA_ABNT TO PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL;
GRANT EXECUTE ON FUNCTION ARREDONDA_ABNT TO TRIGGER MESA2_BIU;
GRANT EXECUTE ON FUNCTION ARREDONDA_ABNT TO TRIGGER MESA_ITEM2_BIU;
GRANT EXECUTE ON FUNCTION VALOR_LINHA TO TRIGGER MESA_ITEM2_BIU;
GRANT EXECUTE ON FUNCTION VALOR_LINHA TO TRIGGER MESA2_ITEM_ADICIONAL_BIU;
GRANT EXECUTE ON PROCEDURE MESA2_ATUALIZA_TOTAL TO TRIGGER MESA_ITEM2_AIUD;
GRANT EXECUTE ON PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL TO TRIGGER MESA2_ITEM_ADICIONAL_AIUD;

GRANT SELECT ON MESA_ITEM2 TO TRIGGER MESA2_BIU;
GRANT SELECT ON MESA2_ITEM_ADICIONAL TO TRIGGER MESA_ITEM2_BIU;
GRANT SELECT ON MESA_ITEM2 TO PROCEDURE MESA2_ATUALIZA_TOTAL;
GRANT SELECT, UPDATE ON MESA2 TO PROCEDURE MESA2_ATUALIZA_TOTAL;
GRANT SELECT ON MESA2_ITEM_ADICIONAL TO PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL;
GRANT SELECT, UPDATE ON MESA_ITEM2 TO PROCEDURE MESA_ITEM2_ATUALIZA_ADICIONAL;

GRANT USAGE ON SEQUENCE GEN_MESA2_ITEM_ADICIONAL TO TRIGGER MESA2_ITEM_ADICIONAL_BIU;
GRANT USAGE ON SEQUENCE GEN_VENDA_ADICIONAL TO TRIGGER VENDA_ADICIONAL_BI;
GRANT USAGE ON SEQUENCE GEN_FICHAVALE TO TRIGGER FICHAVALE_BI;
GRANT USAGE ON SEQUENCE GEN_LOGNFE TO TRIGGER LOGNFE_BI;

COMMIT;

/* ------------------------------------------------------------------ */
/* The workstations' turn to record a sale: each one takes this row in */
/* a transaction of its own before its sale and rolls it back after,   */
/* so it is never changed for good.                                    */
/* ------------------------------------------------------------------ */

CREATE TABLE TRAVA_GRAVACAO (
  CODIGO INTEGER NOT NULL PRIMARY KEY
);

INSERT INTO TRAVA_GRAVACAO (CODIGO) VALUES (1);

COMMIT;

/* ------------------------------------------------------------------ */
/* The fragment searches ("Meio", "Fim") of a workstation keep the     */
/* searched columns in its memory. Every change to one of them marks   */
/* the row here, one mark per row (so the table grows no larger than   */
/* the ones it watches), with the number of the transaction that made  */
/* it: a workstation reads the marks of the transactions that were not */
/* over yet when it last looked, and reads again only those rows.      */
/* A mark is written by an insert, a delete or a change of a searched  */
/* column, never by a stock or price update.                           */
/* ------------------------------------------------------------------ */

CREATE TABLE ALTERACAO_BUSCA (
    TABELA     VARCHAR(31) NOT NULL,
    CODIGO     INTEGER NOT NULL,
    TRANSACAO  BIGINT NOT NULL,
    CONSTRAINT PK_ALTERACAO_BUSCA PRIMARY KEY (TABELA, CODIGO)
);
CREATE INDEX IX_ALTERACAO_BUSCA_TRANSACAO ON ALTERACAO_BUSCA (TABELA, TRANSACAO);

SET TERM ^ ;

CREATE TRIGGER ACADPROD_BUSCA FOR ACADPROD
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 100
AS
BEGIN
  IF (INSERTING OR DELETING OR NEW.CODIGO IS DISTINCT FROM OLD.CODIGO
      OR NEW.NOME IS DISTINCT FROM OLD.NOME OR NEW.COD_BARRA IS DISTINCT FROM OLD.COD_BARRA
      OR NEW.REFERENCIA IS DISTINCT FROM OLD.REFERENCIA) THEN
  BEGIN
    IF (NOT INSERTING) THEN
      UPDATE OR INSERT INTO ALTERACAO_BUSCA (TABELA, CODIGO, TRANSACAO)
      VALUES ('ACADPROD', OLD.CODIGO, CURRENT_TRANSACTION) MATCHING (TABELA, CODIGO);
    IF (NOT DELETING) THEN
      UPDATE OR INSERT INTO ALTERACAO_BUSCA (TABELA, CODIGO, TRANSACAO)
      VALUES ('ACADPROD', NEW.CODIGO, CURRENT_TRANSACTION) MATCHING (TABELA, CODIGO);
  END
END^

CREATE TRIGGER ACADCLIE_BUSCA FOR ACADCLIE
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 100
AS
BEGIN
  IF (INSERTING OR DELETING OR NEW.CODIGO IS DISTINCT FROM OLD.CODIGO
      OR NEW.NOME IS DISTINCT FROM OLD.NOME OR NEW.FANTASIA IS DISTINCT FROM OLD.FANTASIA
      OR NEW.FONE IS DISTINCT FROM OLD.FONE OR NEW.CGC IS DISTINCT FROM OLD.CGC
      OR NEW.CPF IS DISTINCT FROM OLD.CPF) THEN
  BEGIN
    IF (NOT INSERTING) THEN
      UPDATE OR INSERT INTO ALTERACAO_BUSCA (TABELA, CODIGO, TRANSACAO)
      VALUES ('ACADCLIE', OLD.CODIGO, CURRENT_TRANSACTION) MATCHING (TABELA, CODIGO);
    IF (NOT DELETING) THEN
      UPDATE OR INSERT INTO ALTERACAO_BUSCA (TABELA, CODIGO, TRANSACAO)
      VALUES ('ACADCLIE', NEW.CODIGO, CURRENT_TRANSACTION) MATCHING (TABELA, CODIGO);
  END
END^

CREATE TRIGGER ACADVEND_BUSCA FOR ACADVEND
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 100
AS
BEGIN
  IF (INSERTING OR DELETING OR NEW.CODIGO IS DISTINCT FROM OLD.CODIGO
      OR NEW.NOME IS DISTINCT FROM OLD.NOME) THEN
  BEGIN
    IF (NOT INSERTING) THEN
      UPDATE OR INSERT INTO ALTERACAO_BUSCA (TABELA, CODIGO, TRANSACAO)
      VALUES ('ACADVEND', OLD.CODIGO, CURRENT_TRANSACTION) MATCHING (TABELA, CODIGO);
    IF (NOT DELETING) THEN
      UPDATE OR INSERT INTO ALTERACAO_BUSCA (TABELA, CODIGO, TRANSACAO)
      VALUES ('ACADVEND', NEW.CODIGO, CURRENT_TRANSACTION) MATCHING (TABELA, CODIGO);
  END
END^

SET TERM ; ^

GRANT SELECT, INSERT, UPDATE ON ALTERACAO_BUSCA TO TRIGGER ACADPROD_BUSCA;
GRANT SELECT, INSERT, UPDATE ON ALTERACAO_BUSCA TO TRIGGER ACADCLIE_BUSCA;
GRANT SELECT, INSERT, UPDATE ON ALTERACAO_BUSCA TO TRIGGER ACADVEND_BUSCA;

COMMIT;
