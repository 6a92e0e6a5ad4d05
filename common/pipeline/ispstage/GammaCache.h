#pragma once

#include <QMutex>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class GammaTicketSection;

namespace IxaIsp {
class Handle;
class Image;
} // namespace IxaIsp

// The lookup tables of the tone curves, built on the host and handed out again for as long as
// their parameters stay the same: up to eight gamma tables (three rows, one per channel) per
// transfer-standard key, and one inverse gamma table (one row) per key. Called from the renderer
// threads; mutex is held for the whole of each lookup (search, build and insertion). A returned
// table is shared and read-only.
class GammaCache
{
public:
    using Levels = std::array<float, 9>;

    // Gamma tables kept per key before the oldest is dropped.
    static constexpr size_t gammaTablesPerKey = 8;

    GammaCache();
    virtual ~GammaCache();
    GammaCache(const GammaCache&) = delete;
    GammaCache& operator=(const GammaCache&) = delete;

    // The gamma table (width tableSize, height 3) for the section's standard and range and the
    // combined levels of sensorIndex (0..7; OutOfRange otherwise).
    std::shared_ptr<IxaIsp::Image> gammaLookup(int sensorIndex, int tableSize, const GammaTicketSection& section,
                                               IxaIsp::Handle& handle);
    // The inverse table (width tableSize, height 1) for the section's inverse standard and range;
    // the first request for a key fixes its size.
    std::shared_ptr<IxaIsp::Image> inverseGammaLookup(int tableSize, const GammaTicketSection& section,
                                                      IxaIsp::Handle& handle);

    // The key of a table kind (0 gamma, 1 inverse) for the section's four codes.
    static uint64_t keyOf(const GammaTicketSection& section, uint32_t kind);
    // p0 p1 p2 b0 b1 b2 w0 w1 w2 of a sensor: sensor and common levels combined.
    static Levels effectiveLevels(const GammaTicketSection& section, int sensorIndex);
    // The rows' values, row after row, tableSize to a row.
    static void fillGamma(float* table, int tableSize, int standard, int range, const Levels& levels);
    static void fillInverseGamma(float* table, int tableSize, int standard, int range);

private:
    struct CachedTable
    {
        Levels levels;
        std::shared_ptr<IxaIsp::Image> table;
    };

    static std::shared_ptr<IxaIsp::Image> createTable(IxaIsp::Handle& handle, int tableSize, int rows, float*& data);

    QMutex mutex;
    std::map<uint64_t, std::deque<CachedTable>> entries;
};
