/*
 * Runs SQL statements and keeps their rows in memory as a table model that code and grids walk
 * together. open() and execSql() go through run, which repeats runOnce when a failure can be
 * recovered; runOnce borrows a statement, picks its transaction and, for a select, leaves both in
 * m_cursor. From there readRows is the one place that moves rows from the cursor, and then from
 * the continuation, into m_rows; needRows and fetchMore call it as rows are wanted. A failure to
 * read on is kept in m_fetchError, so later requests for those rows raise it again. TField turns a
 * single value into the type or text the caller asks for.
 */
#include "dbquery.h"

#include "dberror.h"
#include "formatfloat.h"

#include <limits>

// ---- TField

int TField::asInteger() const
{
    if (m_value.isNull()) return 0;
    // Text is parsed here so that blanks around it do no harm: " 42 " reads as 42, while "4x"
    // reads as 0.
    if (m_value.typeId() == QMetaType::QString) {
        bool ok = false;
        const int v = m_value.toString().trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    return static_cast<int>(m_value.toLongLong());
}

qint64 TField::asLargeInt() const
{
    return m_value.isNull() ? 0 : m_value.toLongLong();
}

double TField::asFloat() const
{
    if (m_value.isNull()) return 0.0;
    if (m_value.typeId() == QMetaType::QString) {
        bool ok = false;
        // Accepts a decimal comma as well as a point: "12,5" becomes "12.5" and reads as 12.5.
        // Text that is still no number reads as 0.
        const double v = m_value.toString().trimmed().replace(u',', u'.').toDouble(&ok);
        return ok ? v : 0.0;
    }
    return m_value.toDouble();
}

QString TField::asString() const
{
    if (m_value.isNull()) return QString();
    // Dates, timestamps and doubles come out as a grid shows them, display format included. An
    // integer keeps its plain digits even when its field has a format.
    switch (m_value.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::Double:
        return displayText();
    default:
        return m_value.toString();
    }
}

QDate TField::asDate() const
{
    if (m_value.typeId() == QMetaType::QDateTime) return m_value.toDateTime().date();
    return m_value.toDate();
}

QDateTime TField::asDateTime() const
{
    // startOfDay gives the first moment that exists on that date, which a clock change can put
    // later than midnight.
    if (m_value.typeId() == QMetaType::QDate) return m_value.toDate().startOfDay();
    return m_value.toDateTime();
}

QString TField::displayText() const
{
    if (m_value.isNull()) return QString();
    switch (m_value.typeId()) {
    case QMetaType::QDate:
        return m_value.toDate().toString(QStringLiteral("dd/MM/yy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = m_value.toDateTime();
        // A timestamp at exactly midnight is shown as a date alone: 5 March 2024 00:00:00 gives
        // "05/03/24", and 14:30 on that day gives "05/03/24 14:30:00".
        if (dt.time() == QTime(0, 0)) return dt.toString(QStringLiteral("dd/MM/yy"));
        return dt.toString(QStringLiteral("dd/MM/yy hh:mm:ss"));
    }
    case QMetaType::QTime:
        return m_value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return FormatFloat(m_format, m_value.toDouble());
    default:
        // Other types, text among them, take the display format only if their text parses as a
        // number; otherwise the text is shown as it is.
        if (!m_format.isEmpty()) {
            bool ok = false;
            const double v = m_value.toString().toDouble(&ok);
            if (ok) return FormatFloat(m_format, v);
        }
        return m_value.toString();
    }
}

// ---- TQuery

// A statement lent by the connection, with the transaction its rows are read in, until the rows are read or
// the reading stops: the transaction of the connection, its read transaction, or one of its own that ends
// here.
struct TQuery::Cursor
{
    Cursor(TConnection &c, std::shared_ptr<TStatement> s)
        : conn(c), statement(std::move(s)), generation(c.generation()), lifetime(c.lifetime())
    {
    }
    ~Cursor()
    {
        // The lifetime is tested before conn is touched, as the reference may outlive the
        // connection. If the generation has changed, the statement is neither closed nor given
        // back. Otherwise the order matters: the cursor is closed before its transaction ends, and
        // the statement is released last, ready for another borrower. The catch keeps a failed
        // commit from leaving the destructor, which would end the program.
        if (!lifetime.expired() && conn.generation() == generation) {
            statement->closeCursor();
            try {
                conn.endOwn(own, !failed);
            } catch (const EDatabaseError &) {
                // What it read has reached the caller; a commit that fails undoes what a procedure wrote.
            }
            conn.release(std::move(statement));
        }
    }
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    // The transaction a run of the statement goes in.
    Fb::Handle &transaction() { return own ? own : *shared; }

    TConnection &conn;
    std::shared_ptr<TStatement> statement;
    // The connection's generation when the statement was lent, compared again in the destructor.
    quint64 generation;
    std::weak_ptr<const bool> lifetime;
    Fb::Handle own = 0;
    Fb::Handle *shared = nullptr;
    // Has to be set before the cursor is destroyed, since the destructor reads it to choose how
    // its own transaction ends.
    bool failed = false;
};

TQuery::TQuery(TConnection &conn, QObject *parent) : QAbstractTableModel(parent), m_conn(conn) {}

// Defined here because the unique_ptr can only delete a Cursor where that type is complete.
TQuery::~TQuery() = default;

void TQuery::clearSql()
{
    // Closing comes first, so an open result never stands beside the text of another statement.
    // Display formats and labels stay, as they belong to field names.
    close();
    m_sql.clear();
    m_params.clear();
}

TQuery &TQuery::add(const QString &line)
{
    m_sql << line;
    return *this;
}

void TQuery::setSql(const QString &text)
{
    // Drops the parameters too, so setParam has to come after setSql.
    clearSql();
    m_sql = text.split(u'\n');
}

QString TQuery::sqlText() const
{
    return m_sql.join(u'\n');
}

void TQuery::setParam(const QString &name, const QVariant &value)
{
    QString key = name.toUpper();
    // ":id", "id" and "ID" all end up under the key "ID", and a second call for the same name
    // replaces the value.
    if (key.startsWith(u':')) key.remove(0, 1);
    m_params.insert(key, value);
}

void TQuery::open()
{
    // Ends the previous read and drops its continuation, so rows of an earlier result cannot
    // follow the new ones.
    close();
    run(true);
}

int TQuery::execSql()
{
    close();
    run(false);
    return m_rowsAffected;
}

void TQuery::run(bool select)
{
    const QString text = sqlText();
    bool readOnly = true;
    // At most three runs: one refused as read-only, one that loses the connection and one after
    // recovery. The read-only refusal does not count as an attempt, but it cannot repeat because
    // readOnly is false from then on.
    for (int attempt = 0;;) {
        try {
            runOnce(text, select, readOnly);
            return;
        } catch (const EDatabaseError &raised) {
            const EDatabaseError e = m_conn.explain(raised);
            // Nothing has reached the caller yet: a connection lost is recovered once, and a select that
            // writes (a procedure, an EXECUTE BLOCK) runs again in a transaction that may.
            if (readOnly && e.sqlCode() == Fb::kReadOnlyTransaction && !m_conn.inTransaction()) {
                readOnly = false;
                continue;
            }
            if (attempt++ == 0 && m_conn.recoverFrom(e.sqlCode())) continue;
            throw e;
        }
    }
}

void TQuery::runOnce(const QString &text, bool select, bool readOnly)
{
    m_conn.observe({text, m_params, m_conn.inTransaction(), select});
    // Held by a local pointer until the rows are to be read, so an exception on the way gives the
    // statement back through the destructor.
    auto cursor = std::make_unique<Cursor>(m_conn, m_conn.acquire(text));
    TStatement &statement = *cursor->statement;
    const bool inTransaction = m_conn.inTransaction();
    // Committing or rolling back the connection's transaction would close the cursor under the rows still to
    // come: inside one, the whole result is read now.
    const bool onDemand = select && m_rowsetSize > 0 && !inTransaction;
    // The monitoring tables are read once per transaction and then kept as they were: reading them afresh
    // takes a transaction of its own.
    const bool readCommitted = statement.kind() == TStatement::Kind::Select && readOnly && !onDemand &&
                               !text.contains(QLatin1String("MON$"), Qt::CaseInsensitive);
    // Four cases, in order. Inside the connection's transaction the statement joins it. A plain
    // select read whole shares the read transaction. A select on demand gets a read-only
    // transaction of its own. Everything else gets startOwn's default: procedures, statements that
    // change data, whole reads of MON$ tables, and a select being run again because it was refused
    // as read-only.
    if (inTransaction)
        cursor->shared = &m_conn.transactionHandle();
    else if (readCommitted)
        cursor->shared = &m_conn.readTransaction();
    else if (onDemand && readOnly && statement.kind() == TStatement::Kind::Select)
        // A list waits on a person between its rowsets. A snapshot open that long would hold the database's
        // oldest active and oldest snapshot at it, and with them the garbage collection of every other
        // workstation; a read-only read-committed transaction counts as committed from its start. Its own,
        // because the connection's read transaction is begun anew under a cursor still reading.
        cursor->own = m_conn.startOwn(Fb::Tpb::ReadCommittedReadOnly);
    else
        cursor->own = m_conn.startOwn();

    try {
        statement.execute(cursor->transaction(), m_params);
    } catch (const EDatabaseError &) {
        cursor->failed = true;
        throw;
    }
    if (!select) {
        m_rowsAffected = statement.rowsAffected();
        // Ended here and not left to the destructor, which swallows errors: a commit that fails
        // must reach the caller of execSql.
        m_conn.endOwn(cursor->own, true);
        return;
    }

    beginResetModel();
    m_fields.clear();
    m_fieldIndex.clear();
    // Repeated columns all stay in m_fields, so a column number is also the position in a row. A
    // select list of A, B, A gives three fields, with the name A leading to column 0 and B to 1.
    for (const QString &f : statement.fieldNames()) {
        const QString name = f.toUpper();
        // The first of two equal names wins, as a select list with a repeated column reads.
        if (!m_fieldIndex.contains(name)) m_fieldIndex.insert(name, static_cast<int>(m_fields.size()));
        m_fields << name;
    }
    m_rows.clear();
    m_fetchError.reset();
    // readRows works on m_cursor, so the cursor has to be handed over first. It reads without
    // announcing, since the model is in the middle of a reset and the views will read everything
    // again at its end.
    m_cursor = std::move(cursor);
    const std::optional<EDatabaseError> e = readRows(onDemand ? m_rowsetSize : -1, false);
    if (e) {
        // The reset is completed before the throw: run may call runOnce again, and that begins a
        // new one. Rows read before the failure are discarded, so open() gives its first rows or
        // none.
        m_rows.clear();
        m_active = false;
        endResetModel();
        m_eof = m_bof = true;
        setCurrent(-1);
        throw *e;
    }
    m_active = true;
    endResetModel();
    // close() left the current row at -1, so moving to 0 emits currentRowChanged even if the
    // previous result also stood on its first row.
    setCurrent(m_rows.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.empty();
}

std::optional<EDatabaseError> TQuery::readRows(int max, bool announce)
{
    if (!m_cursor && !m_continuation) return std::nullopt;
    // Rows gather here and enter the model in one step, so views get a single insertion and the
    // rows read before a failure are kept. With max 50 and 30 rows left in the cursor, the
    // continuation is then asked for 20.
    std::vector<QVariantList> rows;
    std::optional<EDatabaseError> error;
    const auto wanted = [&] { return max < 0 || static_cast<int>(rows.size()) < max; };
    if (m_cursor) {
        bool more = true;
        try {
            QVariantList row;
            while (wanted()) {
                // When the rowset fills up exactly at the last row, the end has not been seen yet
                // and the cursor stays open; the next call then finds it and may add nothing.
                if (!m_cursor->statement->fetch(m_cursor->transaction(), row)) {
                    more = false;
                    break;
                }
                rows.push_back(std::move(row));
            }
        } catch (const EDatabaseError &e) {
            error = m_conn.explain(e);
            more = false;
            m_cursor->failed = true;
            // The continuation's rows belong after all of the cursor's; adding them now would hide
            // a gap in the list.
            m_continuation = nullptr;
        }
        if (!more) m_cursor.reset(); // frees the statement and ends the transaction started for it
    }
    try {
        // Runs only once the cursor is gone. A page shorter than asked is not taken as the end:
        // the loop asks again until it has enough or gets an empty page.
        while (!m_cursor && m_continuation && wanted()) {
            std::vector<QVariantList> page = m_continuation(max < 0 ? -1 : max - static_cast<int>(rows.size()));
            if (page.empty()) m_continuation = nullptr;
            rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        }
    } catch (const EDatabaseError &e) {
        error = m_conn.explain(e);
        m_continuation = nullptr;
    }
    if (!rows.empty()) {
        const int first = fetched();
        // The range must be announced before m_rows grows, and it includes its last row: with 50
        // rows held and 50 new ones it is 50 to 99.
        if (announce) beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
        if (announce) endInsertRows();
    }
    return error;
}

void TQuery::needRows(int count)
{
    // Loops because one rowset may fall short of count, or add nothing when the cursor was already
    // at its end. A stored error keeps moreToRead true, so asking beyond the rows read raises it
    // each time, while rows already read remain available.
    while (fetched() < count && moreToRead()) {
        if (m_fetchError) throw *m_fetchError;
        const std::optional<EDatabaseError> e = readRows(m_rowsetSize > 0 ? m_rowsetSize : -1, true);
        if (e) {
            m_fetchError = e;
            throw *m_fetchError;
        }
    }
}

void TQuery::releaseCursor()
{
    // With nothing left to read the list is complete, and no error is stored: recordCount() and
    // last() keep working on it.
    if (!m_cursor && !m_continuation) return;
    m_cursor.reset();
    m_continuation = nullptr;
    m_fetchError = EDatabaseError(QStringLiteral("A consulta foi encerrada antes de ler todas as linhas"), 0);
}

bool TQuery::canFetchMore(const QModelIndex &parent) const
{
    // Leaves m_fetchError out, unlike moreToRead: after a failure a view stops asking, while code
    // that needs the rows still gets the exception.
    return !parent.isValid() && (m_cursor || m_continuation);
}

void TQuery::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent)) return;
    const std::optional<EDatabaseError> e = readRows(m_rowsetSize > 0 ? m_rowsetSize : -1, true);
    // The failure has already dropped the cursor and the continuation, so canFetchMore turns false
    // and the signal is sent once for it.
    if (e) {
        m_fetchError = e;
        emit fetchFailed(m_fetchError->message(), m_fetchError->sqlCode());
    }
}

