/*
 * Runs SQL through the Firebird client API: transaction helpers and a prepared statement that can
 * be executed repeatedly, each time in a transaction the caller supplies. The constructor rewrites
 * named placeholders to question marks, prepares the text and sizes the descriptors, whose buffers
 * then stay in place for later runs. execute() fills the input buffers through bindValue(), and
 * fetch() turns the output buffers into variants through readValue(). A cursor flag and a
 * pending-row flag link execute() to fetch(), so fetching yields nothing until an execute has
 * succeeded. API errors come back in status vectors, which check() turns into EDatabaseError.
 */
#include "dbstatement.h"

#include <ibase.h>

#include <QDateTime>
#include <QList>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

// The header names the handle type without including ibase.h, yet handles go to the API by
// address, so the two types must be identical and not merely the same size.
static_assert(std::is_same_v<FB_API_HANDLE, Fb::Handle>, "the handles are kept as unsigned int");

namespace {

// An error is a vector opening with 1 (isc_arg_gds) and a non-zero code. A vector opening with 1,
// 0 is success, even when warnings follow it.
bool failed(const ISC_STATUS *status)
{
    return status[0] == 1 && status[1] > 0;
}

// Builds one message from the chain in the vector: two entries "A" and "B" become "A - B". The
// vector must still hold the failed call's result, so no other API call may reuse it first.
EDatabaseError failure(const ISC_STATUS *status)
{
    QString text;
    char line[512];
    // fb_interpret moves this pointer along and returns 0 at the end of the chain; a copy is used
    // because status itself is read again for the codes below.
    const ISC_STATUS *p = status;
    while (fb_interpret(line, sizeof line, &p) > 0) {
        if (!text.isEmpty()) text += QLatin1String(" - ");
        text += QString::fromUtf8(line);
    }
    return EDatabaseError(text, static_cast<int>(isc_sqlcode(status)),
                          status[0] == isc_arg_gds ? static_cast<long>(status[1]) : 0L);
}

void check(const ISC_STATUS *status)
{
    if (failed(status)) throw failure(status);
}

// Qt's rule for named placeholders: a colon followed by letters, digits or '_' outside quotes; an EXECUTE
// BLOCK keeps its text, its ":NAME" being the block's own variables.
bool isNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Appends one name per occurrence, so names line up with the engine's parameter positions: "A = :x
// OR B = :x" becomes "A = ? OR B = ?" with X listed twice. An EXECUTE BLOCK adds no names.
QString positional(const QString &sql, QList<QString> &names)
{
    if (sql.trimmed().startsWith(QLatin1String("EXECUTE BLOCK"), Qt::CaseInsensitive)) return sql;
    QString out;
    out.reserve(sql.size());
    QChar closing;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        // closing holds the quote character being waited for and is null outside quotes. A doubled
        // quote closes and at once reopens the literal, so the colon in 'it''s :x' stays plain
        // text.
        if (!closing.isNull()) {
            if (c == closing) closing = QChar();
            out += c;
            ++i;
        } else if (c == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < n && isNameChar(sql.at(i + 1))) {
            // The condition has already accepted the character at i + 1, so the scan starts one
            // further. For ":id)" end stops at i + 3 and the name is the two characters between.
            qsizetype end = i + 2;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            // Upper case because execute() looks these names up in a hash whose keys are upper
            // case.
            names << sql.mid(i + 1, end - i - 1).toUpper();
            out += u'?';
            i = end;
        } else {
            if (c == u'\'' || c == u'"' || c == u'`') closing = c;
            out += c;
            ++i;
        }
    }
    return out;
}

// Day 0 of the engine's date count; 18 November 1858 is stored as 1. Binding and reading must
// share this base or dates would shift.
const QDate kBaseDate(1858, 11, 17);

// Gives a NULL column the type that readValue() would return for a value in it, so the two
// switches must be changed together. The lowest bit of sqltype only marks the column as nullable
// and is masked off.
QMetaType typeOf(const XSQLVAR &v)
{
    const bool scaled = v.sqlscale < 0;
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT:
        return QMetaType::fromType<QString>();
    case SQL_LONG:
    case SQL_SHORT:
        return scaled ? QMetaType::fromType<double>() : QMetaType::fromType<int>();
    case SQL_INT64:
        return scaled ? QMetaType::fromType<double>() : QMetaType::fromType<qlonglong>();
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::fromType<double>();
    case SQL_TIMESTAMP:
        return QMetaType::fromType<QDateTime>();
    case SQL_TYPE_TIME:
        return QMetaType::fromType<QTime>();
    case SQL_TYPE_DATE:
        return QMetaType::fromType<QDate>();
    case SQL_BLOB:
        return QMetaType::fromType<QByteArray>();
    case SQL_BOOLEAN:
        return QMetaType::fromType<bool>();
    default:
        return QMetaType();
    }
}

} // namespace

