#include "ReferenceScaler.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

namespace {

const double Pi = 3.14159265358979323846;
const size_t TableSize = 128;

} // namespace

double lanczos(double x, double a)
{
    if (x == 0.0) {
        return 1.0;
    }
    if (std::fabs(x) >= a) {
        return 0.0;
    }
    const double px = Pi * x;
    return a * std::sin(px) * std::sin(px / a) / (px * px);
}

std::vector<double> lanczosTable(double reach)
{
    std::vector<double> table(TableSize);
    for (size_t i = 0; i < TableSize; ++i) {
        table[i] = lanczos(double(i) / double(TableSize - 1) * reach, 3.0);
    }
    return table;
}

double lanczosWeight(const std::vector<double>& table, double distance, double reach)
{
    const double n = double(table.size());
    return sampleTable(table, std::fabs(distance) * (n - 1) / (reach * n) + 0.5 / n);
}

Pixel lanczosSample(const HostImage& image, double px, double py, int reach, const std::vector<double>& table)
{
    const auto fx = int64_t(std::trunc(px));
    const auto fy = int64_t(std::trunc(py));
    Pixel sum{};
    double total = 0;
    for (int j = 0; j < 2 * reach; ++j) {
        const int64_t dy = fy - reach + 1 + j;
        const double wy = lanczosWeight(table, py - double(dy), reach);
        for (int i = 0; i < 2 * reach; ++i) {
            const int64_t dx = fx - reach + 1 + i;
            const double w = lanczosWeight(table, px - double(dx), reach) * wy;
            const Pixel& p = image.clampedAt(dx, dy);
            for (int c = 0; c < 4; ++c) {
                sum[c] += w * p[c];
            }
            total += w;
        }
    }
    for (double& c : sum) {
        c = clampUnit(c / total);
    }
    return sum;
}

int scalerKernelSize(uint32_t inputWidth, uint32_t outputWidth)
{
    const double ratio = std::min(double(outputWidth) / double(inputWidth), 1.0);
    return int(3.0 / ratio + 0.5);
}

HostImage scale(const HostImage& input, const ScalerSettings& settings)
{
    const uint32_t width = settings.outputWidth >= 1 ? uint32_t(settings.outputWidth) : input.width;
    const uint32_t height = settings.outputHeight >= 1 ? uint32_t(settings.outputHeight) : input.height;
    if (width == input.width && height == input.height) {
        return input;
    }
    HostImage output(width, height);
    const int reach = scalerKernelSize(input.width, width);
    const std::vector<double> table = lanczosTable(reach);
    const double lastX = std::max<int64_t>(int64_t(width) - 1, 1);
    const double lastY = std::max<int64_t>(int64_t(height) - 1, 1);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = (x / lastX * (input.width - 1.0) + 0.5) / input.width;
            const double v = (y / lastY * (input.height - 1.0) + 0.5) / input.height;
            output.at(x, y) = settings.useLanczos
                                  ? lanczosSample(input, u * input.width - 0.5, v * input.height - 0.5, reach, table)
                                  : sampleLinear(input, u, v);
        }
    }
    return output;
}

} // namespace IxaIspReference
