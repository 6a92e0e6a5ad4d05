/*
 * Decides how the view fades from one camera selection to the next. keepsLayers tells whether the
 * present stack stands, limit bounds its size, and rise makes the last layer more opaque until it
 * alone is left. The functions hold no state: layers, speed and turn all come from the caller.
 */
#include "BlendLayer.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace BlendLayers {

double turnBetween(const QVector3D& from, const QVector3D& to)
{
    // Rounding can lift the dot product of two unit vectors just above 1, where acos gives NaN.
    return std::acos(std::min(double(QVector3D::dotProduct(from, to)), 1.0));
}

double nextRotationSpeed(double speed, double leftTurn, double rightTurn)
{
    // Smooths the speed: turns of 0.1 in both eyes give 0.04 from rest, then 0.072, nearing 0.2.
    return 0.8 * speed + 0.2 * (leftTurn + rightTurn);
}

bool keepsLayers(const QList<BlendLayer>& layers, const BlendLayer& selection, double turnSinceLastLayer)
{
    return !layers.isEmpty() && (layers.last() == selection || !(turnSinceLastLayer > TurnThreshold));
}

SelectedSources selectedSources(const QList<quint8>& left, const QList<quint8>& right)
{
    QList<quint8> l = left;
    QList<quint8> r = right;
    SelectedSources selected;
    if (!l.isEmpty()) {
        selected.primary.insert(l.takeLast());
    }
    if (!r.isEmpty()) {
        selected.primary.insert(r.takeLast());
    }
    // Both eyes on one camera: the one under it comes too, so a cross-blend has both.
    if (selected.primary.size() == 1) {
        // Left {2, 5} and right {3, 5} share 5, so 2 joins it and 3 goes to further.
        if (!l.isEmpty()) {
            selected.primary.insert(l.last());
        } else if (!r.isEmpty()) {
            selected.primary.insert(r.last());
        }
    }
    for (quint8 id = 0; id < 8; ++id) {
        if (!selected.primary.contains(id)) {
            selected.further.append(id);
        }
    }
    return selected;
}

void limit(QList<BlendLayer>& layers)
{
    while (layers.size() > MaximumLayers) {
        int lowest = 0;
        double lowestWeight = 1.0;
        for (int i = 0; i < layers.size(); ++i) {
            if (layers[i].weight < lowestWeight) {
                lowestWeight = layers[i].weight;
                lowest = i;
            }
        }
        layers.removeAt(lowest);
    }
}

double risenWeight(double weight, double rotationSpeed, double crossBlendDuration)
{
    if (weight < 1) {
        // A duration of 400 adds 1/30 a call at rest; the 1e-6 keeps a duration of 0 from dividing
        // by zero.
        weight += rotationSpeed * 2.5 + 1.0 / (crossBlendDuration / 13.333333333333334 + 1e-6);
    }
    return weight;
}

void rise(QList<BlendLayer>& layers, double rotationSpeed, double crossBlendDuration)
{
    if (layers.isEmpty()) {
        return;
    }
    BlendLayer& newest = layers.last();
    newest.weight = risenWeight(newest.weight, rotationSpeed, crossBlendDuration);
    if (newest.weight >= 1) {
        newest.weight = 1;
        const BlendLayer kept = newest;
        layers = {kept};
    }
}

} // namespace BlendLayers
