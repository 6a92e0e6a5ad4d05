/*
 * Works out a frame's colour transform and writes it to the settings cell by cell. The colour
 * temperature is settled first, since the calibration values and the camera's matrices are looked
 * up by it. The colour matrix comes from the first source that delivers: the spectral solver, the
 * calibration, the camera's metadata, then identity. The sensor-to-sensor matrix is built from
 * calibration values alone, whichever source gave the colour matrix.
 */
#include "ColorMatrixAdapter.h"

#include "CalibrationDatabase.h"
#include "ColorMatrixTicketSection.h"
#include "ColourTemperature.h"
#include "IspAdapterContext.h"
#include "IspTicketSections.h"
#include "SdiMetadata.h"
#include "SettingsPool.h"
#include "SpectralSolver.h"
#include "SpectralSolverAccess.h"
#include "Ticket.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

Matrix3 identity()
{
    Matrix3 m;
    // Cells 0, 4 and 8 are the row-major diagonal; the other six rely on Matrix3 starting out as
    // zeros.
    m.m[0] = m.m[4] = m.m[8] = 1.0f;
    return m;
}

// The camera's own matrix for exactly this temperature, from its metadata block.
bool cameraMatrix(const SdiCameraBlock* camera, int temperature, Matrix3& out)
{
    if (camera == nullptr) {
        return false;
    }
    const int count = SdiMetadata::colorMatrixCount(*camera);
    for (int i = 0; i < count; ++i) {
        int key = 0;
        float matrix[9];
        // Only an exact key counts, with no interpolation: a matrix stored for 5000 is not used at
        // 5001. Without a match the output is left untouched.
        if (SdiMetadata::colorMatrix(*camera, i, key, matrix) && key == temperature) {
            std::copy(matrix, matrix + 9, out.m);
            return true;
        }
    }
    return false;
}

} // namespace

ColorMatrixAdapter::ColorMatrixAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

ColorMatrixAdapter::ColourTransform ColorMatrixAdapter::colourTransform() const
{
    ColourTransform transform{identity(), identity(), identity()};
    const Ticket* ticket = context().ticket;
    if (ticket == nullptr) {
        return transform;
    }
    const std::shared_ptr<const ColorMatrixTicketSection> section = sectionOrDefault<ColorMatrixTicketSection>(*ticket);
    SpectralSolver* solver = spectralSolver(section->customIlluminantPath);
    const int temperature = colourTemperatureOf(*section, context());
    // Zero or less means that no temperature is known, so there is nothing to look up by and all
    // three matrices stay identities.
    if (temperature <= 0) {
        return transform;
    }
    float brightness = 1.0f;
    float scale = 1.0f;
    Matrix3 whitePoint = identity();
    Matrix3 device = identity();
    Matrix3 correction = identity();
    bool haveCorrection = false;
    if (CalibrationDatabase* database = context().calibrationDatabase) {
        // Each value below keeps its neutral default when its own lookup fails, so a partly filled
        // calibration still contributes what it has.
        float value = 0.0f;
        if (database->getScalar(*ticket, CalibrationKey::brightness, temperature, value)) {
            brightness = value;
        }
        if (database->getScalar(*ticket, CalibrationKey::scale, temperature, value)) {
            scale = value;
        }
        float gains[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (database->getVector4(*ticket, CalibrationKey::wpgain, temperature, gains)) {
            // The third stored gain goes to the first channel and the second to the last; the
            // middle channel keeps its gain of 1.
            whitePoint.m[0] = gains[2];
            whitePoint.m[8] = gains[1];
        }
        Matrix3 read;
        if (database->getMatrix3(*ticket, CalibrationKey::deviceCCM, temperature, read)) {
            device = read;
        }
        haveCorrection = database->getMatrix3(*ticket, CalibrationKey::CCM, temperature, correction);
    }
    if (!haveCorrection && !cameraMatrix(context().cameraBlock, temperature, correction)) {
        // Setting identity again makes the result independent of what the failed lookups did to
        // their output.
        correction = identity();
    }
    std::array<float, 9> matrix{};
    std::array<float, 9> gains{};
    // With a custom illuminant the solver is passed -1 in place of the temperature; with an empty
    // path and 5000 it is passed 5000.
    const int solverTemperature = section->customIlluminantPath.isEmpty() ? temperature : -1;
    const int cameraIndex = ticket->sourceId;
    // The index is checked before the call, so the solver is asked only about cameras 0 to 7. When
    // it is not asked or fails, the white balance stays identity and the matrix chosen above is
    // used.
    if (solver != nullptr && cameraIndex >= 0 && cameraIndex < 8 &&
        solver->colorCorrectionMatrix(cameraIndex, matrix, gains, solverTemperature)) {
        std::copy(matrix.begin(), matrix.end(), transform.colorMatrix.m);
        std::copy(gains.begin(), gains.end(), transform.whiteBalance.m);
    } else {
        transform.colorMatrix = correction;
    }
    // Brightness and scale merge into one factor: 1.2 and 0.5 give 0.6. Without a calibration
    // database every part of this product is neutral.
    transform.sensorToSensor = Matrix3::scale(brightness * scale, Matrix3::multiply(device, whitePoint));
    return transform;
}

// Maps the value in three pieces: up to 100 a power curve, from 100 to 140 a flat 1, and above
// that a line capped at 1.5. So 50 gives 0.5^0.45 = 0.73, 145 gives 1.25, and 150 or more gives
// 1.5. Negative values are clamped to 0 before the power is taken, which keeps its base valid.
float ColorMatrixAdapter::recoveryStrength(float recoveryValue)
{
    float a = 0.0f;
    if (recoveryValue > 140.0f) {
        a = 1.0f + (recoveryValue - 140.0f) / 10.0f * 0.5f;
    } else {
        a = std::clamp(recoveryValue / 100.0f, 0.0f, 1.0f);
    }
    if (a < 1.0f) {
        a = std::pow(a, 0.45f);
    }
    return std::clamp(a, 0.0f, 1.5f);
}

void ColorMatrixAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    const ColourTransform transform = colourTransform();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The cell name is row then column, so row 0, column 1 is written as matrix01 and
            // s2sMatrix01.
            const std::string cell = std::to_string(r) + std::to_string(c);
            settings.set("matrix" + cell, transform.colorMatrix.at(r, c));
            settings.set("s2sMatrix" + cell, transform.sensorToSensor.at(r, c));
        }
    }
    // Only the diagonal of the white balance is passed on; its other cells have no setting here.
    settings.set("wbGainR", transform.whiteBalance.at(0, 0));
    settings.set("wbGainG", transform.whiteBalance.at(1, 1));
    settings.set("wbGainB", transform.whiteBalance.at(2, 2));
    const float recovery = context().ticket != nullptr
                               ? sectionOrDefault<ColorMatrixTicketSection>(*context().ticket)->recoveryValue
                               : 0.0f;
    settings.set("recoveryStrength", recoveryStrength(recovery));
}

SpectralSolver* ColorMatrixAdapter::spectralSolver(const QString& customIlluminantPath) const
{
    return spectralSolverFor(context(), customIlluminantPath);
}
