#pragma once

#include <QString>

// An address found for a postal code.
struct TEnderecoCep
{
    QString sCep;        // the eight digits
    QString sLogradouro; // street
    QString sBairro;     // neighbourhood
    QString sCidade;     // city
    QString sUF;         // state
    QString sIBGE;       // the city's municipality code, digits; empty when the service gave none
};

// Looks a postal code up in a web service that answers JSON, over HTTP or HTTPS.
//
// The service's address is a template with "{cep}" where the eight digits go (without it they are appended).
// It answers an object, or a list of them of which the last counts, with the fields "cep", "logradouro",
// "bairro", "localidade", "uf" and "ibge"; an object with "erro" (true or "true"), or the status 404, means
// the code is unknown. The public service of the default address answers in that shape.
//
// The question waits at most the time given for the whole answer, with a wait cursor, and lets no key or
// click through meanwhile: the window that asked stays as it was until the answer or the failure.
class TConsultaCep
{
public:
    enum Resultado { Encontrado, CepInvalido, NaoEncontrado, ErroServico, SemResposta };

    static constexpr int kEsperaMs = 5000;
    static QString urlPadrao();
    // The address in an INI file, section "CEP", key "Url"; the default when it is missing or blank.
    static QString urlDoIni(const QString &arquivoIni);

    // A postal code is eight digits; any other text (apart from its punctuation) is refused with this text.
    static bool formatoValido(const QString &cep);
    static QString mensagemCepInvalido();

    explicit TConsultaCep(QString url = urlPadrao(), int esperaMs = kEsperaMs);

    // Any text: its digits are the code, which must be eight.
    Resultado consulta(const QString &cep);
    // The address of the last question that found one.
    const TEnderecoCep &endereco() const { return m_endereco; }
    // What to tell the user about the last question when it found nothing, in Portuguese.
    QString mensagem() const { return m_mensagem; }

private:
    Resultado falha(Resultado r, const QString &mensagem);
    Resultado leResposta(const QByteArray &corpo, const QString &cep);

    QString m_url;
    int m_esperaMs;
    TEnderecoCep m_endereco;
    QString m_mensagem;
};
