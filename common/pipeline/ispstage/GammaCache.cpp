/*
 * Builds gamma and inverse gamma lookup tables as float images in CPU memory and keeps them for
 * reuse. A request packs its transfer and range codes into a key, searches that key's queue and,
 * if nothing fits, fills a new table before returning it. Gamma tables have one row per colour
 * channel and also depend on the sensor's levels; inverse tables have a single row and no levels.
 */
#include "GammaCache.h"

#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "GammaTicketSection.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_Cpu.h"

#include <QMutexLocker>
#include <algorithm>
#include <cmath>

namespace {

// A transfer standard: linear up to threshold (times slope), then a power segment.
struct TransferStandard
{
    float threshold;
    float slope;
    float offset;
    float power;
};

TransferStandard transferStandard(int code)
{
    switch (code) {
    case 0:
        // Leaves values unchanged: signal values lie above the threshold of -1, and power 1 with
        // offset 0 returns its input.
        return {-1.0f, 1.0f, 0.0f, 1.0f};
    case 1:
        return {0.0031308f, 12.92f, 0.055f, 0.41666666f};
    case 2:
        return {0.018f, 4.5f, 0.099f, 0.45f};
    default:
        // The slope of 0 marks an unknown code, which fillInverseGamma answers with a table of
        // zeros.
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

// Range minimum and maximum of a range code.
std::pair<float, float> signalRange(int code)
{
    switch (code) {
    case 0:
        return {0.0f, 1.0f};
    case 1:
        return {16.0f / 255.0f, 235.0f / 255.0f};
    default:
        return {0.0f, 0.0f};
    }
}

// The order is three gammas, three blacks, three whites, as effectiveLevels fills them.
const GammaCache::Levels NeutralLevels = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr float LevelTolerance = 0.0001f;

bool sameLevels(const GammaCache::Levels& a, const GammaCache::Levels& b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        // Written as a negated "less than" so that a NaN counts as different instead of matching a
        // stored table.
        if (!(std::fabs(a[i] - b[i]) < LevelTolerance)) {
            return false;
        }
    }
    return true;
}

} // namespace

GammaCache::GammaCache() = default;
GammaCache::~GammaCache() = default;

uint64_t GammaCache::keyOf(const GammaTicketSection& section, uint32_t kind)
{
    // Each code is cut to 8 bits before it is shifted, so a negative one cannot spill into its
    // neighbours. Standard 1 and range 1 with both inverse codes 0 and kind 1 give 0x101000100;
    // the kind keeps gamma and inverse tables apart.
    return uint64_t(uint8_t(section.inverseStandard)) | (uint64_t(uint8_t(section.standard)) << 8) |
           (uint64_t(uint8_t(section.inverseRange)) << 16) | (uint64_t(uint8_t(section.range)) << 24) |
           (uint64_t(kind) << 32);
}

GammaCache::Levels GammaCache::effectiveLevels(const GammaTicketSection& section, int sensorIndex)
{
    if (sensorIndex < 0 || sensorIndex >= GammaTicketSection::sensorCount) {
        throw IxaIsp::Exceptions::OutOfRange("Sensor index %d out of range", sensorIndex);
    }
    const GammaLevels& sensor = section.sensorLevels[size_t(sensorIndex)];
    Levels levels{};
    for (size_t c = 0; c < 3; ++c) {
        // Gammas are added around their neutral value 1: 1.2 for the sensor and 1.1 for the whole
        // picture give 1.3. Black and white are offsets around 0 and simply add up.
        levels[c] = std::max(0.0f, sensor.gamma[c] + section.levels.gamma[c] - 1.0f);
        levels[3 + c] = sensor.black[c] + section.levels.black[c];
        levels[6 + c] = sensor.white[c] + section.levels.white[c];
    }
    return levels;
}

std::shared_ptr<IxaIsp::Image> GammaCache::createTable(IxaIsp::Handle& handle, int tableSize, int rows, float*& data)
{
    // The fill loops divide by tableSize - 1, so one entry would mean a division by zero.
    if (tableSize < 2) {
        throw IxaIsp::Exceptions::InvalidArg("Lookup size %d too small", tableSize);
    }
    const IxaIsp::Format format =
        IxaIsp::Format::packed2d(uint32_t(tableSize), uint32_t(rows), IxaIsp::DataType::R32_FLOAT);
    std::shared_ptr<IxaIsp::Image> image = handle.getContext<IxaIsp::Context_Cpu>()->createImage(format, nullptr, 0);
    data = reinterpret_cast<float*>(image->getContext<IxaIsp::ImageContext_Cpu>()->getData());
    return image;
}

void GammaCache::fillGamma(float* table, int tableSize, int standard, int range, const Levels& levels)
{
    const TransferStandard transfer = transferStandard(standard);
    const auto [rangeMin, rangeMax] = signalRange(range);
    for (int c = 0; c < 3; ++c) {
        const float p = levels[size_t(c)];
        const float b = levels[size_t(3 + c)];
        const float w = levels[size_t(6 + c)];
        float lo = rangeMin;
        // A positive black level raises the lowest output; a negative one cuts the input instead.
        // With range code 0, b = 0.1 starts the curve at 0.1, while b = -0.1 turns inputs below
        // 0.1 into 0.
        float cut = -b;
        if (b > 0.0f) {
            lo = rangeMin + b;
            cut = 0.0f;
        }
        // White mirrors this: w = 0.1 saturates inputs above 0.9 to 1, and w = -0.1 lowers the
        // highest output by 0.1.
        float top = 1.0f - w;
        float hi = rangeMax;
        if (w < 0.0f) {
            hi = rangeMax + w;
            top = 1.0f;
        }
        const float bottom = std::min(top, cut);
        const float span = hi - lo;
        // A raised black and a lowered white can cross, and std::clamp requires its bounds in
        // order.
        const float outMin = std::min(lo, hi);
        const float outMax = std::max(lo, hi);
        float* row = table + size_t(c) * size_t(tableSize);
        for (int i = 0; i < tableSize; ++i) {
            const float t = float(i) / float(tableSize - 1);
            const float u = (t - bottom) / (top - bottom);
            if (u > 1.0f) {
                row[i] = 1.0f;
            } else if (u < 0.0f) {
                row[i] = 0.0f;
            } else {
                // The exponent is 1 / p, so p = 2 lifts 0.25 to 0.5. The result is scaled into the
                // output span and only then encoded with the transfer curve.
                const float v = std::clamp(std::pow(u, 1.0f / p) * span + lo, outMin, outMax);
                row[i] = v <= transfer.threshold
                             ? v * transfer.slope
                             : std::pow(v, transfer.power) * (1.0f + transfer.offset) - transfer.offset;
            }
        }
    }
}

void GammaCache::fillInverseGamma(float* table, int tableSize, int standard, int range)
{
    const TransferStandard transfer = transferStandard(standard);
    const auto [rangeMin, rangeMax] = signalRange(range);
    if (rangeMin >= rangeMax || transfer.slope <= 0.0f || transfer.power <= 0.0f) {
        std::fill(table, table + tableSize, 0.0f);
        return;
    }
    for (int i = 0; i < tableSize; ++i) {
        const float t = float(i) / float(tableSize - 1);
        const float u = std::clamp((t - rangeMin) / (rangeMax - rangeMin), 0.0f, 1.0f);
        // The threshold is a linear value, so times the slope it gives the encoded end of the
        // straight part: for code 1, 0.0031308 * 12.92, about 0.0404.
        table[i] = u <= transfer.threshold * transfer.slope
                       ? u / transfer.slope
                       : std::pow((u + transfer.offset) / (1.0f + transfer.offset), 1.0f / transfer.power);
    }
}

std::shared_ptr<IxaIsp::Image> GammaCache::gammaLookup(int sensorIndex, int tableSize,
                                                       const GammaTicketSection& section, IxaIsp::Handle& handle)
{
    const uint64_t key = keyOf(section, 0);
    const Levels levels = effectiveLevels(section, sensorIndex);
    // Held while the table is built, so two threads asking for the same table do not both make it.
    QMutexLocker lock(&mutex);
    std::deque<CachedTable>& queue = entries[key];
    for (const CachedTable& cached : queue) {
        if (sameLevels(cached.levels, levels) && cached.table->getWidth() == uint32_t(tableSize)) {
            return cached.table;
        }
    }
    // The oldest table goes first, as a hit does not move it back. Callers that still hold it keep
    // it alive through their shared pointer.
    if (queue.size() >= gammaTablesPerKey) {
        queue.pop_front();
    }
    float* data = nullptr;
    std::shared_ptr<IxaIsp::Image> table = createTable(handle, tableSize, 3, data);
    fillGamma(data, tableSize, section.standard, section.range, levels);
    queue.push_back({levels, table});
    return table;
}

std::shared_ptr<IxaIsp::Image> GammaCache::inverseGammaLookup(int tableSize, const GammaTicketSection& section,
                                                              IxaIsp::Handle& handle)
{
    const uint64_t key = keyOf(section, 1);
    QMutexLocker lock(&mutex);
    std::deque<CachedTable>& queue = entries[key];
    // Levels play no part here, so a key never holds more than one inverse table.
    if (!queue.empty()) {
        return queue.front().table;
    }
    float* data = nullptr;
    std::shared_ptr<IxaIsp::Image> table = createTable(handle, tableSize, 1, data);
    fillInverseGamma(data, tableSize, section.inverseStandard, section.inverseRange);
    queue.push_back({NeutralLevels, table});
    return table;
}
