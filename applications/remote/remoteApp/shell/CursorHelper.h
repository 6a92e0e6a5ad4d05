#pragma once

#include <QObject>
#include <QString>

// Replaces the whole application's mouse cursor by one of the drag pictures while the user drags
// in a view ("HandPan", "HandGrab", "MoveCursor"), and restores it for the empty name. Each call
// leaves at most one override cursor of its own on Qt's stack. GUI thread.
class CursorHelper : public QObject
{
    Q_OBJECT

public:
    explicit CursorHelper(QObject* parent = nullptr);

    Q_INVOKABLE void setApplicationCursor(QString shape);

    // The picture resource of a shape, empty for a name outside the table.
    static QString pictureFor(const QString& shape);
};
