/*
 * Builds the expected inputs of the host reference from the same calibration store and spectral
 * solver that a pipe under test draws on. Each store reader tries the database first and falls
 * back to a neutral value when the store is null or has no entry, so calibrated and uncalibrated
 * runs share one path. The solver comes from spectralSolver and is then passed to shadingCells and
 * colourMatrix, where its results take precedence over the radial model and the store's CCM.
 */
#include "EndToEndReference.h"

#include "EndToEndTestSupport.h"
#include "GainMapAdapter.h"
#include "GammaCache.h"

#include "CalibrationPackage.h"
#include "Matrix3.h"
#include "SpectralCalibration.h"

#include "ReferenceGamma.h"

#include <algorithm>
#include <array>

namespace ref = IxaIspReference;

namespace EndToEndTest {

namespace {

// Sets the diagonal alone and relies on a new Matrix3 holding zeros elsewhere.
Matrix3 identity()
{
    Matrix3 m;
    m.m[0] = m.m[4] = m.m[8] = 1.0f;
    return m;
}

} // namespace

// The '5000K' keys correspond to Kelvin, the temperature the readers below ask for. Each row of
// both matrices sums to 1, for example 1.25 - 0.125 - 0.125, so equal channels stay equal through
// them. The pixdefect list is pasted in as it is and must already be a Lua table, as pixdefect()
// makes it.
QByteArray colourCalibrationChunk(const QByteArray& pixdefectList)
{
    return "other = {\n  CCM = { ['5000K'] = " +
           CalibrationPackage::luaMatrix({1.25, -0.125, -0.125, -0.0625, 1.125, -0.0625, 0, -0.25, 1.25}) +
           " },\n  deviceCCM = { ['5000K'] = " +
           CalibrationPackage::luaMatrix({0.9, 0.05, 0.05, 0.02, 0.95, 0.03, 0.01, 0.04, 0.95}) +
           " },\n  wpgain = { ['5000K'] = " + CalibrationPackage::luaArray({1.0, 1.1, 0.9, 1.0}) +
           " },\n  brightness = { ['5000K'] = 1.05 },\n  scale = { ['5000K'] = 0.95 },\n  cx = " +
           QByteArray::number(double(LensCentreX)) + ",\n  pixdefect = " + pixdefectList + ",\n}\n";
}

// Copies the values, which must number width * height * channels; the size_t cast keeps that
// product from wrapping at 32 bits.
ref::Image floatsImage(const float* values, uint32_t width, uint32_t height, uint32_t channels)
{
    return ref::Image::fromFloats(width, height, channels,
                                  std::vector<float>(values, values + size_t(width) * height * channels));
}

std::vector<std::pair<uint32_t, uint32_t>> storedDeadPixels(CalibrationDatabase* database, const Ticket& ticket)
{
    std::vector<std::pair<uint32_t, uint32_t>> list;
    if (database != nullptr) {
        if (const auto data = database->getData(ticket, CalibrationKey::DeadPixelList)) {
            const uint16_t* pairs = static_cast<const uint16_t*>(data->hostData());
            // The layout's width counts pairs, not 16-bit words: entry i lies at words 2i and 2i +
            // 1.
            for (int i = 0; i < data->layout()->width; ++i) {
                list.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
            }
        }
    }
    return list;
}

ref::Image inverseEncodingLookup(CalibrationDatabase* database, const Ticket& ticket)
{
    if (database != nullptr) {
        if (const auto table = database->getData(ticket, CalibrationKey::InverseEncodingMapping, CodingMode, 10, 0)) {
            // The table must hold at least 1024 floats. They are on a 0 to 1023 scale, so dividing
            // by 1023 maps the top value to exactly 1.0.
            std::vector<float> unit(static_cast<const float*>(table->hostData()),
                                    static_cast<const float*>(table->hostData()) + 1024);
            for (float& value : unit) {
                value /= 1023.0f;
            }
            return ref::Image::fromFloats(1024, 1, 1, unit);
        }
    }
    return ref::identityLookup(2, 1);
}

ref::Image spatialBlackLevelMap(CalibrationDatabase* database, const Ticket& ticket)
{
    if (database != nullptr) {
        if (const auto map = database->getData(ticket, CalibrationKey::SpatialBlackLevel, 2)) {
            const uint32_t w = uint32_t(map->layout()->width);
            const uint32_t h = uint32_t(map->layout()->height);
            const float* planes = static_cast<const float*>(map->hostData());
            ref::Image image(w, h, 4);
            for (uint32_t c = 0; c < 4; ++c) {
                for (uint32_t y = 0; y < h; ++y) {
                    for (uint32_t x = 0; x < w; ++x) {
                        // The store keeps the planes one after another, each h rows of w values.
                        // With w = 4 and h = 3, plane 2 at x = 3, y = 1 is element (2 * 3 + 1) * 4
                        // + 3 = 31.
                        image.at(x, y, c) = planes[(c * h + y) * w + x];
                    }
                }
            }
            return image;
        }
    }
    return ref::Image(1, 1, 4, 0.0);
}

SpectralSolver* spectralSolver(CalibrationDatabase* database, const Ticket& ticket)
{
    // Just the device id is set, the rest of the configuration keeps its defaults. The result may
    // be null, and both users below test for it.
    SpectralConfig config;
    config.deviceId = ticket.deviceId;
    return SpectralCalibration::instance(config, database)->solver();
}

std::vector<float> shadingCells(SpectralSolver* solver, float cx, float cy)
{
    // The radial map is the starting value and stays whenever the solver is null or reports no
    // maps. Once the solver succeeds every cell is overwritten, and cx and cy no longer matter.
    std::vector<float> cells = GainMapAdapter::radialMap(cx, cy, 2048);
    std::vector<float> r(64 * 64, 0.0f), g(r), b(r);
    if (solver != nullptr) {
        solver->setMeasurementGridSize(2048, 2048);
        if (solver->colorShadingMaps(64, 64, r, g, b, Kelvin)) {
            for (size_t i = 0; i < r.size(); ++i) {
                cells[4 * i] = r[i];
                // The solver gives one green map, which fills both green channels of the Bayer
                // cell.
                cells[4 * i + 1] = g[i];
                cells[4 * i + 2] = g[i];
                cells[4 * i + 3] = b[i];
            }
        }
    }
    return cells;
}

ref::ColorMatrixSettings colourMatrix(CalibrationDatabase* database, const Ticket& ticket, SpectralSolver* solver)
{
    // Identity matrices and factors of 1 are the neutral start, so a null store leaves the colours
    // unchanged.
    Matrix3 correction = identity();
    Matrix3 device = identity();
    Matrix3 whitePoint = identity();
    float brightness = 1.0f;
    float scale = 1.0f;
    if (database != nullptr) {
        database->getMatrix3(ticket, CalibrationKey::CCM, Kelvin, correction);
        database->getMatrix3(ticket, CalibrationKey::deviceCCM, Kelvin, device);
        float gains[4];
        if (database->getVector4(ticket, CalibrationKey::wpgain, Kelvin, gains)) {
            // Index 2 scales the first channel and index 1 the last; the middle one stays at 1,
            // and entries 0 and 3 are not used.
            whitePoint.m[0] = gains[2];
            whitePoint.m[8] = gains[1];
        }
        database->getScalar(ticket, CalibrationKey::brightness, Kelvin, brightness);
        database->getScalar(ticket, CalibrationKey::scale, Kelvin, scale);
    }
    std::array<float, 9> matrix{};
    std::array<float, 9> wb{};
    Matrix3 m = correction;
    Matrix3 w = identity();
    // The solver replaces the CCM and supplies the white-balance gains; without it the gains stay
    // at 1. The store's device matrix, white point, brightness and scale apply in either case.
    if (solver != nullptr && solver->colorCorrectionMatrix(0, matrix, wb, Kelvin)) {
        std::copy(matrix.begin(), matrix.end(), m.m);
        std::copy(wb.begin(), wb.end(), w.m);
    }
    ref::ColorMatrixSettings s;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int n = 0; n < 3; ++n) {
                sum += double(device.at(i, n)) * whitePoint.at(n, j);
            }
            s.matrix[i][j] = m.at(i, j);
            // The factors are multiplied in double and rounded to float once. A device entry of
            // 0.9 and a white-point gain of 0.9, with brightness 1.05 and scale 0.95, give 0.81 *
            // 0.9975, about 0.808.
            s.s2sMatrix[i][j] = float(sum * brightness * scale);
        }
    }
    s.wbGainR = w.at(0, 0);
    s.wbGainG = w.at(1, 1);
    s.wbGainB = w.at(2, 2);
    return s;
}

ref::Image bt709Curve()
{
    // fillGamma gets a bare pointer, so the buffer must have room for three curves of 1024; they
    // become the three rows of the image.
    std::vector<float> curve(3 * 1024);
    GammaCache::fillGamma(curve.data(), 1024, 2, 0, GammaCache::Levels{1, 1, 1, 0, 0, 0, 0, 0, 0});
    return ref::Image::fromFloats(1024, 3, 1, curve);
}

} // namespace EndToEndTest
