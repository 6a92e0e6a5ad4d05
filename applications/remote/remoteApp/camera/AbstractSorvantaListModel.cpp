/*
 * Stores the sort order and re-sorts through the virtual sort() only when the order changes.
 */
#include "AbstractSorvantaListModel.h"

AbstractSorvantaListModel::AbstractSorvantaListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void AbstractSorvantaListModel::setSortOrder(Qt::SortOrder order)
{
    if (order == sortOrder)
        return;
    sortOrder = order;
    sort(0, order);
}
