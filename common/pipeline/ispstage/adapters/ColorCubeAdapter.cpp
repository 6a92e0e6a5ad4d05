/*
 * Samples the colour transform on a regular grid and hands the result over as a 3D image. Each
 * grid point is decoded to linear, taken through the sensor matrix, the white balance and the
 * colour matrix in that order, and encoded again. The transform comes from the base class, so the
 * cube follows the same calibration and solver choices as the plain matrix settings.
 */
#include "ColorCubeAdapter.h"

#include "CalibrationImages.h"
#include "Format.h"
#include "SettingsPool.h"

#include <algorithm>
#include <cmath>

namespace {

// The cube's format, made once for the process with the size of the first cube.
const IxaIsp::Format& cubeFormat(int size)
{
    // A later call with another size still gets the first format, which is why apply takes the
    // size back from the format's width.
    static const IxaIsp::Format format =
        IxaIsp::Format::packed3d(uint32_t(size), uint32_t(size), uint32_t(size), IxaIsp::DataType::RGBA32_FLOAT);
    return format;
}

std::array<float, 3> times(const Matrix3& m, const std::array<float, 3>& v)
{
    std::array<float, 3> out{};
    for (int r = 0; r < 3; ++r) {
        // The lower bound matters for the encoding: a negative value raised to a fractional power
        // would become NaN.
        out[size_t(r)] = std::clamp(m.at(r, 0) * v[0] + m.at(r, 1) * v[1] + m.at(r, 2) * v[2], 0.0f, 1.0f);
    }
    return out;
}

} // namespace

ColorCubeAdapter::ColorCubeAdapter(const IspAdapterContext& context)
    : ColorMatrixAdapter(context)
{
}

std::vector<float> ColorCubeAdapter::cubeCells(const ColourTransform& transform, int size)
{
    std::vector<float> cells(size_t(size) * size * size * 4);
    // The size must be at least 2, or this divides by zero. With 33 cells the step is 1/32.
    const float step = 1.0f / float(size - 1);
    const float gains[3] = {transform.whiteBalance.at(0, 0), transform.whiteBalance.at(1, 1),
                            transform.whiteBalance.at(2, 2)};
    size_t at = 0;
    for (int k = 0; k < size; ++k) {
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                std::array<float, 3> v =
                    times(transform.sensorToSensor,
                          {std::pow(i * step, 2.2f), std::pow(j * step, 2.2f), std::pow(k * step, 2.2f)});
                for (size_t c = 0; c < 3; ++c) {
                    v[c] = std::clamp(v[c] * gains[c], 0.0f, 1.0f);
                }
                v = times(transform.colorMatrix, v);
                for (size_t c = 0; c < 3; ++c) {
                    // The exponent is about 1/2.2, so with identity matrices the grid value 0.5
                    // decodes to 0.218 and returns to 0.5.
                    cells[at++] = std::pow(v[c], 0.45454544f);
                }
                cells[at++] = 1.0f;
            }
        }
    }
    return cells;
}

void ColorCubeAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    const IxaIsp::Format& format = cubeFormat(cubeSize);
    const int size = int(format.width());
    settings.set(
        "data", CalibrationImages::hostImage(*settings.getHandle(), format, cubeCells(colourTransform(), size).data()));
}
