#pragma once

#include <QByteArray>
#include <QString>

typedef struct _xmlDoc xmlDoc;

// The official schemas of the documents sent to the authority. Each schema is read and compiled once per
// process, the first time a document of its kind is checked, and kept: the large note schema takes far longer
// to compile than a note takes to check.
class TEsquemasNFe
{
public:
    enum TEsquema {
        esNFe,              // nfe_v4.00.xsd
        esEnviNFe,          // lot of notes sent for authorisation
        esProcNFe,          // note with its authorisation protocol
        esConsSitNFe,       // protocol query
        esConsStatServ,     // service status
        esEnvEventoCancNFe, // cancellation event
        esProcEventoCancNFe,
        esInutNFe, // number voiding
        esProcInutNFe,
    };

    TEsquemasNFe() = delete;

    // The schema file of that kind, without its folder.
    static QString arquivo(TEsquema esquema);

    // The folder of the schema files. By default the "schemas" folder beside the program; the fiscal
    // configuration may point elsewhere. Ends in "/".
    static QString pasta();
    static void setPasta(const QString &pasta);

    // Checks a document; throws EAValidacException listing the first errors (with their lines) when the
    // document does not follow the schema, or naming the file when the schema itself cannot be read.
    static void valida(const QByteArray &xml, TEsquema esquema);
    static void valida(xmlDoc *doc, TEsquema esquema);
};
