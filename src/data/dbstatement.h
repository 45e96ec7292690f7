#pragma once

#include "dberror.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// The engine's client library as the query class uses it, under Qt's attachment. Qt's driver keeps each
// statement on the transaction it was prepared in (or on a handle of the connection's transaction that is
// gone after the commit), so a statement it prepared once and runs again reads the snapshot of its first run.
// Here a statement is prepared once per attachment and every run names its transaction.
namespace Fb {

using Handle = unsigned int; // FB_API_HANDLE

// How a transaction reads and waits.
enum class Tpb {
    // The engine's default, which is also what Qt's driver starts: a snapshot, read-write, waiting on locks.
    Snapshot,
    // Read only, every statement seeing what is committed when it reads a row. The engine counts such a
    // transaction as committed from its start, so it holds back no garbage collection and can stay open for
    // the life of the attachment.
    ReadCommittedReadOnly,
};

// Throws EDatabaseError with the database's text, SQL code and first GDS code. A snapshot with
// `lockTimeoutSeconds` above 0 waits that long at most for a row another transaction holds, then fails.
Handle startTransaction(Handle db, Tpb tpb, int lockTimeoutSeconds = 0);
void commit(Handle &trans);
// Never throws: a transaction of a lost attachment is simply forgotten.
void rollback(Handle &trans) noexcept;

// After a statement failed on a reused statement the client library may answer from what it remembers of
// the statement ("open cursor") rather than that the attachment is gone: this asks the server. The
// failure when the attachment is lost.
std::optional<EDatabaseError> lost(Handle db);

// The SQL code of a refused statement that tried to write in a read-only transaction.
constexpr int kReadOnlyTransaction = -817;

} // namespace Fb

// One statement prepared on an attachment, run as often as asked, each run in the transaction handed over.
// Parameters are named (":NAME") as in the query class; their values are converted to the types the engine
// describes for them, and the values read back have the types Qt's driver gives (text, int, qint64, double
// for scaled numbers, QDate, QTime, QDateTime, QByteArray for blobs), null ones typed too.
class TStatement
{
public:
    enum class Kind {
        Select,    // rows through fetch()
        Procedure, // at most one row, handed over by execute() (EXECUTE PROCEDURE, ... RETURNING)
        Other,     // no rows
    };

    // Prepares `sql` on attachment `db` within transaction `trans`. Throws EDatabaseError.
    TStatement(Fb::Handle db, Fb::Handle &trans, const QString &sql);
    ~TStatement();
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    Kind kind() const { return m_kind; }
    const QString &sql() const { return m_sql; }
    const QStringList &fieldNames() const { return m_fields; }

    // Runs the statement in `trans` with the values of `params` (keys upper case, no colon; a name the
    // statement does not use is ignored, one it uses but `params` lacks binds NULL). Throws EDatabaseError.
    void execute(Fb::Handle &trans, const QHash<QString, QVariant> &params);
    // The next row of the last execute into `row`; false after the last row, when the cursor is closed.
    // `trans` must be the transaction of the execute (blobs are read in it). Throws EDatabaseError.
    bool fetch(Fb::Handle &trans, QVariantList &row);
    // Closes the cursor of a select whose rows were not all read. Never throws.
    void closeCursor() noexcept;
    // Rows the last execute inserted, updated or deleted (selected, for a select), as Qt's driver counts
    // them.
    int rowsAffected();

private:
    struct Descriptors;
    QVariant readValue(Fb::Handle &trans, int column);
    void bindValue(Fb::Handle &trans, int index, const QVariant &value);

    Fb::Handle m_db;
    Fb::Handle m_stmt = 0;
    QString m_sql;
    Kind m_kind = Kind::Other;
    int m_type = 0; // the engine's statement type
    QStringList m_fields;
    QList<QString> m_paramNames; // by position, upper case, no colon
    std::unique_ptr<Descriptors> m_da;
    bool m_cursorOpen = false;
    bool m_procedureRowPending = false;
};
