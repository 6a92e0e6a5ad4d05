#pragma once

#include "SelectedSources.h"

#include <QList>
#include <QVector3D>

// One cross-blend layer of the 360-degree view: the cameras of each eye, drawn in list order with
// the last on top, and the layer's opacity. Two layers are equal when their lists are.
struct BlendLayer
{
    QList<quint8> left;
    QList<quint8> right;
    double weight = 1.0;

    bool operator==(const BlendLayer& other) const { return left == other.left && right == other.right; }
    bool operator!=(const BlendLayer& other) const { return !(*this == other); }
};

// The rules by which the view's node turns a camera selection into blend layers. Plain functions.
namespace BlendLayers {

// 25 degrees of turn, summed over both eyes, before another selection replaces the shown one.
constexpr double TurnThreshold = 0.43633231299861114;
constexpr int MaximumLayers = 3;

// Radians between two view directions (0 for a zero direction against any).
double turnBetween(const QVector3D& from, const QVector3D& to);
double nextRotationSpeed(double speed, double leftTurn, double rightTurn);
// True when the shown layers stay: there is one, and it already shows the selection or the view
// has not turned past the threshold since it was added.
bool keepsLayers(const QList<BlendLayer>& layers, const BlendLayer& selection, double turnSinceLastLayer);
// The cameras the provider must deliver for a selection: the top camera of each eye (and the one
// under it when both eyes show the same one), and every other id from 0 to 7, ascending.
SelectedSources selectedSources(const QList<quint8>& left, const QList<quint8>& right);
// Removes the lowest-weight layer (the earliest of equal ones, the first when none is below 1)
// while more than MaximumLayers remain.
void limit(QList<BlendLayer>& layers);
// The newest layer's weight one frame later.
double risenWeight(double weight, double rotationSpeed, double crossBlendDuration);
// Raises the newest layer; once it is opaque only it remains.
void rise(QList<BlendLayer>& layers, double rotationSpeed, double crossBlendDuration);

} // namespace BlendLayers
