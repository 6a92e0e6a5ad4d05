#pragma once

#include <QAbstractListModel>
#include <QVariant>

// The meta-object half of the sorted list models QML reads (a template cannot carry Q_OBJECT).
// GUI thread only.
class AbstractSorvantaListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY rowCountChanged)

public:
    explicit AbstractSorvantaListModel(QObject* parent = nullptr);

    int count() const { return rowCount(QModelIndex()); }

    Q_INVOKABLE virtual QVariant getItem(int i) = 0;
    Q_INVOKABLE virtual void clear() = 0;
    Q_INVOKABLE void setSortOrder(Qt::SortOrder sortOrder);
    Qt::SortOrder currentSortOrder() const { return sortOrder; }

signals:
    void rowCountChanged(int count);

protected:
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};