void TQuery::close()
{
    m_cursor.reset();
    m_continuation = nullptr;
    m_fetchError.reset();
    // Nothing is shown, so the views are spared a reset. After a close the field names remain, and
    // field() then answers null values.
    if (!m_active && m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    m_active = false;
    endResetModel();
    m_eof = m_bof = true;
    setCurrent(-1);
}

void TQuery::setCurrent(int row)
{
    // Emits only on a real change, and leaves m_bof and m_eof to the callers, which each set them
    // differently.
    if (row == m_current) return;
    m_current = row;
    emit currentRowChanged(row);
}

int TQuery::recordCount() const
{
    // The result was fixed at open: reading its rest changes nothing the query answers, only when it is read.
    const_cast<TQuery *>(this)->needRows(std::numeric_limits<int>::max());
    return fetched();
}

void TQuery::first()
{
    // No reading is needed: open() has already brought the first rows in.
    setCurrent(m_rows.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void TQuery::next()
{
    m_bof = false;
    // The following row has index m_current + 1, so m_current + 2 rows must be there: from row 49,
    // with 50 read, this asks for 51 and brings the next rowset. Past the last row the current row
    // stays where it is and only m_eof changes, which is what ends a loop on eof().
    needRows(m_current + 2);
    if (m_current + 1 < fetched())
        setCurrent(m_current + 1);
    else
        m_eof = true;
}

void TQuery::prior()
{
    m_eof = false;
    // Earlier rows are all in memory, so moving back never reads. On the first row it stays there
    // and sets m_bof.
    if (m_current > 0)
        setCurrent(m_current - 1);
    else
        m_bof = true;
}

void TQuery::last()
{
    needRows(std::numeric_limits<int>::max());
    setCurrent(fetched() - 1);
    // Set although a row is current, so a loop on eof() started after last() does not run. An
    // empty result leaves the current row at -1 with both flags true.
    m_eof = true;
    m_bof = m_rows.empty();
}

void TQuery::setCurrentRow(int row)
{
    // A row outside those read is ignored, and the flags stay as they were.
    if (row < 0 || row >= fetched()) return;
    m_bof = m_eof = false;
    setCurrent(row);
}

bool TQuery::locate(const QString &field, const QVariant &value, bool caseInsensitive)
{
    const int col = fieldIndex(field);
    for (int r = 0;; ++r) {
        // Reads on only when the rows at hand hold no match, so a hit among them costs no fetch.
        // If nothing matches, the whole result has been read and the current row has not moved.
        if (r >= fetched()) needRows(r + 1);
        if (r >= fetched()) return false;
        const QVariant &v = m_rows[static_cast<size_t>(r)][col];
        // Without caseInsensitive, values of different types can still match by text, as the
        // number 12 and "12" do. Null fields are kept out of that comparison, because their text
        // is empty and would match an empty value.
        const bool same = caseInsensitive ? v.toString().compare(value.toString(), Qt::CaseInsensitive) == 0
                                          : (v == value || (!v.isNull() && v.toString() == value.toString()));
        if (same) {
            setCurrentRow(r);
            return true;
        }
    }
}

int TQuery::fieldIndex(const QString &name) const
{
    const auto it = m_fieldIndex.constFind(name.toUpper());
    if (it == m_fieldIndex.cend())
        throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name), 0);
    return it.value();
}

TField TQuery::field(const QString &name) const
{
    const int col = fieldIndex(name);
    // With no current row the field is null and does not raise, though an unknown name does.
    // TField gets its own copy of the value, so it keeps it after the query moves on.
    const QVariant v =
        (m_current >= 0 && m_current < fetched()) ? m_rows[static_cast<size_t>(m_current)][col] : QVariant();
    return TField(m_fields[col], v, m_formats.value(m_fields[col]));
}

QVariant TQuery::value(int row, const QString &name) const
{
    const int col = fieldIndex(name);
    // Does not read on: on demand, a row not fetched yet also answers an invalid value.
    if (row < 0 || row >= fetched()) return QVariant();
    return m_rows[static_cast<size_t>(row)][col];
}

void TQuery::setDisplayFormat(const QString &field, const QString &mask)
{
    // Kept by upper-case name and not cleared by close() or a new open(), so a format can be set
    // before the fields exist. The repaint is skipped without rows, as there would be no valid
    // cells to name.
    m_formats.insert(field.toUpper(), mask);
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(fetched() - 1, columnCount() - 1));
}

