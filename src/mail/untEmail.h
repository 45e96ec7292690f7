#pragma once

#include <QString>
#include <QStringList>

// Why the last message was not sent, for the caller's "E-mail NÃO enviado:" box: cleared when a sending
// starts, "Erro Conexão: ..." when the server could not be reached or refused the login, "Erro Envio: ..."
// when it refused the message.
inline QString sErroEmail;

// The mail account of "Config.ini" (section "Email"), beside the executable.
struct TConfigEmail
{
    QString sFrom;
    QString sBccList;
    QString sHost;
    // "TLS=STARTTLS": the conversation starts in the clear and turns to TLS before the login (port 587);
    // otherwise it is encrypted from the first byte (implicit TLS, port 465).
    bool bStartTls = false;
    int iPort = 465; // when "Port" is missing: 465, or 587 with STARTTLS
    QString sUserName;
    QString sPassword;
    // A server whose certificate no public authority signed (a self-signed one on the company's own
    // machine) names the certificate to trust here; empty trusts the system's authorities.
    QString sCertificadoCA;
};

// Sends one message through the company's SMTP server, encrypted from the first byte (implicit TLS) or after
// STARTTLS, as the account says, with login. Sender and copies come from the configuration and the company row, never from the caller. Runs on
// the user-interface thread: the till shows a wait cursor and keeps repainting, and time limits make sure a
// server that does not answer ends the sending instead of the day.
class TEmail
{
public:
    TEmail();

    // Remetente, De, Para_CC and Para_CCO are accepted for the callers' sake and ignored: the sender, the
    // copy and the blind copies are the company's. Para may list several addresses (",", ";").
    bool SendEmailMeu(const QString &Remetente, const QString &De, const QString &Para,
                      const QString &Para_CC, const QString &Para_CCO, const QString &Titulo,
                      const QString &Corpo, const QString &Arquivo);
    // Two attachments (the fiscal note's XML and PDF); an empty or missing one is left out.
    bool SendEmailx(const QString &Para, const QString &Titulo, const QString &Corpo, const QString &Anexo1,
                    const QString &Anexo2);

    // Folder of "Config.ini"; empty: the program's folder.
    QString sPasta;
    // Seconds to reach the server and for each of its answers (TLS, greeting, login, every command) ...
    int iTempoConexao = 15;
    // ... and for the whole message, a large attachment on a slow line included.
    int iTempoMensagem = 180;

    // Reads the account. The password comes from the environment (VORN_SMTP_PASSWORD) when set; from the
    // file's "Password" only when nobody but its owner can read the file. False, with the reason in `erro`,
    // when the file cannot be trusted with it.
    static bool LerConfig(const QString &arquivo, TConfigEmail &cfg, QString &erro);
    // Splits an address list (",", ";") into its trimmed, non-empty addresses.
    static QStringList Enderecos(const QString &lista);
    // A bare address: something@something, without spaces, angle brackets or list separators.
    static bool EnderecoValido(const QString &endereco);

private:
    bool Enviar(const QString &Para, const QString &Titulo, const QString &Corpo, const QStringList &Anexos);
};