// ---- transactions

Fb::Handle Fb::startTransaction(Handle db, Tpb tpb, int lockTimeoutSeconds)
{
    ISC_STATUS_ARRAY status;
    Handle trans = 0;
    // The timeout counts only for a snapshot; zero or a negative number falls through to the
    // default transaction, and the read-committed kind never waits at all.
    if (tpb == Tpb::Snapshot && lockTimeoutSeconds > 0) {
        // The closing 4 is the length of the timeout value, whose four bytes are appended next;
        // the two must agree for the engine to parse the block.
        std::vector<char> limited{isc_tpb_version3, isc_tpb_write,        isc_tpb_concurrency,
                                  isc_tpb_wait,     isc_tpb_lock_timeout, 4};
        const ISC_LONG seconds = lockTimeoutSeconds;
        limited.insert(limited.end(), reinterpret_cast<const char *>(&seconds),
                       reinterpret_cast<const char *>(&seconds) + 4);
        isc_start_transaction(status, &trans, 1, &db, static_cast<unsigned short>(limited.size()),
                              limited.data());
    } else if (tpb == Tpb::Snapshot) {
        // An empty parameter block asks for the engine's defaults.
        isc_start_transaction(status, &trans, 1, &db, 0, nullptr);
    } else {
        static const char readCommitted[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                             isc_tpb_rec_version, isc_tpb_nowait};
        isc_start_transaction(status, &trans, 1, &db, static_cast<unsigned short>(sizeof readCommitted),
                              readCommitted);
    }
    check(status);
    return trans;
}

// When the commit fails, check() throws before the handle is cleared, so the caller still holds
// the transaction and can pass it to rollback(). A zero handle is a no-op.
void Fb::commit(Handle &trans)
{
    if (!trans) return;
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &trans);
    check(status);
    trans = 0;
}

void Fb::rollback(Handle &trans) noexcept
{
    if (!trans) return;
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &trans);
    // Cleared whatever the status says, so a repeated call returns at once.
    trans = 0;
}

// Only SQL code -902 from the ping counts as a lost attachment; another error, or a zero handle,
// gives nullopt. The ping works on the local copy of db, so the caller's handle is untouched.
std::optional<EDatabaseError> Fb::lost(Handle db)
{
    if (!db) return std::nullopt;
    ISC_STATUS_ARRAY status;
    fb_ping(status, &db);
    if (failed(status) && isc_sqlcode(status) == -902) return failure(status);
    return std::nullopt;
}

// ---- statements

struct TStatement::Descriptors
{
    // XSQLDA ends in a variable-length array of XSQLVAR: kept in raw storage of the right size.
    std::vector<char> inStore, outStore;
    // The descriptors keep raw pointers into these vectors once attach() has run, so resizing them
    // without attaching again would leave sqldata and sqlind dangling.
    std::vector<std::vector<char>> inData, outData;
    std::vector<short> inNull, outNull;

    // Sets sqln, the capacity; the engine reports the real count in sqld. There is room for at
    // least one variable even when n is 0. Calling it again on the same store invalidates the
    // pointer returned earlier.
    static XSQLDA *make(std::vector<char> &store, int n)
    {
        store.assign(XSQLDA_LENGTH(std::max(n, 1)), 0);
        auto *da = reinterpret_cast<XSQLDA *>(store.data());
        da->version = SQLDA_VERSION1;
        da->sqln = static_cast<ISC_SHORT>(std::max(n, 1));
        return da;
    }
    XSQLDA *in() { return reinterpret_cast<XSQLDA *>(inStore.data()); }
    XSQLDA *out() { return reinterpret_cast<XSQLDA *>(outStore.data()); }

