#pragma once

#include <QObject>
#include <QString>

class QQuickItem;

// The QML singleton Screenshots of the module IxaTesting: save(item, name) writes what the item
// shows, as rendered in its window, to "<screenshot folder>/<name>.png". GUI thread.
class Screenshots : public QObject
{
    Q_OBJECT

public:
    explicit Screenshots(const QString& folder, QObject* parent = nullptr);

    // The path written, empty (with a warning) when the item has no window or the file cannot be
    // written.
    Q_INVOKABLE QString save(QQuickItem* item, const QString& name);

private:
    QString folder;
};
