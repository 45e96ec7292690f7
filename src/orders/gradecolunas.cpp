/*
 * Presents a query to a grid under a fixed list of columns without copying its rows: a row number
 * here is the query's own, and a column is translated to a field by name at the moment of reading.
 * Resets, insertions, removals and changes of the query are relayed as this model's, so the query
 * has to stay alive as long as the model is used. An edit goes the other way, from typed text to a
 * number written into the query, and setData() leaves the repaint to the query's own change
 * signal.
 */
#include "gradecolunas.h"

#include "Lib.h"
#include "dbquery.h"
#include "formatfloat.h"
#include "tcolor.h"

#include <QBrush>

TColunasGrade::TColunasGrade(TQuery &query, QList<Coluna> colunas, QObject *parent)
    : QAbstractTableModel(parent), m_query(query), m_colunas(std::move(colunas))
{
    // Any change of the query's rows or fields is a new picture for the grid: the column map reads fields by
    // name, so it must not keep indexes across a reopen.
    connect(&m_query, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&m_query, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // Rows match one to one, so the query's numbers pass unchanged; a begin call needs the end
    // call from the paired signal, or the views lose count.
    connect(&m_query, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&m_query, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&m_query, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(&m_query, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(&m_query, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &a, const QModelIndex &b) {
                // A query column has no fixed place in the grid and may feed several columns, so
                // the whole row is repainted: a change in query row 2 is sent as row 2, from the
                // first grid column to the last.
                if (rowCount() > 0)
                    emit dataChanged(index(a.row(), 0), index(b.row(), columnCount() - 1));
            });
}

int TColunasGrade::coluna(const QString &titulo) const
{
    for (int i = 0; i < m_colunas.size(); ++i)
        if (m_colunas[i].titulo == titulo)
            return i;
    return -1;
}

void TColunasGrade::setCor(int coluna, int tcolor)
{
    // The -1 that coluna() gives for an unknown title is ignored here, and an unchanged colour
    // causes no repaint.
    if (coluna < 0 || coluna >= m_colunas.size() || m_colunas[coluna].cor == tcolor)
        return;
    m_colunas[coluna].cor = tcolor;
    if (rowCount() > 0)
        emit dataChanged(index(0, coluna), index(rowCount() - 1, coluna), {Qt::BackgroundRole});
}

// The rows read so far: a query read on demand reads the rest as the grid scrolls, not to be counted.
int TColunasGrade::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_query.rowCount();
}

bool TColunasGrade::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_query.canFetchMore(QModelIndex());
}

void TColunasGrade::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid()) m_query.fetchMore(QModelIndex());
}

int TColunasGrade::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_colunas.size());
}

int TColunasGrade::origem(int coluna) const
{
    // value() gives an empty Coluna for an index out of range, so that case ends in -1 together
    // with the columns that have no field.
    const QString &campo = m_colunas.value(coluna).campo;
    if (campo.isEmpty() || !m_query.fieldNames().contains(campo.toUpper()))
        return -1;
    return m_query.fieldIndex(campo);
}

QVariant TColunasGrade::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || idx.column() >= m_colunas.size())
        return QVariant();
    if (role == Qt::BackgroundRole) {
        // Answered before the field is looked up, so a column without a field can be coloured too.
        const int c = m_colunas[idx.column()].cor;
        return c < 0 ? QVariant() : QVariant(QBrush(fromTColor(c)));
    }
    const int src = origem(idx.column());
    if (src < 0)
        return QVariant();
    // Typed as text, the way the program reads amounts ("1,5"), not in a spin box of the machine's locale.
    if (role == Qt::EditRole && m_colunas[idx.column()].editavel)
        return FloatToStr(m_query.value(idx.row(), m_colunas[idx.column()].campo).toDouble());
    return m_query.data(m_query.index(idx.row(), src), role);
}

bool TColunasGrade::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(idx) & Qt::ItemIsEditable))
        return false;
    const double v = value.typeId() == QMetaType::QString ? TauxNumero::StrToFloatAux(value.toString())
                                                           : value.toDouble();
    // setValue() takes no row, so the query is first moved to the edited one, and this method does
    // not move it back.
    m_query.setCurrentRow(idx.row());
    m_query.setValue(m_colunas[idx.column()].campo, v);
    return true;
}

Qt::ItemFlags TColunasGrade::flags(const QModelIndex &idx) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(idx);
    if (idx.isValid() && idx.column() < m_colunas.size() && m_colunas[idx.column()].editavel)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TColunasGrade::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_colunas.size())
        return m_colunas[section].titulo;
    return QAbstractTableModel::headerData(section, orientation, role);
}
