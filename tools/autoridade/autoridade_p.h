#pragma once

// The inside of the stand-in authority, shared by its server, its services and its certificates.
#include "autoridade.h"

#include <QDateTime>
#include <QList>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <openssl/types.h>

typedef struct _xmlDoc xmlDoc;

// A note the authority has given a protocol to, as the protocol query finds it later.
struct TNotaRegistrada
{
    QString chave;
    QString cnpj;
    int modelo = 0;
    int serie = 0;
    int numero = 0;
    QDateTime dhEmi;
    int cStat = 0; // 100, 110 or 101 once cancelled
    QString nProt;
    QByteArray protNFe;
    QByteArray procEvento; // the cancellation (procEventoNFe)
};

// A range of numbers voided.
struct TFaixaInutilizada
{
    QString cnpj;
    int modelo = 0;
    int serie = 0;
    int inicial = 0;
    int final = 0;
};

// What one HTTP request gets.
struct TRespostaHttp
{
    int status = 200;
    QByteArray corpo;
    QByteArray tipo = "application/soap+xml; charset=utf-8";
    bool semResposta = false; // hold the connection until the authority stops
};

struct TAutoridadeNFe::Privado
{
    QString pasta;
    QString csc;
    QString idCsc;

    SSL_CTX *ssl = nullptr;
    X509_STORE *cadeia = nullptr; // the authority's CA: the signers' certificates must come from it

    int escuta = -1;
    int acorda[2] = {-1, -1};
    quint16 porta = 0;
    std::thread aceitacao;

    // Connections and queues.
    mutable std::mutex trava;
    std::condition_variable mudou;
    bool parando = false;
    int conexoes = 0;
    std::set<int> sockets;
    std::map<TServicoNFe, std::deque<TResposta>> fila;
    std::map<TServicoNFe, QList<QByteArray>> recebidos;

    // What the services remember. One request is processed at a time: the XML libraries' global state is not
    // shared between threads, and the real services serialise a company's requests as well.
    mutable std::mutex processamento;
    std::map<QString, TNotaRegistrada> notas;
    QList<TFaixaInutilizada> inutilizadas;
    qint64 ultimoProtocolo = 0;

    ~Privado();
    void aceita();
    void atende(int socket);
    void fecha();

    // The HTTP answer to a request's body (autoridade_servicos.cpp).
    TRespostaHttp responde(const QByteArray &corpo, const QByteArray &tipoConteudo);
    bool proximaResposta(TServicoNFe servico, TResposta &resposta);
    QByteArray processa(TServicoNFe servico, xmlDoc *requisicao, const TResposta *forcada);
    QByteArray autorizacao(xmlDoc *doc, const TResposta *forcada);
    QByteArray consulta(xmlDoc *doc, const TResposta *forcada);
    QByteArray status(xmlDoc *doc, const TResposta *forcada);
    QByteArray evento(xmlDoc *doc, const TResposta *forcada);
    QByteArray inutilizacao(xmlDoc *doc, const TResposta *forcada);
    // The cStat of a failed check of a signed group (0: the signature holds).
    int confereAssinatura(xmlDoc *doc, const char *grupo, QString *cnpjCertificado);
    QString novoProtocolo(int cUF);
};
