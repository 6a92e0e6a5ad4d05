/*
 * Turns camera records and a view direction into two ordered id lists, one per eye. setGeometry
 * stores the records and finds cameras that face away from each other; selectSources scores camera
 * pairs against that stored state, so new geometry must go in first. The lists grow mostly by
 * prepending, so what is added last is drawn lowest. Angles are in degrees, and camera axes are
 * unit vectors turned from +z.
 */
#include "CameraRig.h"

#include "ViewsLogging.h"

#include <QDebug>
#include <QQuaternion>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float Pi = 3.14159f;

QQuaternion turn(float x, float y, float z, double degrees)
{
    return QQuaternion::fromAxisAndAngle(x, y, z, static_cast<float>(degrees));
}

void insertFrontUnlessPresent(CameraRig::SourceList& list, quint8 id)
{
    if (!list.contains(id)) {
        list.prepend(id);
    }
}

} // namespace

QString CameraRig::idListText(const SourceList& ids)
{
    QStringList parts;
    for (quint8 id : ids) {
        parts.append(QString::number(id));
    }
    return QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

QVector3D CameraRig::cameraAxis(const CameraGeometry& camera)
{
    // The rightmost factor acts first: pitch tilts +z about x, then yaw swings the result about y.
    // Yaw 90 with pitch 0 gives (1, 0, 0).
    return (turn(0, 1, 0, camera.yaw) * turn(1, 0, 0, camera.pitch)).rotatedVector(QVector3D(0, 0, 1));
}

double CameraRig::angleBetween(const QVector3D& direction, const QVector3D& axis)
{
    // Half the chord is the sine of half the angle: perpendicular axes are 1.414 apart,
    // asin(0.707) is 45, doubled 90.
    return std::asin((direction - axis).length() / 2.0) * 2.0 * 180.0 / Pi;
}

void CameraRig::setGeometry(const QMap<quint8, CameraGeometry>& newGeometry)
{
    opposite.clear();
    for (auto a = newGeometry.constBegin(); a != newGeometry.constEnd(); ++a) {
        if (a.value().lensModel == 2) {
            continue;
        }
        const QVector3D axisA = cameraAxis(a.value());
        for (auto b = std::next(a); b != newGeometry.constEnd(); ++b) {
            if (b.value().lensModel == 2) {
                continue;
            }
            // Rounding can put half the chord above 1, where asin gives NaN and the test below
            // would fail; the cap reads as about 179.95 degrees.
            const double chord = std::min((axisA - cameraAxis(b.value())).length() * 0.5, 0.9999999);
            if (std::asin(chord) * 2.0 * 180.0 / Pi > 170) {
                opposite.append(a.key());
                opposite.append(b.key());
                // Ends only the inner search, so the list can grow past two entries; selectSources
                // uses the first two.
                break;
            }
        }
    }
    if (newGeometry.size() == 1) {
        const quint8 id = newGeometry.first().lensVariant != 0 ? 1 : 0;
        opposite.append(id);
        opposite.append(id);
    }
    qCDebug(lcViews).noquote() << "Opposite pair: " + idListText(opposite);
    geometry = newGeometry;
}

QPair<CameraRig::SourceList, CameraRig::SourceList> CameraRig::selectSources(double yaw, double pitch, double roll)
{
    SourceList leftList;
    SourceList rightList;
    for (auto it = geometry.constBegin(); it != geometry.constEnd(); ++it) {
        if (it.value().lensModel != 2) {
            continue;
        }
        if (it.value().lensVariant == 0) {
            leftList.append(it.key());
        } else if (it.value().lensVariant == 1) {
            rightList.append(it.key());
        }
    }
    // With a lens model 2 camera for each eye the angles are not used, and left and right keep
    // their earlier values. If only one eye has such a camera, it stays last in its list and so on
    // top.
    if (!leftList.isEmpty() && !rightList.isEmpty()) {
        return {leftList, rightList};
    }

    const QQuaternion q = turn(0, 1, 0, yaw) * turn(1, 0, 0, pitch) * turn(0, 0, 1, roll);
    const QVector3D ahead(0, 0, 1);
    const QVector3D forward = q.rotatedVector(ahead);
    // At zero angles left is (0.259, 0, 0.966) and right (-0.259, 0, 0.966), a baseline about
    // 0.518 long; roll tilts it.
    left = (q * turn(0, 1, 0, 15)).rotatedVector(ahead).normalized();
    right = (q * turn(0, 1, 0, -15)).rotatedVector(ahead).normalized();

    double bestScore = 999;
    bool found = false;
    quint8 bestLeft = 0;
    quint8 bestRight = 0;
    bool fallback = true;
    const QVector3D baseline = right - left;
    const QVector3D up = QVector3D::crossProduct(baseline.normalized(), forward);
    for (auto l = geometry.constBegin(); l != geometry.constEnd(); ++l) {
        const QVector3D axisL = cameraAxis(l.value());
        const double tL = angleBetween(left, axisL);
        for (auto r = geometry.constBegin(); r != geometry.constEnd(); ++r) {
            if (r.key() == l.key()) {
                continue;
            }
            const QVector3D axisR = cameraAxis(r.value());
            const QVector3D pair = axisR - axisL;
            const double along = std::fabs(QVector3D::dotProduct(baseline, pair)) / baseline.length();
            const double across = std::fabs(QVector3D::dotProduct(up, pair)) / up.length();
            // Both values are parts of the chord between the two axes. For axes separated purely
            // along the baseline, 0.3 to 1.5 means about 17 to 97 degrees apart. The sign is
            // dropped, so a swapped pair passes too and only the angles in the score tell it
            // apart.
            if (along < 0.3 || along > 1.5 || across > 0.45) {
                continue;
            }
            const double tR = angleBetween(right, axisR);
            const double hi = std::max(tL, tR);
            const double lo = std::min(tL, tR);
            // One such pair is enough for stereo. Its score stays below 11.2 * 60.5, about 678, so
            // it beats the initial 999 and a best pair exists.
            if (hi < 55) {
                fallback = false;
            }
            // The worse angle dominates: along 1, across 0 and angles of 20 and 10 give 10.5 * 21
            // = 220.5. On a tie the earlier pair stays.
            const double score = (0.5 * along + across + 10) * (hi + 0.1 * lo);
            if (score < bestScore) {
                bestScore = score;
                bestLeft = l.key();
                bestRight = r.key();
                found = true;
            }
        }
    }

    if (!fallback && found) {
        leftList.prepend(bestLeft);
        rightList.prepend(bestRight);
        // Each eye gets the other eye's camera beneath its own. With best pair 2 and 3, opposite
        // pair 0 and 4 and no lens model 2 ids, the final lists are (4, 0, 3, 2) and (4, 0, 2, 3).
        if (bestLeft != bestRight) {
            leftList.prepend(bestRight);
            rightList.prepend(bestLeft);
        }
    } else {
        bool nearest = false;
        quint8 nearestId = 0;
        double nearestAngle = std::numeric_limits<double>::infinity();
        for (auto c = geometry.constBegin(); c != geometry.constEnd(); ++c) {
            const double angle = angleBetween(forward, cameraAxis(c.value()));
            if (angle < nearestAngle) {
                nearest = true;
                nearestId = c.key();
                nearestAngle = angle;
            }
        }
        // Both eyes get the same camera here. With none within 40 degrees and no opposite pair,
        // nothing is added and a list can come back empty.
        if (nearest && nearestAngle < 40) {
            leftList.prepend(nearestId);
            rightList.prepend(nearestId);
        } else if (!opposite.isEmpty()) {
            leftList.prepend(opposite[0]);
            rightList.prepend(opposite[0]);
            if (opposite.size() > 1) {
                leftList.prepend(opposite[1]);
                rightList.prepend(opposite[1]);
            }
        }
    }

    if (!opposite.isEmpty()) {
        for (SourceList* list : {&leftList, &rightList}) {
            insertFrontUnlessPresent(*list, opposite[0]);
            if (opposite.size() > 1) {
                insertFrontUnlessPresent(*list, opposite[1]);
            }
        }
    }
    return {leftList, rightList};
}
