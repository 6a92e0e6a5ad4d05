#pragma once

#include "CameraGeometry.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector3D>

// The rig's camera geometry as the panorama view last received it, and the cameras each eye shows
// for a view direction: a stereo pair along the eyes' baseline where one fits, else the camera
// nearest the view, always over the rig's opposite pair. Used on the render thread only.
class CameraRig
{
public:
    using SourceList = QList<quint8>;

    void setGeometry(const QMap<quint8, CameraGeometry>& geometry);
    // (left list, right list); the last id of each is drawn on top.
    QPair<SourceList, SourceList> selectSources(double yaw, double pitch, double roll);

    SourceList sourceIds() const { return geometry.keys(); }
    const QMap<quint8, CameraGeometry>& cameraGeometry() const { return geometry; }
    const SourceList& oppositePair() const { return opposite; }
    QVector3D leftDirection() const { return left; }
    QVector3D rightDirection() const { return right; }

    // "(0, 4, 1)"
    static QString idListText(const SourceList& ids);
    // The optical axis of a record: (0, 0, 1) turned by yaw, then pitch.
    static QVector3D cameraAxis(const CameraGeometry& camera);
    // Degrees between two unit directions, by the chord.
    static double angleBetween(const QVector3D& direction, const QVector3D& axis);

private:
    QMap<quint8, CameraGeometry> geometry;
    SourceList opposite;
    QVector3D left;
    QVector3D right;
};
