#include "OculusHSWItem.h"

#include "TgaDecoder.h"
#include "ViewsLogging.h"

#include <QDebug>
#include <QFile>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

const QSize OculusHSWItem::NoticeSize(1024, 512);
const QString OculusHSWItem::NoticeFile(QStringLiteral(":/views/hsw_notice.tga"));

namespace {

QImage decodeNotice(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcViews).noquote() << "Cannot read the health and safety notice" << path << ":" << file.errorString();
        return QImage();
    }
    const TgaDecoder::Result decoded = TgaDecoder::decode(file.readAll(), OculusHSWItem::NoticeSize);
    if (decoded.image.isNull()) {
        qCWarning(lcViews).noquote() << "The health and safety notice" << path << "is damaged:" << decoded.error;
    }
    return decoded.image;
}

} // namespace

OculusHSWItem::OculusHSWItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

QSGNode* OculusHSWItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // A node exists only with its texture: the scene graph cannot draw a texture node without one,
    // so "empty" is no node at all, and the next update tries again.
    auto* node = static_cast<QSGSimpleTextureNode*>(oldNode);
    if (node) {
        if (node->rect() != boundingRect()) {
            node->setRect(boundingRect());
            node->markDirty(QSGNode::DirtyGeometry);
        }
        return node;
    }
    if (!window()) {
        return nullptr;
    }
    QImage notice = decodeNotice(noticeFile);
    if (notice.isNull()) {
        return nullptr;
    }
    QSGTexture* texture = window()->createTextureFromImage(notice);
    notice = QImage();
    texture->setFiltering(QSGTexture::Linear);
    node = new QSGSimpleTextureNode;
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setTexture(texture);
    node->setRect(boundingRect());
    node->markDirty(QSGNode::DirtyMaterial);
    // The size goes to the item on the GUI thread, where QML's bindings on it run; the update that
    // follows sets the node's rectangle.
    const QSize size = texture->textureSize();
    QMetaObject::invokeMethod(
        this,
        [this, size] {
            setSize(size);
            update();
        },
        Qt::QueuedConnection);
    return node;
}