    // Gives every variable a buffer and a null flag.
    static void attach(XSQLDA *da, std::vector<std::vector<char>> &data, std::vector<short> &nulls)
    {
        data.resize(static_cast<size_t>(da->sqld));
        // Sized in full before the loop takes addresses of its elements, which therefore stay put.
        nulls.assign(static_cast<size_t>(da->sqld), 0);
        for (int i = 0; i < da->sqld; ++i) {
            XSQLVAR &v = da->sqlvar[i];
            if ((v.sqltype & ~1) == SQL_NULL) {
                // A parameter whose type the statement does not fix (":X IS NULL"): sent as text, which the
                // engine converts.
                v.sqltype = SQL_VARYING | 1;
                v.sqllen = 32000;
                v.sqlsubtype = 0;
                v.sqlscale = 0;
            }
            size_t size = static_cast<size_t>(v.sqllen);
            // A varying value starts with a two-byte length that sqllen leaves out: sqllen 10
            // needs 12 bytes. The minimum of 8 below gives even a zero-length column a real
            // buffer.
            if ((v.sqltype & ~1) == SQL_VARYING) size += sizeof(short);
            data[static_cast<size_t>(i)].assign(std::max<size_t>(size, 8), 0);
            v.sqldata = data[static_cast<size_t>(i)].data();
            v.sqlind = &nulls[static_cast<size_t>(i)];
            v.sqltype |= 1; // every variable gets a null flag, which the engine then sets or reads
        }
    }
};

// Works in a fixed order: prepare, describe the output, describe the input, then ask for the
// statement type. The kind depends on both the type and the number of output columns, so it is
// settled last.
TStatement::TStatement(Fb::Handle db, Fb::Handle &trans, const QString &sql)
    : m_db(db), m_sql(sql), m_da(std::make_unique<Descriptors>())
{
    const QByteArray text = positional(sql, m_paramNames).toUtf8();
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, &m_db, &m_stmt);
    check(status);

    XSQLDA *out = Descriptors::make(m_da->outStore, 20);
    isc_dsql_prepare(status, &trans, &m_stmt, 0, text.constData(), SQL_DIALECT_V6, out);
    check(status);
    // With too little room the engine still reports the true count, so 35 columns against 20 slots
    // lead to a second describe into a descriptor of 35.
    if (out->sqld > out->sqln) {
        out = Descriptors::make(m_da->outStore, out->sqld);
        isc_dsql_describe(status, &m_stmt, SQL_DIALECT_V6, out);
        check(status);
    }
    Descriptors::attach(out, m_da->outData, m_da->outNull);

    // The name count is a first guess. An EXECUTE BLOCK contributes no names but may have
    // parameters, and then the second describe supplies the room.
    XSQLDA *in = Descriptors::make(m_da->inStore, std::max<int>(1, static_cast<int>(m_paramNames.size())));
    isc_dsql_describe_bind(status, &m_stmt, SQL_DIALECT_V6, in);
    check(status);
    if (in->sqld > in->sqln) {
        in = Descriptors::make(m_da->inStore, in->sqld);
        isc_dsql_describe_bind(status, &m_stmt, SQL_DIALECT_V6, in);
        check(status);
    }
    Descriptors::attach(in, m_da->inData, m_da->inNull);

    const char item = isc_info_sql_stmt_type;
    char answer[16] = {};
    isc_dsql_sql_info(status, &m_stmt, 1, &item, sizeof answer, answer);
    check(status);
    // The answer is an item byte, a two-byte length and the value, low byte first: after the item,
    // 04 00 01 00 00 00 reads as length 4 and value 1.
    const short length = static_cast<short>(isc_vax_integer(answer + 1, 2));
    m_type = static_cast<int>(isc_vax_integer(answer + 3, length));

    switch (m_type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
        m_kind = Kind::Select;
        break;
    case isc_info_sql_stmt_exec_procedure:
        // Without output columns there is no row to hand over, so such a call is treated like a
        // plain statement.
        m_kind = out->sqld > 0 ? Kind::Procedure : Kind::Other;
        break;
    default:
        m_kind = Kind::Other;
    }
    for (int i = 0; i < out->sqld && m_kind != Kind::Other; ++i) {
        const XSQLVAR &v = out->sqlvar[i];
        // The engine's alias is not zero-terminated, hence the explicit length.
        m_fields << QString::fromUtf8(v.aliasname, v.aliasname_length).simplified();
    }
}

