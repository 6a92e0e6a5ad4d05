/*
 * Builds a coarse grid of lens-shading gains per sensor and caches the finished image. On a cache
 * miss, the share decides whether the radial model, the solver's colour-shading map or a blend of
 * both fills the cells, with the radial model also covering for a failing solver. The offsets and
 * the recovery strength are cheap and are worked out anew for each frame that has a ticket.
 */
#include "GainMapAdapter.h"

#include "CalibrationImages.h"
#include "CameraBlockFields.h"
#include "ColorMatrixTicketSection.h"
#include "ColourTemperature.h"
#include "Dimensions.h"
#include "Format.h"
#include "GainMapTicketSection.h"
#include "IspAdapterContext.h"
#include "IspTicketSections.h"
#include "LensCentre.h"
#include "SdiMetadata.h"
#include "SettingsPool.h"
#include "SpectralSolver.h"
#include "SpectralSolverAccess.h"
#include "Ticket.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int Cells = CalibrationImages::gainMapSize;
constexpr size_t MapFloats = size_t(Cells) * Cells * 4;

// The gain of the radial vignetting model at distance r in units of the image circle radius.
float radialGain(double r)
{
    // The clamp keeps the gain between 1 and 4. At r = 1 the divisor is 0.458 and the gain about
    // 2.18; from about r = 1.18 outwards it stays at 4.
    return float(1.0 / std::clamp(1.0 - 0.01095 * r - 0.53076 * r * r, 0.25, 1.0));
}

// The solver's colour-shading map with the section's ramps; false when the solver fails.
bool colourShadingMap(SpectralSolver& solver, const GainMapTicketSection& section, int referenceSize, int temperature,
                      std::vector<float>& map)
{
    // The grid is set before the maps are requested; without a reference size the solver keeps the
    // grid it has.
    if (referenceSize > 0) {
        solver.setMeasurementGridSize(referenceSize, referenceSize);
    }
    std::vector<float> red(size_t(Cells) * Cells, 0.0f);
    std::vector<float> green(red.size(), 0.0f);
    std::vector<float> blue(red.size(), 0.0f);
    // The size checks protect the loop below, which indexes all three maps by the same cell
    // number.
    if (!solver.colorShadingMaps(Cells, Cells, red, green, blue, temperature) || red.size() < size_t(Cells) * Cells ||
        green.size() < red.size() || blue.size() < red.size()) {
        return false;
    }
    map.assign(MapFloats, 0.0f);
    for (int i = 0; i < Cells; ++i) {
        // A ramp brightens one side and never darkens the other: 0.2 gives 1.2 in row 0, falls to
        // 1 at the middle and stays there, since row 63 would be 0.8. A negative ramp brightens
        // the far side instead. The 63 is the last index, so it must follow the map size.
        const float rowGain = std::max(1.0f, 1.0f + section.verticalRamp - 2.0f * section.verticalRamp * i / 63.0f);
        for (int j = 0; j < Cells; ++j) {
            const float columnGain =
                std::max(1.0f, 1.0f + section.horizontalRamp - 2.0f * section.horizontalRamp * j / 63.0f);
            const float g = rowGain * columnGain;
            const size_t cell = size_t(i) * Cells + size_t(j);
            float* out = &map[cell * 4];
            out[0] = g * red[cell];
            out[1] = g * green[cell];
            // The solver gives one green map, so both green cells of the mosaic get the same gain.
            out[2] = g * green[cell];
            out[3] = g * blue[cell];
        }
    }
    return true;
}

} // namespace

GainMapAdapter::GainMapAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

std::vector<float> GainMapAdapter::radialMap(float cx, float cy, int referenceSize)
{
    std::vector<float> map(MapFloats, 1.0f);
    // Without a reference size there is no image circle to model: unit gains.
    if (referenceSize < 2) {
        return map;
    }
    // The grid spans referenceSize - 2 because each cell samples a 2 x 2 pixel block. For 2048 the
    // last block starts at 2046, and its second pixel, 2047, is still on the sensor.
    const double step = double(referenceSize - 2) / 63.0;
    // Half the sensor's width is distance 1: for 2048 that is 1023.5, so with a centred lens the
    // corner lies at about 1.41.
    const double unit = double(referenceSize - 1) / 2.0;
    for (int i = 0; i < Cells; ++i) {
        for (int j = 0; j < Cells; ++j) {
            const double px = cx - j * step;
            const double py = cy - i * step;
            float* out = &map[(size_t(i) * Cells + size_t(j)) * 4];
            // The four gains are taken at the block's own pixels: the first, the one to its right,
            // the one below and the diagonal one. Each colour therefore gets the gain of its true
            // position.
            out[0] = radialGain(std::hypot(px, py) / unit);
            out[1] = radialGain(std::hypot(px - 1.0, py) / unit);
            out[2] = radialGain(std::hypot(px, py - 1.0) / unit);
            out[3] = radialGain(std::hypot(px - 1.0, py - 1.0) / unit);
        }
    }
    return map;
}

void GainMapAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    IxaIsp::Handle& handle = *settings.getHandle();
    const Ticket* ticket = context().ticket;
    if (ticket == nullptr) {
        // Without a ticket there are no sections to read, so the neutral map is the only setting
        // written.
        settings.set("map", CalibrationImages::unitGainMap(handle));
        return;
    }
    const std::shared_ptr<const ColorMatrixTicketSection> colour = sectionOrDefault<ColorMatrixTicketSection>(*ticket);
    const std::shared_ptr<const GainMapTicketSection> section = sectionOrDefault<GainMapTicketSection>(*ticket);
    const SdiCameraBlock* camera = context().cameraBlock;
    const int temperature = colourTemperatureOf(*colour, context());
    // A size of 0 stands for unknown; it gives unit gains in the radial model and switches the
    // centre shift off.
    const int referenceSize = camera != nullptr && CameraBlockFields::referenceSizeFlag(*camera) == 0 ? 2048 : 0;
    const LensCentre centre = LensCentre::of(context());

    std::shared_ptr<IxaIsp::Image> map;
    if (camera == nullptr) {
        map = CalibrationImages::unitGainMap(handle);
    } else {
        // These values go into the key because they feed the cells computed below; a new input to
        // the map needs a place here too, or a stale image would be returned.
        const std::string key =
            CalibrationImages::key(ticket->deviceId, '/', ticket->sourceId, '/', temperature, '/',
                                   colour->customIlluminantPath.toStdString(), '/', section->horizontalRamp, '/',
                                   section->verticalRamp, '/', section->colorShadingShare, '/', referenceSize);
        map = imageCache().get(key);
        if (!map) {
            const float share = section->colorShadingShare / 100.0f;
            std::vector<float> radial;
            // This limit and the 0.1 below must match the ones that choose the cells further down.
            // The blend reads both maps, so both have to be filled for shares from 0.1 to 0.9.
            if (share <= 0.9f) {
                radial = radialMap(centre.x, centre.y, referenceSize);
            }
            std::vector<float> shading;
            // At a share of 5 percent the solver is not even fetched; at 95 percent only its map
            // is used.
            if (share >= 0.1f) {
                SpectralSolver* solver = spectralSolver(colour->customIlluminantPath);
                const int solverTemperature = colour->customIlluminantPath.isEmpty() ? temperature : -1;
                if (solver == nullptr ||
                    !colourShadingMap(*solver, *section, referenceSize, solverTemperature, shading)) {
                    // Without the solver's map the radial model stands in for it.
                    shading = radial.empty() ? radialMap(centre.x, centre.y, referenceSize) : radial;
                }
            }
            std::vector<float> cells;
            if (share < 0.1f) {
                cells = radial;
            } else if (share > 0.9f) {
                cells = shading;
            } else {
                cells.resize(MapFloats);
                for (size_t i = 0; i < MapFloats; ++i) {
                    // With a share of 30 percent, a radial gain of 1.5 and a shading gain of 2.0
                    // give 0.7 * 1.5 + 0.3 * 2.0 = 1.65.
                    cells[i] = (1.0f - share) * radial[i] + share * shading[i];
                }
            }
            map = CalibrationImages::hostImage(
                handle, IxaIsp::Format::packed2d(Cells, Cells, IxaIsp::DataType::RGBA32_FLOAT), cells.data());
            imageCache().put(key, map);
        }
    }
    settings.set("map", map);

    float offsetX = section->offsetX;
    float offsetY = section->offsetY;
    // Without a reference size there is no centre to shift towards.
    if (camera != nullptr && referenceSize > 1) {
        const float shift = section->centerShiftStrength / 100.0f;
        // The shift is the centre's distance from the middle as a fraction of the sensor. At full
        // strength, a centre of 1100 on 2048 lowers the offset by 1100/2047 - 0.5 = 0.037; a
        // centre of 1023.5 leaves it unchanged.
        offsetX -= (centre.x / float(referenceSize - 1) - 0.5f) * shift;
        offsetY -= (centre.y / float(referenceSize - 1) - 0.5f) * shift;
    }
    settings.set("offsetX", offsetX);
    settings.set("offsetY", offsetY);
    // Recovery starts at 85 and is full at 140; 112.5 gives 0.5.
    settings.set("recoveryStrength", std::clamp((colour->recoveryValue - 85.0f) / 55.0f, 0.0f, 1.0f));
    if (context().inputDimensions.layout == Dimensions::BayerRGB) {
        settings.set("rgbInput", true);
    }
}

SpectralSolver* GainMapAdapter::spectralSolver(const QString& customIlluminantPath) const
{
    return spectralSolverFor(context(), customIlluminantPath);
}
