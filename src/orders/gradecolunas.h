#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class TQuery;

// The columns a grid shows of a query, in the grid's order and with its titles: a column may show a field, or
// no field at all (a cell the grid draws itself). A column may be editable (the value is parsed as a typed
// amount and written into the query's row) and may carry a background colour.
class TColunasGrade : public QAbstractTableModel
{
public:
    struct Coluna
    {
        QString campo; // empty: drawn by the grid
        QString titulo;
        bool editavel = false;
        int cor = -1; // a Windows colour, -1 for the grid's own
    };

    TColunasGrade(TQuery &query, QList<Coluna> colunas, QObject *parent = nullptr);

    TQuery &query() const { return m_query; }
    int coluna(const QString &titulo) const;
    void setCor(int coluna, int tcolor);
    int cor(int coluna) const { return m_colunas.value(coluna).cor; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    int origem(int coluna) const;

    TQuery &m_query;
    QList<Coluna> m_colunas;
};
