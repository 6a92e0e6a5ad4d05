#pragma once

#include <QVector>

// The built-in lens mapping for cameras whose calibration carries no focal length: the image
// radius of the rig's fisheye at 652 evenly spaced angles, normalised to run from 0 to 1.
//
// Raw values run from 0 to 3.588285. The first three (0, 0.006788263482946677,
// 0.013576526965893353) and the last are the lens's measured points; the ones between follow
// the equisolid curve r(i) = (2s / b) sin(b i / 2) through them, with s the measured first step
// and b chosen so that the curve ends at the last measured value.
namespace LensMappingTable {

constexpr int Size = 652;
constexpr double FirstStep = 0.006788263482946677;
constexpr double SecondValue = 0.013576526965893353;
constexpr double LastValue = 3.588285;

// The raw values (before normalising).
QVector<double> rawValues();
// rawValues() / LastValue as floats.
QVector<float> normalised();

} // namespace LensMappingTable
