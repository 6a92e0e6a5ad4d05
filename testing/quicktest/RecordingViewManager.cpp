/*
 * Keeps one list of calls in arrival order and derives the counts and listings from it. A call is
 * appended first, then passed to the base manager and only then announced, so a handler of the
 * signal finds the record and the manager both up to date.
 */
#include "RecordingViewManager.h"

#include "CameraView.h"

#include <QVariantMap>
#include <algorithm>

RecordingViewManager::RecordingViewManager(QQuickItem* parent)
    : MultiCameraViewManager(parent)
{
}

int RecordingViewManager::refreshCount() const
{
    return int(std::count_if(record.cbegin(), record.cend(), [](const Call& c) { return c.refresh; }));
}

int RecordingViewManager::registrationCount() const
{
    // The record holds just two kinds of call, so 5 entries with 2 refreshes leave 3
    // registrations.
    return record.size() - refreshCount();
}

QVariantList RecordingViewManager::calls() const
{
    QVariantList list;
    for (const Call& c : record) {
        QVariantMap entry;
        if (c.refresh) {
            entry.insert(QStringLiteral("call"), QStringLiteral("forceRefresh"));
        } else {
            entry.insert(QStringLiteral("call"), QStringLiteral("setCameraView"));
            entry.insert(QStringLiteral("sourceId"), c.sourceId);
            entry.insert(QStringLiteral("view"), QVariant::fromValue(c.view.data()));
        }
        list.append(entry);
    }
    return list;
}

QVariantList RecordingViewManager::registeredSourceIds() const
{
    QVariantList ids;
    for (const Call& c : record) {
        if (!c.refresh)
            ids.append(c.sourceId);
    }
    return ids;
}

void RecordingViewManager::clearRecord()
{
    // Forgets the calls only; nothing is unregistered from the base manager.
    record.clear();
    emit recorded();
}

void RecordingViewManager::setCameraView(uint sourceId, CameraView* view)
{
    record.append({false, sourceId, view});
    MultiCameraViewManager::setCameraView(sourceId, view);
    emit recorded();
}

void RecordingViewManager::forceRefresh()
{
    record.append({true, 0, nullptr});
    MultiCameraViewManager::forceRefresh();
    emit recorded();
}