void TQuery::setDisplayLabel(const QString &field, const QString &label)
{
    m_labels.insert(field.toUpper(), label);
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, static_cast<int>(m_fields.size()) - 1));
}

void TQuery::defineFields(const QStringList &names)
{
    // A pending read is ended first, since its rows would not fit the new columns.
    m_cursor.reset();
    m_fetchError.reset();
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    m_fieldIndex.clear();
    for (const QString &n : names) {
        m_fieldIndex.insert(n.toUpper(), static_cast<int>(m_fields.size()));
        m_fields << n.toUpper();
    }
    // The table counts as active although no statement ran.
    m_active = true;
    endResetModel();
    m_eof = m_bof = true;
    setCurrent(-1);
}

void TQuery::appendRecord(const QVariantList &values)
{
    const int row = fetched();
    beginInsertRows(QModelIndex(), row, row);
    QVariantList r = values;
    // Brings the row to the width of m_fields, which field() and data() rely on when they index
    // it: with three fields, two values get a null third, and a fourth value would be cut.
    while (r.size() < m_fields.size())
        r << QVariant();
    r.resize(m_fields.size());
    m_rows.push_back(std::move(r));
    endInsertRows();
    setCurrentRow(row);
}

void TQuery::setValue(const QString &fieldName, const QVariant &value)
{
    const int col = fieldIndex(fieldName);
    if (m_current < 0 || m_current >= fetched())
        throw EDatabaseError(QStringLiteral("Nenhum registro corrente"), 0);
    // Changes the row in memory only; nothing is sent to the database.
    m_rows[static_cast<size_t>(m_current)][col] = value;
    emit dataChanged(index(m_current, col), index(m_current, col));
}

