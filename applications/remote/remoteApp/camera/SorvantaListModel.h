/*
 * Presents bare pointers as the rows of a Qt list model, ordered by one of two comparators that
 * the last sort direction selects. Inserting looks for the place from the front, while sorting
 * works out the target order and then walks the list towards it one move at a time. Changes are
 * bracketed by the model's begin and end calls, so attached views follow row by row. The pointers
 * are not guarded: an item has to be removed before its owner deletes it.
 */
#pragma once

#include "AbstractSorvantaListModel.h"

#include <QHash>
#include <QList>
#include <QQmlEngine>
#include <algorithm>
#include <functional>

// A sorted list of objects the model does not own, each shown whole through the role "data".
// New items go to their sorted place; re-sorting moves single rows, never resets.
// GUI thread only.
template <typename T>
class SorvantaListModel : public AbstractSorvantaListModel
{
public:
    using LessThan = std::function<bool(T*, T*)>;
    static constexpr int DataRole = Qt::UserRole + 1;

    SorvantaListModel(LessThan lessThanAscending, LessThan lessThanDescending)
        : lessThanAscending(std::move(lessThanAscending))
        , lessThanDescending(std::move(lessThanDescending))
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        Q_UNUSED(parent);
        return items.size();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= items.size() || role != DataRole)
            return {};
        return QVariant::fromValue<T*>(items.at(index.row()));
    }

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override
    {
        Q_UNUSED(column);
        sortOrder = order;
        QList<T*> sorted = items;
        // std::sort is not stable, so items that compare equal may change places.
        std::sort(sorted.begin(), sorted.end(), comparator());
        for (int i = 0; i < sorted.size(); ++i) {
            // Rows before i are final, so the search starts at i. With C, A, B: A moves from 1 to
            // 0 giving A, C, B, then B from 2 to 1, and C already stands right.
            const int j = items.indexOf(sorted.at(i), i);
            if (j < 0 || j == i)
                continue;
            beginMoveRows(QModelIndex(), j, j, QModelIndex(), i);
            items.move(j, i);
            endMoveRows();
        }
    }

    QHash<int, QByteArray> roleNames() const override { return {{DataRole, QByteArrayLiteral("data")}}; }

    QVariant getItem(int i) override { return data(index(i, 0), DataRole); }

    void clear() override
    {
        // An empty list would announce the invalid range 0 to -1.
        if (!items.isEmpty()) {
            beginRemoveRows(QModelIndex(), 0, items.size() - 1);
            items.clear();
            endRemoveRows();
        }
        emit rowCountChanged(0);
    }

    void insertSorted(T* item)
    {
        // QML may otherwise take over a parentless object it gets from a method call and
        // garbage-collect it while its owner still uses it.
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        const LessThan& lessThan = comparator();
        int position = 0;
        // Stops at the first item not less than the new one, so an equal item goes ahead of its
        // equals: 3 put into 1, 3, 3 lands at row 1. Duplicate pointers are not rejected.
        while (position < items.size() && lessThan(items.at(position), item))
            ++position;
        beginInsertRows(QModelIndex(), position, position);
        items.insert(position, item);
        endInsertRows();
        emit rowCountChanged(items.size());
    }

    void removeItem(T* item)
    {
        const int position = items.indexOf(item);
        if (position < 0)
            return;
        beginRemoveRows(QModelIndex(), position, position);
        items.removeAt(position);
        endRemoveRows();
        emit rowCountChanged(items.size());
    }

    bool contains(T* item) const { return items.contains(item); }
    QList<T*> itemList() const { return items; }

private:
    const LessThan& comparator() const
    {
        return sortOrder == Qt::AscendingOrder ? lessThanAscending : lessThanDescending;
    }

    QList<T*> items;
    LessThan lessThanAscending;
    LessThan lessThanDescending;
};