// DSQL_drop releases the prepared statement itself, unlike the DSQL_close in closeCursor(). The
// status is ignored because a destructor must not throw.
TStatement::~TStatement()
{
    if (m_stmt) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &m_stmt, DSQL_drop);
    }
}

// Converts by the type the engine described, not by the variant's own type. The trans argument
// matters only for blobs, which must be created in the transaction that then executes the
// statement.
void TStatement::bindValue(Fb::Handle &trans, int index, const QVariant &val)
{
    XSQLVAR &v = m_da->in()->sqlvar[index];
    if (val.isNull()) {
        *v.sqlind = -1;
        return;
    }
    *v.sqlind = 0;
    // Scaled numbers travel as integers: with sqlscale -2 the factor is 100 and 12.34 is stored as
    // 1234. Adding 0.5 before floor rounds to nearest with halves going up, so 0.125 becomes 13
    // and -0.125 becomes -12.
    const double factor = std::pow(10.0, -v.sqlscale);
    switch (v.sqltype & ~1) {
    case SQL_INT64:
        *reinterpret_cast<qint64 *>(v.sqldata) =
            v.sqlscale < 0 ? static_cast<qint64>(std::floor(0.5 + val.toDouble() * factor))
                           : val.toLongLong();
        break;
    case SQL_LONG:
        *reinterpret_cast<qint32 *>(v.sqldata) =
            v.sqlscale < 0 ? static_cast<qint32>(std::floor(0.5 + val.toDouble() * factor))
                           : static_cast<qint32>(val.toInt());
        break;
    case SQL_SHORT:
        *reinterpret_cast<short *>(v.sqldata) =
            v.sqlscale < 0 ? static_cast<short>(std::floor(0.5 + val.toDouble() * factor))
                           : static_cast<short>(val.toInt());
        break;
    case SQL_FLOAT:
        *reinterpret_cast<float *>(v.sqldata) = static_cast<float>(val.toDouble());
        break;
    case SQL_DOUBLE:
        *reinterpret_cast<double *>(v.sqldata) = val.toDouble();
        break;
    case SQL_BOOLEAN:
        *reinterpret_cast<FB_BOOLEAN *>(v.sqldata) = val.toBool() ? FB_TRUE : FB_FALSE;
        break;
    case SQL_TIMESTAMP: {
        const QDateTime dt = val.toDateTime();
        auto *ts = reinterpret_cast<ISC_TIMESTAMP *>(v.sqldata);
        ts->timestamp_date = static_cast<ISC_DATE>(kBaseDate.daysTo(dt.date()));
        // The engine counts time in ten-thousandths of a second, so milliseconds are multiplied by
        // 10: 1.5 seconds is 1500 ms and is stored as 15000.
        ts->timestamp_time = static_cast<ISC_TIME>(QTime(0, 0).msecsTo(dt.time()) * 10);
        break;
    }
    case SQL_TYPE_TIME:
        *reinterpret_cast<ISC_TIME *>(v.sqldata) =
            static_cast<ISC_TIME>(QTime(0, 0).msecsTo(val.toTime()) * 10);
        break;
    case SQL_TYPE_DATE:
        *reinterpret_cast<ISC_DATE *>(v.sqldata) = static_cast<ISC_DATE>(kBaseDate.daysTo(val.toDate()));
        break;
    case SQL_VARYING:
    case SQL_TEXT: {
        // Cut to the buffer, as Qt's driver does; the engine then refuses what its column cannot take.
        const QByteArray b =
            (val.typeId() == QMetaType::QByteArray ? val.toByteArray() : val.toString().toUtf8())
                .left(v.sqllen);
        if ((v.sqltype & ~1) == SQL_VARYING) {
            *reinterpret_cast<short *>(v.sqldata) = static_cast<short>(b.size());
            std::memcpy(v.sqldata + sizeof(short), b.constData(), static_cast<size_t>(b.size()));
        } else {
            // A fixed-length value has no length prefix, so the rest of the buffer is filled with
            // blanks; this also wipes what an earlier run left there.
            std::memset(v.sqldata, ' ', static_cast<size_t>(v.sqllen));
            std::memcpy(v.sqldata, b.constData(), static_cast<size_t>(b.size()));
        }
        break;
    }
    case SQL_BLOB: {
        const QByteArray b = val.typeId() == QMetaType::QString ? val.toString().toUtf8() : val.toByteArray();
        ISC_STATUS_ARRAY status;
        isc_blob_handle blob = 0;
        // isc_create_blob2 writes the new blob's id straight into the parameter buffer, so the
        // statement receives the id while the content goes through segments.
        auto *id = reinterpret_cast<ISC_QUAD *>(v.sqldata);
        isc_create_blob2(status, &m_db, &trans, &blob, id, 0, nullptr);
        check(status);
        // A segment's length is an unsigned short, so long content must be split: 40000 bytes go
        // out as 16384, 16384 and 7232.
        constexpr qsizetype kSegment = 16384;
        for (qsizetype at = 0; at < b.size(); at += kSegment) {
            isc_put_segment(status, &blob, static_cast<unsigned short>(std::min(kSegment, b.size() - at)),
                            b.constData() + at);
            if (failed(status)) {
                // A separate vector for the cancel keeps the original error in status for
                // failure() to report.
                ISC_STATUS_ARRAY ignored;
                isc_cancel_blob(ignored, &blob);
                throw failure(status);
            }
        }
        isc_close_blob(status, &blob);
        check(status);
        break;
    }
    default:
        *v.sqlind = -1;
        break;
    }
}

