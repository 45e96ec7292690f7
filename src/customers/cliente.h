#pragma once

#include <QHash>
#include <QString>
#include <optional>

class TConnection;
struct TEnderecoCep;

// A customer of ACADCLIE as the registration holds it. Texts as typed; the neighbourhood, city and
// municipality codes are absent when nothing was given; the tax numbers are their digits (they are saved
// punctuated).
struct TFichaCliente
{
    QString sNome;
    QString sFantasia;
    QString sCep;
    QString sEndereco;
    QString sNumero;
    std::optional<int> iBairro;
    QString sNomeBairro;
    std::optional<int> iCidade;
    QString sNomeCidade;
    QString sUF;
    std::optional<int> iMunicipio;
    QString sFone;
    QString sCpf;
    QString sCnpj;
    QString sEmail;
    QString sConceito;
    // "A" (warning), "B" (block), "S" (no message), "C" (look the customer up), or empty.
    QString sTipoMensagem;
};

// A customer read for editing: the row's columns as text when it was read, and the record made of them. A
// save finds the row as it was read, or keeps what another workstation saved since.
struct TClienteLido
{
    int iCodigo = 0;
    QHash<QString, QString> linha;
    TFichaCliente ficha;
};

// The field a refusal sends the user back to.
enum class TCampoCliente { Nenhum, Nome, Cep, Bairro, Cidade, Cpf, Cnpj, Conceito };

// A check's answer. A message may come with an acceptance (a duplicate tax number that only warns).
struct TConferenciaCliente
{
    bool bAceito = true;
    QString sMensagem;
    bool bErro = false; // the message is the database's: an error box rather than a warning
    TCampoCliente campo = TCampoCliente::Nenhum;
};

// What a save left. The message is for the user in every case: the code saved, or why nothing was.
struct TResultadoCliente
{
    bool bGravou = false;
    int iCodigo = 0;
    QString sMensagem;
    bool bErro = false;
    // Another workstation changed a part of the customer that this save changed too: nothing was written,
    // and the customer must be read again.
    bool bAlteradoLa = false;
};

// The rules of a customer's registration, on plain values and a connection: its tax numbers, its standing,
// the address a postal code gives, and the save. Nothing here shows or reads a window. The checks and the
// save answer a database failure with its message (bErro); the look-ups let EDatabaseError through.
class TCadastroCliente
{
public:
    // The customer `codigo` as it is now; none when it is gone.
    static std::optional<TClienteLido> Le(TConnection &conn, int codigo);

    // The checks of a CPF (or CNPJ) of `digitos`: check digits, and, when adding (no `lido`), another
    // customer with the same number (refused when PARAMETRO2 says numbers are not to repeat, otherwise told
    // only when `avisaDuplicado`). A number of one repeated digit is refused unless it is the one stored.
    static TConferenciaCliente ConfereDocumento(TConnection &conn, const QString &digitos, bool cnpj,
                                                const TClienteLido *lido, bool avisaDuplicado);
    // The number as it is saved: NNN.NNN.NNN-NN or NN.NNN.NNN/NNNN-NN; empty without digits.
    static QString Pontuado(const QString &digitos);

    static bool ConceitoValido(const QString &conceito);
    static QString MensagemConceito();

    // The code of the neighbourhood of that name, whatever its accents and case.
    static std::optional<int> BairroPorNome(TConnection &conn, const QString &nome);
    // The code of the city of that name: by the exact name, then by the municipality code the postal-code
    // service gave, then by the name whatever its accents and case among the cities of the state.
    static std::optional<int> CidadePorNome(TConnection &conn, const QString &nome, const QString &ibge,
                                            const QString &uf);
    // The neighbourhood `codigo`'s name; none when there is no such neighbourhood.
    static std::optional<QString> NomeBairro(TConnection &conn, int codigo);
    struct TCidade
    {
        QString sNome;
        QString sUF;
        std::optional<int> iMunicipio;
    };
    static std::optional<TCidade> Cidade(TConnection &conn, int codigo);

    // Puts the address a postal code gave into the record. A neighbourhood or city of another name loses its
    // code, to be found again by name.
    static void AplicaCep(TFichaCliente &ficha, const TEnderecoCep &endereco);

    // Every check of a save, in the order the user meets them, on the record as it is; the names of the
    // neighbourhood and the city are read again into it (another workstation may have changed them).
    static TConferenciaCliente ConfereGravacao(TConnection &conn, TFichaCliente &ficha,
                                               const TClienteLido *lido);
    // Saves the record ConfereGravacao accepted: a new customer with a code from the counter when `lido` is
    // none, otherwise the customer read, with the parts of it changed here. One transaction with the marks of
    // the neighbourhood and the city in use; run again when another workstation collided with it.
    static TResultadoCliente Grava(TConnection &conn, const TFichaCliente &ficha, const TClienteLido *lido);

    // Why customer `codigo` cannot be deleted; empty when it can.
    static QString ConfereExclusao(TConnection &conn, int codigo);
};
