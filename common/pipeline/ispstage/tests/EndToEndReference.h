#pragma once

#include "CalibrationDatabase.h"
#include "SpectralSolver.h"
#include "Ticket.h"

#include "ReferenceColorMatrix.h"
#include "ReferenceImage.h"

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

// What the adapters take from a camera's calibration store and its spectral solver for a frame,
// worked out here independently of them, for the end-to-end tests' host references. A null store
// stands for an uncalibrated camera.
namespace EndToEndTest {

// The lens centre the colour packages put on the sensor, in units of the 2048 reference.
constexpr float LensCentreX = 1100.0f;

// Sensor 0's meta.dat for the colour modes: the matrices, white-point gains, brightness and scale
// at the camera's scene temperature, the lens centre and the dead pixels (a "pixdefect" list).
QByteArray colourCalibrationChunk(const QByteArray& pixdefectList);

IxaIspReference::Image floatsImage(const float* values, uint32_t width, uint32_t height, uint32_t channels);

// The store's dead-pixel list; none without a store.
std::vector<std::pair<uint32_t, uint32_t>> storedDeadPixels(CalibrationDatabase* database, const Ticket& ticket);

// The store's inverse-encoding table for the camera's coding in 0..1; the identity without one.
IxaIspReference::Image inverseEncodingLookup(CalibrationDatabase* database, const Ticket& ticket);

// The store's spatial black-level map, four planes; a zero cell without one.
IxaIspReference::Image spatialBlackLevelMap(CalibrationDatabase* database, const Ticket& ticket);

// The device's spectral solver over the store (null where there is none).
SpectralSolver* spectralSolver(CalibrationDatabase* database, const Ticket& ticket);

// Lens-shading gains of four Bayer channels on a 64 x 64 grid: the solver's colour-shading maps
// at the scene temperature, the radial model about the centre where the solver has none.
std::vector<float> shadingCells(SpectralSolver* solver, float cx, float cy);

// At the scene temperature the solver's matrix and gains, else the store's CCM; the device matrix
// times the white point, brightness and scale.
IxaIspReference::ColorMatrixSettings colourMatrix(CalibrationDatabase* database, const Ticket& ticket,
                                                  SpectralSolver* solver);

// The BT.709 tone curve, full range, at neutral levels.
IxaIspReference::Image bt709Curve();

} // namespace EndToEndTest