void TStatement::execute(Fb::Handle &trans, const QHash<QString, QVariant> &params)
{
    // A prepared statement cannot be executed again while its cursor is open, so rows left over
    // from the previous run are dropped first.
    closeCursor();
    XSQLDA *in = m_da->in();
    for (int i = 0; i < in->sqld; ++i) {
        const QString name = i < m_paramNames.size() ? m_paramNames.at(i) : QString();
        bindValue(trans, i, params.value(name));
    }
    ISC_STATUS_ARRAY status;
    if (m_kind == Kind::Procedure)
        isc_dsql_execute2(status, &trans, &m_stmt, SQL_DIALECT_V6, in->sqld ? in : nullptr, m_da->out());
    else
        isc_dsql_execute(status, &trans, &m_stmt, SQL_DIALECT_V6, in->sqld ? in : nullptr);
    check(status);
    // Set only after check() has passed, so a failed execute leaves both flags false and fetch()
    // returns false.
    m_cursorOpen = m_kind == Kind::Select;
    m_procedureRowPending = m_kind == Kind::Procedure;
}

bool TStatement::fetch(Fb::Handle &trans, QVariantList &row)
{
    if (m_kind == Kind::Procedure) {
        // The row is already in the output buffers from execute(); the flag lets it be delivered
        // once.
        if (!m_procedureRowPending) return false;
        m_procedureRowPending = false;
    } else {
        if (!m_cursorOpen) return false;
        ISC_STATUS_ARRAY status;
        const ISC_STATUS answer = isc_dsql_fetch(status, &m_stmt, SQL_DIALECT_V6, m_da->out());
        // 100 is the client library's end-of-cursor answer, not an error, so it is handled before
        // check().
        if (answer == 100) {
            closeCursor();
            return false;
        }
        check(status);
    }
    const int n = m_da->out()->sqld;
    // Emptied only once a row has arrived; when fetch() returns false the caller's list keeps its
    // old content.
    row.clear();
    row.reserve(n);
    for (int i = 0; i < n; ++i)
        row << readValue(trans, i);
    return true;
}

