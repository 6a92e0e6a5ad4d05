#pragma once

#include <QQuickItem>
#include <QString>

// Shows the headset's health-and-safety notice, a 1024 x 512 picture with alpha kept in the
// program's resources as a run-length TGA. Lives on the GUI thread; updatePaintNode runs on the
// render thread while the GUI thread waits, decodes the picture once per node and leaves the
// texture to the node, so that it is deleted on the render thread with it. A picture that cannot
// be decoded leaves the item without a node and a warning in the log.
class OculusHSWItem : public QQuickItem
{
    Q_OBJECT

public:
    static const QSize NoticeSize;
    static const QString NoticeFile;

    explicit OculusHSWItem(QQuickItem* parent = nullptr);

    // The picture to show; the program's notice unless a test gives another file.
    void setNoticeFile(const QString& path) { noticeFile = path; }

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    QString noticeFile = NoticeFile;
};
