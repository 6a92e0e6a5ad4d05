#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QQuickItem;

// The root context object of every QML test: what a test file reaches by plain name besides the
// program's own context properties. Input that TestCase cannot send (a wheel with a pixel delta,
// an auto-repeated key), the record of console messages and the folder of the test's screenshots.
// GUI thread.
class QuickTestContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)
    // Whether the runner asked for core-profile OpenGL contexts (IXA_QML_TEST_OPENGL_PROFILE=core).
    Q_PROPERTY(bool coreProfileRequested READ coreProfileRequested CONSTANT)

public:
    explicit QuickTestContext(const QString& screenshotDir, QObject* parent = nullptr);

    QString screenshotDir() const { return folder; }
    bool coreProfileRequested() const;

    // A wheel turn at (x, y) of the item with this pixel delta (and the same angle delta), as a
    // touchpad sends it, delivered through the item's window.
    Q_INVOKABLE bool sendWheel(QQuickItem* item, qreal x, qreal y, int pixelDeltaY);
    // A press or release of the key, optionally marked as auto-repeated, delivered through the
    // item's window to its focus item.
    Q_INVOKABLE bool sendKey(QQuickItem* item, int key, bool press, bool autoRepeat);

    // Every message since the last clear, console.log included (ignoreWarning sees no log lines).
    // A test clears the record before the messages it looks for.
    Q_INVOKABLE QStringList consoleMessages() const;
    // How many recorded messages are exactly this text.
    Q_INVOKABLE int consoleMessageCount(const QString& text) const;
    Q_INVOKABLE void clearConsoleMessages();

    // The declared C++ type of an object's property ("int", "double", "QColor", ...), empty for
    // none; and whether QML may write it. A JavaScript number cannot tell an int from a real.
    Q_INVOKABLE QString propertyType(QObject* object, const QString& name) const;
    Q_INVOKABLE bool isWritable(QObject* object, const QString& name) const;

    // From now on the addresses of this scheme that the program hands to the system's browser
    // (Qt.openUrlExternally) are recorded instead of opened.
    Q_INVOKABLE void recordOpenedUrls(const QString& scheme);
    Q_INVOKABLE QStringList openedUrls() const { return opened; }
    Q_INVOKABLE void clearOpenedUrls() { opened.clear(); }

    // The picture item the view manager keeps for the sensor, null for none: whom the manager repaints.
    Q_INVOKABLE QObject* registeredCameraView(QObject* manager, int sourceId) const;

    // The shape name of the cursor helper whose picture the application's override cursor shows,
    // empty while there is no override cursor, "other" for a cursor of another picture.
    Q_INVOKABLE QString overrideCursorShape() const;

public slots:
    // The handler's entry, by name as QDesktopServices calls it.
    void recordUrl(const QUrl& url) { opened.append(url.toString()); }

private:
    QString folder;
    QStringList opened;
};
