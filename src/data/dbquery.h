#pragma once

#include "dbconnection.h"
#include "dberror.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One value of the current row, read the way the screens read fields.
class TField
{
public:
    TField(QString name, QVariant value, QString displayFormat)
        : m_name(std::move(name)), m_value(std::move(value)), m_format(std::move(displayFormat))
    {
    }
    QString name() const { return m_name; }
    bool isNull() const { return m_value.isNull(); }
    QVariant asVariant() const { return m_value; }
    // Null reads as 0 / empty, as the screens expect.
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    QString asString() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    // The value as a grid or label shows it: the field's display format, Brazilian separators, "dd/MM/yy".
    QString displayText() const;

private:
    QString m_name;
    QVariant m_value;
    QString m_format;
};

// The query object of the program, for shared and short-lived queries alike: SQL written line by line, named
// parameters (":NAME"), open or execute, a current row that the code and a grid share (it is a table model),
// and display formats per field. Failures throw EDatabaseError with the database's text; a statement that
// fails because the server dropped the connection is run once more after reconnecting, unless a transaction
// was open.
//
// A row that cannot be read is a failure like any other, never the end of the rows: open, next, locate,
// recordCount and last raise, and a grid that asks for more rows is told through fetchFailed (it cannot take
// an exception), after which asking for those rows raises the same error.
//
// Statements are prepared once per connection and run again from then on. Outside a transaction of the
// connection, a select read whole at open runs in the connection's read-committed read-only transaction, so
// each run sees what other workstations have committed by then; every other statement runs in a transaction
// of its own that ends with it (committed when it succeeded).
//
// It can also serve as an in-memory table (defineFields, appendRecord, setValue), for lists that live only
// on a screen.
class TQuery : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TQuery(TConnection &conn, QObject *parent = nullptr);
    ~TQuery() override;

    // SQL text
    void clearSql();
    TQuery &add(const QString &line);
    void setSql(const QString &text);
    QString sqlText() const;
    const QStringList &sqlLines() const { return m_sql; }

    // Parameters, by name without the colon. A value's type decides the binding (int, double, QString,
    // QDate for DATE, QDateTime for TIMESTAMP); a null QVariant binds NULL.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name.toUpper()); }
    void clearParams() { m_params.clear(); }

    // Runs a SELECT; the current row is the first.
    void open();

    // How open() reads the rows. All of them (the default): what the callers that count, walk or locate rows
    // were written for. On demand: a first rowset at open, then one more each time a row beyond those read is
    // needed (a grid scrolled or moved to its last row, next() past it, locate() not finding it among them,
    // recordCount(), last()). The rows of one open come from one cursor, in the order of its statement, in a
    // read-only read-committed transaction of its own: a list left open holds no snapshot, so it keeps no
    // other workstation's garbage back, and each rowset reads what is committed when it is read (a row
    // committed ahead of the rows read shows up, one deleted before it was read does not). That transaction
    // ends with the last row, close() or releaseCursor(). A select that writes (a procedure, an EXECUTE
    // BLOCK) is refused there: within its first rowset it runs again in a snapshot of its own, as a whole
    // read does; later, the refusal is what the rest of the list reads. Inside a transaction of the
    // connection every row is read at open all the same: its commit would close the cursor under the rows
    // still to come. Takes effect at the next open.
    void setFetchAll() { m_rowsetSize = 0; }
    // Rows a list reads at a time on demand: more than a screenful of any of its grids.
    static constexpr int kLinhasPorLeitura = 50;
    void setFetchOnDemand(int rowsetSize) { m_rowsetSize = std::max(1, rowsetSize); }
    bool fetchesOnDemand() const { return m_rowsetSize > 0; }
    int rowsetSize() const { return m_rowsetSize; }
    // Stops an on-demand read before its last row: frees the statement and ends its transaction. The rows
    // read so far stay; asking for more raises, as they were never read.
    void releaseCursor();
    // Rows that follow the statement's, for a result whose order is known outside the database and that the
    // caller reads a page at a time with statements of its own: once the statement's rows are read, `more`
    // answers the next rows (values in the order of fieldNames()), none when the result is over. They are read
    // when needed, as on-demand rows are; set after open(), dropped by close(), the next open() and
    // releaseCursor(). A failure of `more` (EDatabaseError) is a failure to read the rows, as a cursor's.
    using Continuation = std::function<std::vector<QVariantList>(int max)>;
    void setContinuation(Continuation more) { m_continuation = std::move(more); }
    // Runs a statement that returns no rows; answers the rows it touched.
    int execSql();
    void close();
    bool active() const { return m_active; }

    // Rows and the current row. recordCount() reads every row first; the model's rowCount() counts those
    // read.
    int recordCount() const;
    bool isEmpty() const { return m_rows.empty(); }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void next();
    void prior();
    void last();
    int currentRow() const { return m_current; }
    // Sets the current row among those read so far.
    void setCurrentRow(int row);
    // Moves to the first row whose field equals value (text compared without case when caseInsensitive).
    bool locate(const QString &field, const QVariant &value, bool caseInsensitive = false);

    // Fields of the current row; an unknown field name throws EDatabaseError.
    TField field(const QString &name) const;
    TField operator[](const QString &name) const { return field(name); }
    // A value of a row read so far; an invalid QVariant beyond them.
    QVariant value(int row, const QString &name) const;
    int fieldIndex(const QString &name) const;
    const QStringList &fieldNames() const { return m_fields; }

    void setDisplayFormat(const QString &field, const QString &mask);
    QString displayFormat(const QString &field) const { return m_formats.value(field.toUpper()); }
    void setDisplayLabel(const QString &field, const QString &label);
    void clearDisplayFormats() { m_formats.clear(); }

    // In-memory table
    void defineFields(const QStringList &names);
    void appendRecord(const QVariantList &values);
    void setValue(const QString &field, const QVariant &value);
    void deleteCurrent();
    void emptyTable();

    // Table model
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    TConnection &connection() const { return m_conn; }

signals:
    void currentRowChanged(int row);
    // A grid's fetchMore could not read the next rows. Connect it queued: it is sent from inside the view's
    // own layout or scrolling.
    void fetchFailed(const QString &message, int sqlCode);

private:
    struct Cursor;
    void run(bool select);
    void runOnce(const QString &text, bool select, bool readOnly);
    void setCurrent(int row);
    int fetched() const { return static_cast<int>(m_rows.size()); }
    // Reads up to `max` more rows (all when negative) from the open cursor and ends the cursor after its last
    // row or a failure, which it answers (an invalid error when none). `announce` tells the views of each
    // row.
    std::optional<EDatabaseError> readRows(int max, bool announce);
    // Makes the rows up to `count` read when the result has them; throws what stopped the reading.
    void needRows(int count);
    bool moreToRead() const { return m_cursor || m_fetchError || m_continuation; }

    TConnection &m_conn;
    QStringList m_sql;
    QHash<QString, QVariant> m_params;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex;
    QHash<QString, QString> m_formats;
    QHash<QString, QString> m_labels;
    std::vector<QVariantList> m_rows;
    int m_current = -1;
    bool m_active = false;
    bool m_eof = true;
    bool m_bof = true;
    int m_rowsAffected = 0;
    int m_rowsetSize = 0;                       // 0: every row at open
    std::unique_ptr<Cursor> m_cursor;           // an on-demand read with rows still to come
    std::optional<EDatabaseError> m_fetchError; // why the rest of the rows cannot be read
    Continuation m_continuation;                // rows after the cursor's, read by the caller
};
