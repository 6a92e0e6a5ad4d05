/*
 * Gives test code what it cannot reach by itself: input events sent straight to an item's window,
 * the console record, property metadata and the picture of the override cursor. The calls do not
 * depend on each other. The only state that changes here is the list of opened addresses, filled
 * by the slot that the URL handler invokes. An unusable object or id gives false, null or an empty
 * string.
 */
#include "QuickTestContext.h"

#include "CameraView.h"
#include "ConsoleRecord.h"
#include "CursorHelper.h"
#include "MultiCameraViewManager.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QWheelEvent>

QuickTestContext::QuickTestContext(const QString& screenshotDir, QObject* parent)
    : QObject(parent)
    , folder(screenshotDir)
{
}

bool QuickTestContext::coreProfileRequested() const
{
    return QSurfaceFormat::defaultFormat().profile() == QSurfaceFormat::CoreProfile;
}

bool QuickTestContext::sendWheel(QQuickItem* item, qreal x, qreal y, int pixelDeltaY)
{
    if (!item || !item->window())
        return false;
    QQuickWindow* window = item->window();
    // The event needs window and global positions, so the item's point is mapped twice. The window
    // then picks the receiver at that point, which may be another item lying on top.
    const QPointF scene = item->mapToScene(QPointF(x, y));
    const QPointF global = window->mapToGlobal(scene.toPoint());
    const QPoint delta(0, pixelDeltaY);
    QWheelEvent event(scene, global, delta, delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered synchronously, so handlers have run on return. The result tells that the event was
    // sent, not that an item accepted it.
    QCoreApplication::sendEvent(window, &event);
    return true;
}

bool QuickTestContext::sendKey(QQuickItem* item, int key, bool press, bool autoRepeat)
{
    if (!item || !item->window())
        return false;
    // Printable keys carry their character, as the keyboard's events do.
    const QString text = key >= 0x20 && key < 0x7f ? QString(QChar(key)).toLower() : QString();
    // Qt::Key_A (0x41) carries "a", in lower case as no modifier is sent; Qt::Key_Return lies
    // above the range and carries no text.
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
    QCoreApplication::sendEvent(item->window(), &event);
    return true;
}

QStringList QuickTestContext::consoleMessages() const
{
    return ConsoleRecord::messages();
}

int QuickTestContext::consoleMessageCount(const QString& text) const
{
    return ConsoleRecord::messages().count(text);
}

void QuickTestContext::clearConsoleMessages()
{
    ConsoleRecord::clear();
}

QString QuickTestContext::propertyType(QObject* object, const QString& name) const
{
    if (!object)
        return QString();
    const int index = object->metaObject()->indexOfProperty(name.toLatin1().constData());
    return index < 0 ? QString() : QString::fromLatin1(object->metaObject()->property(index).typeName());
}

bool QuickTestContext::isWritable(QObject* object, const QString& name) const
{
    if (!object)
        return false;
    const int index = object->metaObject()->indexOfProperty(name.toLatin1().constData());
    return index >= 0 && object->metaObject()->property(index).isWritable();
}

void QuickTestContext::recordOpenedUrls(const QString& scheme)
{
    // The handler is process-wide and its slot is given by name, so renaming recordUrl breaks this
    // without a compile error.
    QDesktopServices::setUrlHandler(scheme, this, "recordUrl");
}

QObject* QuickTestContext::registeredCameraView(QObject* manager, int sourceId) const
{
    auto* views = qobject_cast<MultiCameraViewManager*>(manager);
    // The id is narrowed to quint8 below: without the range test 256 would wrap to 0 and find
    // another sensor's view.
    if (!views || sourceId < 0 || sourceId > 255)
        return nullptr;
    return views->cameraView(quint8(sourceId));
}

QString QuickTestContext::overrideCursorShape() const
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return QString();
    // QImage equality also compares the format, so both pictures are converted to the same one
    // first. A cursor without a pixmap gives a null image and ends as "other".
    const QImage shown = cursor->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const char* shape : {"MoveCursor", "HandPan", "HandGrab"}) {
        const QString name = QString::fromLatin1(shape);
        const QImage picture(CursorHelper::pictureFor(name));
        if (!shown.isNull() && shown == picture.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            return name;
    }
    return QStringLiteral("other");
}
