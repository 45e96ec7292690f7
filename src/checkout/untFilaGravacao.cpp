#include "untFilaGravacao.h"

#include "inifile.h"
#include "untGlobais.h"

#include <ibase.h>
#include <string>
#include <type_traits>

static_assert(std::is_same_v<FB_API_HANDLE, unsigned int>, "the handles are kept as unsigned int");

namespace {

constexpr int kEsperaPadrao = 20;

QString motivoDe(const ISC_STATUS *status)
{
    QString texto;
    char linha[512];
    const ISC_STATUS *p = status;
    while (fb_interpret(linha, sizeof linha, &p) > 0) {
        if (!texto.isEmpty()) texto += u'\n';
        texto += QString::fromUtf8(linha);
    }
    return texto;
}

// The engine answers a record that stays locked beyond the lock time-out as it answers any record held by a
// transaction that is still running: "deadlock / update conflicts with concurrent update" (isc_deadlock
// first, SQL code -913), never with isc_lock_timeout. Since the row is never committed, any such answer means
// the wait ran out.
bool esperaEsgotada(const ISC_STATUS *status)
{
    if (status[0] != isc_arg_gds) return false;
    const ISC_STATUS codigo = status[1];
    return codigo == isc_deadlock || codigo == isc_update_conflict || codigo == isc_lock_conflict ||
           codigo == isc_lock_timeout;
}

bool conexaoPerdida(const ISC_STATUS *status)
{
    return isc_sqlcode(status) == -902;
}

void poe(std::string &dpb, char item, const QString &valor)
{
    const QByteArray b = valor.toUtf8().left(255);
    dpb += item;
    dpb += static_cast<char>(b.size());
    dpb.append(b.constData(), static_cast<size_t>(b.size()));
}

} // namespace

TFilaGravacao &TFilaGravacao::instancia()
{
    static TFilaGravacao fila;
    return fila;
}

TFilaGravacao::~TFilaGravacao()
{
    desanexa();
}

int TFilaGravacao::esperaConfigurada()
{
    const int s = TIniFile(Globais::ArquivoIni()).readInteger(QStringLiteral("Gravacao"), QStringLiteral("EsperaVez"), 0);
    return s > 0 ? s : kEsperaPadrao;
}

bool TFilaGravacao::anexa(const TConnectionParams &params)
{
    QString banco = params.database.trimmed();
    if (!isEmbeddedDatabase(banco)) {
        const qsizetype doisPontos = banco.indexOf(u':');
        banco = banco.left(doisPontos) + u'/' + QString::number(params.port) + banco.mid(doisPontos);
    }
    if (m_banco && m_anexado == banco) return true;
    desanexa();

    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    poe(dpb, isc_dpb_user_name, params.userName);
    if (!params.password.isEmpty()) poe(dpb, isc_dpb_password, params.password);
    if (!params.role.isEmpty()) poe(dpb, isc_dpb_sql_role_name, params.role);
    ISC_STATUS_ARRAY status;
    const QByteArray nome = banco.toUtf8();
    isc_db_handle h = 0;
    if (isc_attach_database(status, 0, nome.constData(), &h, static_cast<short>(dpb.size()), dpb.data())) {
        m_motivo = motivoDe(status);
        return false;
    }
    m_banco = h;
    m_anexado = banco;
    return true;
}

void TFilaGravacao::desanexa()
{
    ISC_STATUS_ARRAY status;
    if (m_transacao) {
        isc_tr_handle t = m_transacao;
        isc_rollback_transaction(status, &t);
        m_transacao = 0;
    }
    if (m_banco) {
        isc_db_handle h = m_banco;
        isc_detach_database(status, &h);
        m_banco = 0;
    }
    m_anexado.clear();
}

TFilaGravacao::Resultado TFilaGravacao::entra(const TConnectionParams &params, int segundos)
{
    sai();
    m_motivo.clear();
    // A dropped attachment is noticed by the first statement; one new attachment is tried then.
    for (int vez = 0; vez < 2; ++vez) {
        if (!anexa(params)) return Resultado::SemFila;

        // Write, wait with a time-out, snapshot: the row is taken as soon as the holder rolls back.
        std::string tpb{static_cast<char>(isc_tpb_version3),     static_cast<char>(isc_tpb_write),
                        static_cast<char>(isc_tpb_concurrency),  static_cast<char>(isc_tpb_wait),
                        static_cast<char>(isc_tpb_lock_timeout), static_cast<char>(4)};
        const ISC_LONG espera = std::max(1, segundos);
        tpb.append(reinterpret_cast<const char *>(&espera), 4);

        ISC_STATUS_ARRAY status;
        isc_db_handle h = m_banco;
        isc_tr_handle t = 0;
        if (isc_start_transaction(status, &t, 1, &h, static_cast<unsigned short>(tpb.size()), tpb.data())) {
            m_motivo = motivoDe(status);
            desanexa();
            if (conexaoPerdida(status)) continue;
            return Resultado::SemFila;
        }
        m_transacao = t;
        static const char sql[] =
            "UPDATE OR INSERT INTO TRAVA_GRAVACAO (CODIGO) VALUES (1) MATCHING (CODIGO)";
        if (isc_dsql_execute_immediate(status, &h, &t, 0, sql, SQL_DIALECT_V6, nullptr) == 0)
            return Resultado::Vez;
        m_motivo = motivoDe(status);
        if (esperaEsgotada(status)) {
            sai();
            return Resultado::Esgotado;
        }
        if (!conexaoPerdida(status)) {
            sai();
            return Resultado::SemFila;
        }
        desanexa();
    }
    return Resultado::SemFila;
}

void TFilaGravacao::sai()
{
    if (!m_transacao) return;
    ISC_STATUS_ARRAY status;
    isc_tr_handle t = m_transacao;
    m_transacao = 0;
    // Never committed: the next workstation takes the row without meeting a change of ours.
    if (isc_rollback_transaction(status, &t)) desanexa();
}