QVariant TStatement::readValue(Fb::Handle &trans, int column)
{
    const XSQLVAR &v = m_da->out()->sqlvar[column];
    if (*v.sqlind < 0) return QVariant(typeOf(v));
    const char *buf = v.sqldata;
    // Undoes the scaling of stored integers: sqlscale -2 gives 0.01, so 1234 reads as 12.34.
    const double scale = std::pow(10.0, v.sqlscale);
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
        return QString::fromUtf8(buf + sizeof(short), *reinterpret_cast<const short *>(buf));
    case SQL_TEXT:
        return QString::fromUtf8(buf, v.sqllen);
    case SQL_INT64: {
        const qint64 x = *reinterpret_cast<const qint64 *>(buf);
        return v.sqlscale < 0 ? QVariant(x * scale) : QVariant(qlonglong(x));
    }
    case SQL_LONG: {
        const qint32 x = *reinterpret_cast<const qint32 *>(buf);
        return v.sqlscale < 0 ? QVariant(x * scale) : QVariant(int(x));
    }
    case SQL_SHORT: {
        const short x = *reinterpret_cast<const short *>(buf);
        return v.sqlscale < 0 ? QVariant(long(x) * scale) : QVariant(int(x));
    }
    case SQL_FLOAT:
        return double(*reinterpret_cast<const float *>(buf));
    case SQL_DOUBLE:
        return *reinterpret_cast<const double *>(buf);
    case SQL_BOOLEAN:
        return *reinterpret_cast<const FB_BOOLEAN *>(buf) != FB_FALSE;
    case SQL_TIMESTAMP: {
        const auto *ts = reinterpret_cast<const ISC_TIMESTAMP *>(buf);
        return QDateTime(kBaseDate.addDays(ts->timestamp_date),
                         QTime(0, 0).addMSecs(static_cast<int>(ts->timestamp_time / 10)));
    }
    case SQL_TYPE_TIME:
        return QTime(0, 0).addMSecs(static_cast<int>(*reinterpret_cast<const ISC_TIME *>(buf) / 10));
    case SQL_TYPE_DATE:
        return kBaseDate.addDays(*reinterpret_cast<const ISC_DATE *>(buf));
    case SQL_BLOB: {
        ISC_STATUS_ARRAY status;
        isc_blob_handle blob = 0;
        // The buffer holds only the blob's id; the content is fetched here, which is why the
        // transaction of the execute must still be open.
        auto *id = reinterpret_cast<ISC_QUAD *>(const_cast<char *>(buf));
        isc_open_blob2(status, &m_db, &trans, &blob, id, 0, nullptr);
        check(status);
        QByteArray data;
        char chunk[16384];
        for (;;) {
            unsigned short got = 0;
            const ISC_STATUS answer = isc_get_segment(status, &blob, &got, sizeof chunk, chunk);
            // isc_segment means the segment was longer than the chunk: the part received is kept
            // and the next call continues it. Another non-zero answer, including the normal end of
            // the blob, leaves the loop.
            if (answer != 0 && status[1] != isc_segment) break;
            data.append(chunk, got);
        }
        const bool error = status[1] != isc_segstr_eof;
        // Captured before the blob is closed, because the close overwrites status.
        EDatabaseError why = error ? failure(status) : EDatabaseError(QString(), 0);
        isc_close_blob(status, &blob);
        if (error) throw why;
        return data;
    }
    default:
        return QVariant();
    }
}

void TStatement::closeCursor() noexcept
{
    m_procedureRowPending = false;
    if (!m_cursorOpen) return;
    // Cleared before the API call, so the cursor counts as closed whatever that call reports.
    // DSQL_close keeps the statement prepared for the next execute().
    m_cursorOpen = false;
    ISC_STATUS_ARRAY status;
    isc_dsql_free_statement(status, &m_stmt, DSQL_close);
}

int TStatement::rowsAffected()
{
    char wanted = 0;
    bool sum = false;
    switch (m_type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
        wanted = isc_info_req_select_count;
        break;
    case isc_info_sql_stmt_update:
        wanted = isc_info_req_update_count;
        break;
    case isc_info_sql_stmt_delete:
        wanted = isc_info_req_delete_count;
        break;
    case isc_info_sql_stmt_insert:
        wanted = isc_info_req_insert_count;
        break;
    case isc_info_sql_stmt_exec_procedure:
        // A procedure or a RETURNING statement may change rows in several ways, so its counters
        // are added up: 1 insert and 2 updates give 3.
        sum = true;
        break;
    default:
        return -1;
    }
    const char item = isc_info_sql_records;
    char answer[64] = {};
    ISC_STATUS_ARRAY status;
    isc_dsql_sql_info(status, &m_stmt, 1, &item, sizeof answer, answer);
    if (failed(status) || answer[0] != isc_info_sql_records) return -1;
    // Stays -1 when no matching counter is found, which keeps "unknown" apart from a real count of
    // 0.
    int result = -1;
    // After the item byte and a two-byte total length come the counters, each a type byte, a
    // two-byte length and the value, until isc_info_end.
    for (const char *p = answer + 3; p < answer + sizeof answer && *p != isc_info_end;) {
        const char type = *p++;
        const short length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const int value = static_cast<int>(isc_vax_integer(p, length));
        p += length;
        if (sum) {
            if (type == isc_info_req_insert_count || type == isc_info_req_update_count ||
                type == isc_info_req_delete_count)
                result = (result < 0 ? 0 : result) + value;
        } else if (type == wanted) {
            return value;
        }
    }
    return result;
}