void TQuery::deleteCurrent()
{
    if (m_current < 0 || m_current >= fetched()) return;
    const int row = m_current;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    // Cleared so that the next step counts as a change even when the row number is the same:
    // deleting row 1 of 0 to 2 makes the old row 2 current as row 1, and listeners must hear of
    // it. Deleting the last row moves to the one before.
    m_current = -1;
    if (m_rows.empty()) {
        m_eof = m_bof = true;
        emit currentRowChanged(-1);
    } else {
        setCurrentRow(std::min(row, fetched() - 1));
    }
}

void TQuery::emptyTable()
{
    m_cursor.reset();
    m_fetchError.reset();
    beginResetModel();
    m_rows.clear();
    // Fields and the active flag stay, so appendRecord can fill the table again at once.
    endResetModel();
    m_eof = m_bof = true;
    setCurrent(-1);
}

int TQuery::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows; the root has those read so
    // far.
    return parent.isValid() ? 0 : fetched();
}

int TQuery::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant TQuery::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || idx.row() >= fetched() || idx.column() >= m_fields.size()) return QVariant();
    const QVariant &v = m_rows[static_cast<size_t>(idx.row())][idx.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Passes through TField so that a grid shows the same text as code calling displayText().
        // EditRole gives the value unformatted.
        return TField(m_fields[idx.column()], v, m_formats.value(m_fields[idx.column()])).displayText();
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        // Goes by the stored type: a number held as text stays on the left even when a display
        // format applies to it.
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return QVariant();
    }
}

QVariant TQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Without a label the column shows its upper-case field name.
    return m_labels.value(m_fields[section], m_fields[section]);
}
